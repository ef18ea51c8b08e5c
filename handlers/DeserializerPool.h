// File: DeserializerPool.h
// Recycles the deserializers that read the requests: idle ones are taken from
// the front and returned at the back. A deserializer is reset when it comes
// back (outside any lock), so the previous request's data is released then.
//
// Neither taking nor giving back takes a lock: each thread keeps one
// deserializer it gave back in a place of its own and takes that one first;
// the others wait in a lock-free first-in, first-out queue.
#ifndef TESK_HANDLERS_DESERIALIZER_POOL_H
#define TESK_HANDLERS_DESERIALIZER_POOL_H

#include "IWrapperSoapDeSerializer.h"
#include "handlers/IdleQueue.h"
#include "handlers/SharedObject.h"
#include "handlers/ThreadSlots.h"

class DeserializerPool : public SharedObject {
 public:
  // Makes a new deserializer when none is idle (a SoapDeSerializer by default).
  typedef IWrapperSoapDeSerializer* (*CreateFunction)();

  explicit DeserializerPool(CreateFunction pfnCreate = nullptr);
  // Deletes every idle deserializer.
  ~DeserializerPool() override;

  // An idle deserializer, or a new one freshly reset, in *ppOut: 0. When a new
  // one cannot be reset it is deleted, *ppOut is null and the result is -1.
  int getInstance(IWrapperSoapDeSerializer** ppOut);
  // Resets it and files it as idle: 0; when the reset fails it is deleted
  // instead and the result is -1.
  int putInstance(IWrapperSoapDeSerializer* pDeSerializer);

 private:
  const CreateFunction m_pfnCreate;
  tesk::PerThreadSlots<IWrapperSoapDeSerializer> m_Kept;  // each thread's last one (owned)
  tesk::IdleQueue<IWrapperSoapDeSerializer> m_Idle;       // the other idle deserializers (owned)
};

extern DeserializerPool* g_pDeserializerPool;  // owned by the module; made by ModuleInitialize

#endif
