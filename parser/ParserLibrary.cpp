// File: ParserLibrary.cpp
// The two C entry points of libtesk_xmlparser.so. Nothing else is exported
// (see exports.map); no exception leaves the library.
#include <new>

#include "ExpatPullParser.h"

TESK_EXTERN_C TESK_API int CreateInstance(XMLParser** ppInstance) {
  if (ppInstance == nullptr) return -1;
  *ppInstance = nullptr;
  ExpatPullParser* p = new (std::nothrow) ExpatPullParser();
  if (p == nullptr) return -1;
  if (!p->isUsable()) {
    delete p;
    return -1;
  }
  *ppInstance = p;
  return 0;
}

TESK_EXTERN_C TESK_API int DestroyInstance(XMLParser* pInstance) {
  if (pInstance == nullptr) return -1;
  delete pInstance;
  return 0;
}
