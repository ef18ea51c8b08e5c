// File: DeserializerPool.cpp
#include "handlers/DeserializerPool.h"

#include <new>

#include "frame/TeskTrace.h"
#include "handlers/PoolMarks.h"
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
  auto destroy = [](IWrapperSoapDeSerializer* pDeSerializer) {
    TESK_POOL_DROPPED(g_IdleMessageObjects, pDeSerializer);
    delete pDeSerializer;
  };
  m_Kept.drain(destroy);
  m_Idle.drain(destroy);
}

int DeserializerPool::getInstance(IWrapperSoapDeSerializer** ppOut) {
  *ppOut = m_Kept.take();
  if (*ppOut == nullptr) *ppOut = m_Idle.pop();
  if (*ppOut != nullptr) {
    TESK_POOL_TAKEN(g_IdleMessageObjects, *ppOut);
    return 0;
  }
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
  TESK_POOL_FILING(g_IdleMessageObjects, pDeSerializer);
  try {
    if (!m_Kept.offer(pDeSerializer)) m_Idle.push(pDeSerializer);
  } catch (const std::bad_alloc&) {
    TESK_POOL_DROPPED(g_IdleMessageObjects, pDeSerializer);
    delete pDeSerializer;
    return -1;
  }
  return 0;
}
