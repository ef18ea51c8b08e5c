// File: DeserializerPool.h
// Recycles the deserializers that read the requests: idle ones are taken from
// the front and returned at the back. A deserializer is reset when it comes
// back (outside the lock), so the previous request's data is released then.
#ifndef TESK_HANDLERS_DESERIALIZER_POOL_H
#define TESK_HANDLERS_DESERIALIZER_POOL_H

#include <deque>

#include "IWrapperSoapDeSerializer.h"
#include "handlers/SharedObject.h"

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
  std::deque<IWrapperSoapDeSerializer*> m_DeSerializers;  // idle deserializers (owned)
};

extern DeserializerPool* g_pDeserializerPool;  // owned by the module; made by ModuleInitialize

#endif
