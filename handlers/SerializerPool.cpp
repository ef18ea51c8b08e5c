// File: SerializerPool.cpp
#include "handlers/SerializerPool.h"

#include "frame/TeskTrace.h"
#include "soap/SoapSerializer.h"

// Lends serializers out and takes them back, creating one only when none is idle. init runs on
// each one as it leaves, new or reused, and not on return, so an idle serializer keeps its last
// state.
SerializerPool* g_pSerializerPool = nullptr;

namespace {

IWrapperSoapSerializer* createSoapSerializer() { return new SoapSerializer(); }

}  // namespace

SerializerPool::SerializerPool(CreateFunction pfnCreate)
    : m_pfnCreate(pfnCreate != nullptr ? pfnCreate : createSoapSerializer) {}

SerializerPool::~SerializerPool() {
  ScopedLock lock(*this);
  for (IWrapperSoapSerializer* pSerializer : m_Serializers) delete pSerializer;
  m_Serializers.clear();
}

int SerializerPool::getInstance(IWrapperSoapSerializer** ppOut) {
  ScopedLock lock(*this);
  *ppOut = nullptr;
  IWrapperSoapSerializer* pSerializer;
  if (m_Serializers.empty()) {
    pSerializer = m_pfnCreate();
  } else {
    pSerializer = m_Serializers.front();
    m_Serializers.pop_front();
  }
  // Only a creation function can yield null here, since putInstance does not file null pointers.
  if (pSerializer == nullptr) return -1;
  if (pSerializer->init() != 0) {
    // A reused serializer has already left the deque, so deleting it leaves no dangling entry.
    delete pSerializer;
    TESK_TRACE("Serializer pool could not be initialized", TESK_TRACE_CRITICAL);
    return -1;
  }
  *ppOut = pSerializer;
  return 0;
}

int SerializerPool::putInstance(IWrapperSoapSerializer* pSerializer) {
  if (pSerializer == nullptr) return 0;
  ScopedLock lock(*this);
  m_Serializers.push_back(pSerializer);
  return 0;
}
