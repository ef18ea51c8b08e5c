// File: SerializerPool.h
// Recycles the serializers that write the replies: idle ones are taken from the
// front and returned at the back. A serializer is reset when it is taken
// (outside any lock), so the previous request's data is released then.
//
// Neither taking nor giving back takes a lock: each thread keeps one
// serializer it gave back in a place of its own and takes that one first;
// the others wait in a lock-free first-in, first-out queue.
#ifndef TESK_HANDLERS_SERIALIZER_POOL_H
#define TESK_HANDLERS_SERIALIZER_POOL_H

#include "IWrapperSoapSerializer.h"
#include "handlers/IdleQueue.h"
#include "handlers/SharedObject.h"
#include "handlers/ThreadSlots.h"

class SerializerPool : public SharedObject {
 public:
  // Makes a new serializer when none is idle (a SoapSerializer by default).
  typedef IWrapperSoapSerializer* (*CreateFunction)();

  explicit SerializerPool(CreateFunction pfnCreate = nullptr);
  // Deletes every idle serializer.
  ~SerializerPool() override;

  // A freshly reset serializer in *ppOut: 0. When the reset fails the
  // serializer is deleted, *ppOut is null and the result is -1.
  int getInstance(IWrapperSoapSerializer** ppOut);
  // Files it as idle: 0.
  int putInstance(IWrapperSoapSerializer* pSerializer);

 private:
  const CreateFunction m_pfnCreate;
  tesk::PerThreadSlots<IWrapperSoapSerializer> m_Kept;  // each thread's last one (owned)
  tesk::IdleQueue<IWrapperSoapSerializer> m_Idle;       // the other idle serializers (owned)
};

extern SerializerPool* g_pSerializerPool;  // owned by the module; made by ModuleInitialize

#endif
