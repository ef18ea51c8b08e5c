// File: ParserLibrary.cpp
// The two C entry points of libtesk_xmlparser.so. Nothing else is exported
// (see exports.map); no exception leaves the library.
#include "PullParser.h"

TESK_EXTERN_C TESK_API int CreateInstance(XMLParser** ppInstance) {
  if (ppInstance == nullptr) return -1;
  *ppInstance = nullptr;
  try {
    *ppInstance = new PullParser();
  } catch (...) {
    return -1;
  }
  return 0;
}

TESK_EXTERN_C TESK_API int DestroyInstance(XMLParser* pInstance) {
  if (pInstance == nullptr) return -1;
  delete pInstance;
  return 0;
}
