// File: SerializerPool.cpp
#include "handlers/SerializerPool.h"

#include <new>

#include "frame/TeskTrace.h"
#include "handlers/PoolMarks.h"
#include "soap/SoapSerializer.h"

// Lends out reply serializers and keeps returned ones for reuse. A take tries the calling thread's
// own place, then the shared queue, then the create function, and resets whatever it got before
// handing it out; a return tries the thread's place first as well. Ownership passes to the caller
// on a take and back to the pool on a return, even one that reports -1.
SerializerPool* g_pSerializerPool = nullptr;

namespace {

IWrapperSoapSerializer* createSoapSerializer() { return new SoapSerializer(); }

}  // namespace

SerializerPool::SerializerPool(CreateFunction pfnCreate)
    : m_pfnCreate(pfnCreate != nullptr ? pfnCreate : createSoapSerializer) {}

SerializerPool::~SerializerPool() {
  auto destroy = [](IWrapperSoapSerializer* pSerializer) {
    TESK_POOL_DROPPED(g_IdleMessageObjects, pSerializer);
    delete pSerializer;
  };
  m_Kept.drain(destroy);
  m_Idle.drain(destroy);
}

int SerializerPool::getInstance(IWrapperSoapSerializer** ppOut) {
  *ppOut = nullptr;
  IWrapperSoapSerializer* pSerializer = m_Kept.take();
  if (pSerializer == nullptr) pSerializer = m_Idle.pop();
  if (pSerializer != nullptr) {
    TESK_POOL_TAKEN(g_IdleMessageObjects, pSerializer);
  } else {
    pSerializer = m_pfnCreate();
  }
  if (pSerializer == nullptr) return -1;
  if (pSerializer->init() != 0) {
    delete pSerializer;
    TESK_TRACE("Serializer pool could not be initialized", TESK_TRACE_CRITICAL);
    return -1;
  }
  *ppOut = pSerializer;
  return 0;
}

int SerializerPool::putInstance(IWrapperSoapSerializer* pSerializer) {
  if (pSerializer == nullptr) return 0;
  // Given back from the engine's destructor: a queue that cannot grow lets
  // the serializer go instead of throwing.
  TESK_POOL_FILING(g_IdleMessageObjects, pSerializer);
  try {
    if (!m_Kept.offer(pSerializer)) m_Idle.push(pSerializer);
  } catch (const std::bad_alloc&) {
    // The mark goes before the delete, since a later serializer may get the same address and would
    // then look idle already.
    TESK_POOL_DROPPED(g_IdleMessageObjects, pSerializer);
    delete pSerializer;
    return -1;
  }
  return 0;
}
