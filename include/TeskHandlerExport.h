/*
 * File: TeskHandlerExport.h
 * The two functions every handler or service library exports, for a library
 * whose instances are objects of one HandlerBase class:
 *
 *   class MyService : public ServiceHandlerBase { ... };
 *   TESK_EXPORT_OBJECT_HANDLER(MyService)
 *
 * defines GetClassInstance (a new record holding a new MyService, or a null
 * record when memory runs out) and DestroyInstance (deletes both). The class
 * needs a default constructor; what its init acquires its destructor releases,
 * since an instance destroyed in the ordinary way gets no fini call.
 */
#ifndef TESK_HANDLEREXPORT_H
#define TESK_HANDLEREXPORT_H

#include <new>

#include "BasicHandler.h"
#include "HandlerBase.h"
#include "TeskGDefine.h"

namespace tesk_export {

template <class H>
int createObjectHandler(BasicHandler** ppOut) {
  if (ppOut == nullptr) return -1;
  *ppOut = nullptr;
  BasicHandler* pRecord = new (std::nothrow) BasicHandler;
  H* pHandler = pRecord == nullptr ? nullptr : new (std::nothrow) H;
  if (pHandler == nullptr) {
    delete pRecord;
    return -1;
  }
  pRecord->instance = static_cast<HandlerBase*>(pHandler);
  pRecord->cTable = nullptr;
  *ppOut = pRecord;
  return 0;
}

inline int destroyObjectHandler(BasicHandler* pRecord) {
  if (pRecord == nullptr) return -1;
  delete static_cast<HandlerBase*>(pRecord->instance);
  delete pRecord;
  return 0;
}

}  // namespace tesk_export

#define TESK_EXPORT_OBJECT_HANDLER(Class)                             \
  TESK_EXTERN_C TESK_API int GetClassInstance(BasicHandler** ppOut) { \
    return tesk_export::createObjectHandler<Class>(ppOut);            \
  }                                                                   \
  TESK_EXTERN_C TESK_API int DestroyInstance(BasicHandler* pRecord) { \
    return tesk_export::destroyObjectHandler(pRecord);                \
  }

#endif
