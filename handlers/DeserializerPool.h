// File: DeserializerPool.h
// The start of the process-wide DeserializerPool: the handlers layer fills it in. For now it
// only exists, so that start-up and shutdown can make and destroy it.
#ifndef TESK_HANDLERS_DESERIALIZER_POOL_H
#define TESK_HANDLERS_DESERIALIZER_POOL_H

#include "handlers/SharedObject.h"

class DeserializerPool : public SharedObject {
 public:
  DeserializerPool();
  ~DeserializerPool() override;
};

extern DeserializerPool* g_pDeserializerPool;  // owned by the module; made by ModuleInitialize

#endif
