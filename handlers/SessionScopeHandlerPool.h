// File: SessionScopeHandlerPool.h
// The start of the process-wide SessionScopeHandlerPool: the handlers layer fills it in. For now it
// only exists, so that start-up and shutdown can make and destroy it.
#ifndef TESK_HANDLERS_SESSION_SCOPE_HANDLER_POOL_H
#define TESK_HANDLERS_SESSION_SCOPE_HANDLER_POOL_H

#include "handlers/SharedObject.h"

class SessionScopeHandlerPool : public SharedObject {
 public:
  SessionScopeHandlerPool();
  ~SessionScopeHandlerPool() override;
};

extern SessionScopeHandlerPool* g_pSessionScopeHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
