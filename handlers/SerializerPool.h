// File: SerializerPool.h
// Recycles the serializers that write the replies: idle ones are taken from the
// front and returned at the back. A serializer is reset when it is taken, so
// the previous request's data is released then.
#ifndef TESK_HANDLERS_SERIALIZER_POOL_H
#define TESK_HANDLERS_SERIALIZER_POOL_H

#include <deque>

#include "IWrapperSoapSerializer.h"
#include "handlers/SharedObject.h"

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
  std::deque<IWrapperSoapSerializer*> m_Serializers;  // idle serializers (owned)
};

extern SerializerPool* g_pSerializerPool;  // owned by the module; made by ModuleInitialize

#endif
