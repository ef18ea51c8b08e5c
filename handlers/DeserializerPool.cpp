// File: DeserializerPool.cpp
#include "handlers/DeserializerPool.h"

#include "frame/TeskTrace.h"
#include "soap/SoapDeSerializer.h"

// Hands out request deserializers and takes them back through one idle queue guarded by the pool's
// lock. A new object and a returned one both pass init() first, so whatever sits in the queue can
// be handed out without another reset.
DeserializerPool* g_pDeserializerPool = nullptr;

namespace {

IWrapperSoapDeSerializer* createSoapDeSerializer() { return new SoapDeSerializer(); }

}  // namespace

DeserializerPool::DeserializerPool(CreateFunction pfnCreate)
    : m_pfnCreate(pfnCreate != nullptr ? pfnCreate : createSoapDeSerializer) {}

DeserializerPool::~DeserializerPool() {
  ScopedLock lock(*this);
  for (IWrapperSoapDeSerializer* pDeSerializer : m_DeSerializers) delete pDeSerializer;
  m_DeSerializers.clear();
}

int DeserializerPool::getInstance(IWrapperSoapDeSerializer** ppOut) {
  ScopedLock lock(*this);
  *ppOut = nullptr;
  if (!m_DeSerializers.empty()) {
    *ppOut = m_DeSerializers.front();
    m_DeSerializers.pop_front();
    return 0;
  }
  // Creation and the first init() run under the lock, so other callers wait until they finish.
  IWrapperSoapDeSerializer* pDeSerializer = m_pfnCreate();
  if (pDeSerializer == nullptr) return -1;
  if (pDeSerializer->init() != 0) {
    delete pDeSerializer;
    TESK_TRACE("Deserializer could not be initialized", TESK_TRACE_CRITICAL);
    return -1;
  }
  *ppOut = pDeSerializer;
  return 0;
}

int DeserializerPool::putInstance(IWrapperSoapDeSerializer* pDeSerializer) {
  // Null, which a failed getInstance leaves behind, is accepted but not queued.
  if (pDeSerializer == nullptr) return 0;
  // The reset releases the last request's data; no other request waits for it.
  if (pDeSerializer->init() != 0) {
    delete pDeSerializer;
    return -1;
  }
  ScopedLock lock(*this);
  m_DeSerializers.push_back(pDeSerializer);
  return 0;
}
