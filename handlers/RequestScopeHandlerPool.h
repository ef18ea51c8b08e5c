// File: RequestScopeHandlerPool.h
// The start of the process-wide RequestScopeHandlerPool: the handlers layer fills it in. For now it
// only exists, so that start-up and shutdown can make and destroy it.
#ifndef TESK_HANDLERS_REQUEST_SCOPE_HANDLER_POOL_H
#define TESK_HANDLERS_REQUEST_SCOPE_HANDLER_POOL_H

#include "handlers/SharedObject.h"

class RequestScopeHandlerPool : public SharedObject {
 public:
  RequestScopeHandlerPool();
  ~RequestScopeHandlerPool() override;
};

extern RequestScopeHandlerPool* g_pRequestScopeHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
