// File: HandlerPool.h
// The start of the process-wide HandlerPool: the handlers layer fills it in. For now it
// only exists, so that start-up and shutdown can make and destroy it.
#ifndef TESK_HANDLERS_HANDLER_POOL_H
#define TESK_HANDLERS_HANDLER_POOL_H

#include "handlers/SharedObject.h"

class HandlerPool : public SharedObject {
 public:
  HandlerPool();
  ~HandlerPool() override;
};

extern HandlerPool* g_pHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
