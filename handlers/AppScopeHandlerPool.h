// File: AppScopeHandlerPool.h
// The start of the process-wide AppScopeHandlerPool: the handlers layer fills it in. For now it
// only exists, so that start-up and shutdown can make and destroy it.
#ifndef TESK_HANDLERS_APP_SCOPE_HANDLER_POOL_H
#define TESK_HANDLERS_APP_SCOPE_HANDLER_POOL_H

#include "handlers/SharedObject.h"

class AppScopeHandlerPool : public SharedObject {
 public:
  AppScopeHandlerPool();
  ~AppScopeHandlerPool() override;
};

extern AppScopeHandlerPool* g_pAppScopeHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
