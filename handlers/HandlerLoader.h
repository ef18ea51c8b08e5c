// File: HandlerLoader.h
// The start of the process-wide HandlerLoader: the handlers layer fills it in. For now it
// only exists, so that start-up and shutdown can make and destroy it.
#ifndef TESK_HANDLERS_HANDLER_LOADER_H
#define TESK_HANDLERS_HANDLER_LOADER_H

#include "handlers/SharedObject.h"

class HandlerLoader : public SharedObject {
 public:
  HandlerLoader();
  ~HandlerLoader() override;
};

extern HandlerLoader* g_pHandlerLoader;  // owned by the module; made by ModuleInitialize

#endif
