// File: TeskEngine.cpp
#include "engine/TeskEngine.h"

#include "engine/MessageData.h"
#include "handlers/DeserializerPool.h"
#include "handlers/HandlerPool.h"
#include "handlers/SerializerPool.h"
#include "soap/SoapDeSerializer.h"
#include "soap/SoapSerializer.h"

int TeskEngine::m_bServer = 0;

TeskEngine::TeskEngine()
    : m_pSZ(nullptr),
      m_pDZ(nullptr),
      m_pGReqFChain(nullptr),
      m_pGResFChain(nullptr),
      m_pTReqFChain(nullptr),
      m_pTResFChain(nullptr),
      m_pSReqFChain(nullptr),
      m_pSResFChain(nullptr) {}

TeskEngine::~TeskEngine() {
  TESK_ASSERT_REQUEST_PINNED();
  if (m_pDZ != nullptr) g_pDeserializerPool->putInstance(m_pDZ);
  if (m_pSZ != nullptr) {
    // The reply may hold values that only the service's own functions can
    // release. Release them now, while its library is surely loaded: an idle
    // serializer would otherwise keep them until it is next taken, or until
    // shutdown, after the libraries are closed.
    m_pSZ->init();
    g_pSerializerPool->putInstance(m_pSZ);
  }
  unInitialize();
}

int TeskEngine::initialize() {
  TESK_ASSERT_REQUEST_PINNED();
  m_MsgData.emplace();

  IWrapperSoapSerializer* pSZ = nullptr;
  const int iSZ = g_pSerializerPool->getInstance(&pSZ);
  if (iSZ != 0) return iSZ;
  // The pipeline needs the serializer's and deserializer's engine operations
  // (the fault, the version, the header blocks); the pools make exactly these.
  m_pSZ = dynamic_cast<SoapSerializer*>(pSZ);
  if (m_pSZ == nullptr) {
    g_pSerializerPool->putInstance(pSZ);
    return -1;
  }

  IWrapperSoapDeSerializer* pDZ = nullptr;
  const int iDZ = g_pDeserializerPool->getInstance(&pDZ);
  if (iDZ != 0) return iDZ;
  m_pDZ = dynamic_cast<SoapDeSerializer*>(pDZ);
  if (m_pDZ == nullptr) {
    g_pDeserializerPool->putInstance(pDZ);
    return -1;
  }

  m_MsgData->setSerializer(m_pSZ);
  m_MsgData->setDeSerializer(m_pDZ);
  return 0;
}

bool TeskEngine::replyBroken() const { return m_pSZ != nullptr && m_pSZ->replyBroken(); }

void TeskEngine::unInitialize() { m_MsgData.reset(); }

int TeskEngine::initializeHandlers(const char* pcSessionId, TESK_PROTOCOL_TYPE eProtocol) {
  TESK_ASSERT_REQUEST_PINNED();
  int iStatus = g_pHandlerPool->getGlobalRequestFlowHandlerChain(&m_pGReqFChain, pcSessionId);
  if (iStatus != 0) return iStatus;
  iStatus = g_pHandlerPool->getGlobalResponseFlowHandlerChain(&m_pGResFChain, pcSessionId);
  if (iStatus != 0) return iStatus;
  iStatus = g_pHandlerPool->getTransportRequestFlowHandlerChain(&m_pTReqFChain, pcSessionId, eProtocol);
  if (iStatus != 0) return iStatus;
  return g_pHandlerPool->getTransportResponseFlowHandlerChain(&m_pTResFChain, pcSessionId, eProtocol);
}
