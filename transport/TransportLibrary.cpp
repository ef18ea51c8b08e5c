// File: TransportLibrary.cpp
// The two entry points through which programs (and the engine's transport
// library loader) make and release client transports. Nothing else leaves the
// library.
#include <new>

#include "HTTPClientTransport.h"
#include "TeskGDefine.h"

// Stores a new HTTPClientTransport in *ppInstance. 0, or -1 (with *ppInstance
// null) when ppInstance is null or memory is short.
TESK_EXTERN_C TESK_API int CreateInstance(SOAPTransport** ppInstance) {
  if (ppInstance == nullptr) return -1;
  *ppInstance = new (std::nothrow) HTTPClientTransport();
  return *ppInstance != nullptr ? 0 : -1;
}

// Releases a transport made by CreateInstance (null is ignored). Answers 0.
TESK_EXTERN_C TESK_API int DestroyInstance(SOAPTransport* pInstance) {
  delete pInstance;
  return 0;
}
