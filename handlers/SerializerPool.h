// File: SerializerPool.h
// The start of the process-wide SerializerPool: the handlers layer fills it in. For now it
// only exists, so that start-up and shutdown can make and destroy it.
#ifndef TESK_HANDLERS_SERIALIZER_POOL_H
#define TESK_HANDLERS_SERIALIZER_POOL_H

#include "handlers/SharedObject.h"

class SerializerPool : public SharedObject {
 public:
  SerializerPool();
  ~SerializerPool() override;
};

extern SerializerPool* g_pSerializerPool;  // owned by the module; made by ModuleInitialize

#endif
