// File: DeserializerPool.cpp
#include "handlers/DeserializerPool.h"

#include <new>

#include "frame/TeskTrace.h"
#include "soap/SoapDeSerializer.h"

DeserializerPool* g_pDeserializerPool = nullptr;

namespace {

IWrapperSoapDeSerializer* createSoapDeSerializer() { return new SoapDeSerializer(); }

}  // namespace

DeserializerPool::DeserializerPool(CreateFunction pfnCreate)
    : m_pfnCreate(pfnCreate != nullptr ? pfnCreate : createSoapDeSerializer) {}

DeserializerPool::~DeserializerPool() {
  m_Kept.drain([](IWrapperSoapDeSerializer* pDeSerializer) { delete pDeSerializer; });
  m_Idle.drain([](IWrapperSoapDeSerializer* pDeSerializer) { delete pDeSerializer; });
}

int DeserializerPool::getInstance(IWrapperSoapDeSerializer** ppOut) {
  *ppOut = m_Kept.take();
  if (*ppOut == nullptr) *ppOut = m_Idle.pop();
  if (*ppOut != nullptr) return 0;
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
  if (pDeSerializer == nullptr) return 0;
  // The reset releases the last request's data; no other request waits for it.
  if (pDeSerializer->init() != 0) {
    delete pDeSerializer;
    return -1;
  }
  // Given back from the engine's destructor: a queue that cannot grow lets
  // the deserializer go instead of throwing.
  try {
    if (!m_Kept.offer(pDeSerializer)) m_Idle.push(pDeSerializer);
  } catch (const std::bad_alloc&) {
    delete pDeSerializer;
    return -1;
  }
  return 0;
}
