// File: TeskEngine.h
// The base of the per-request engines: the request's serializer and
// deserializer (taken from their pools by initialize, given back at
// destruction), its six handler chains and its message context.
//
// The chains come from the handler pool while the request runs and go back
// to it (ServerTeskEngine::releaseHandlers) before the engine is destroyed;
// destruction does not touch them.
#ifndef TESK_ENGINE_TESKENGINE_H
#define TESK_ENGINE_TESKENGINE_H

#include <optional>

#include "common/DebugAssert.h"
#include "engine/MessageData.h"
#include "wsdd/WSDDDeployment.h"

#include "SOAPTransport.h"

// The request's deployment pin (WSDDDeploymentPin, made by the entry point
// before the engine) is held on the calling thread: checked wherever the
// engine touches the deployment, the pools or the chains of a request.
#define TESK_ASSERT_REQUEST_PINNED()                                                 \
  TESK_DEBUG_ASSERT(g_pWSDDDeployment == nullptr || g_pWSDDDeployment->pinnedHere(), \
                    "a request uses the deployment or the pools without holding a deployment pin")

class HandlerChain;
class SoapDeSerializer;
class SoapSerializer;

class TeskEngine {
 public:
  // All fields null.
  TeskEngine();
  // Gives the deserializer back to its pool, then the serializer (with the
  // reply released), then deletes the message context.
  virtual ~TeskEngine();
  TeskEngine(const TeskEngine&) = delete;
  TeskEngine& operator=(const TeskEngine&) = delete;

  // Makes the message context and takes a serializer and a deserializer from
  // their pools: 0, or the failing pool's result (-1).
  virtual int initialize();
  // Deletes the message context.
  virtual void unInitialize();
  // 0 when the reply was written; otherwise an error code.
  virtual int process(SOAPTransport* pSoap) = 0;
  virtual int invoke(MessageData* pMsg) = 0;
  virtual void onFault(MessageData* pMsg) = 0;
  // The global request and response chains, then the transport request and
  // response chains for the protocol, from the handler pool: 0, or the first
  // non-zero result (the chains obtained so far stay in their fields).
  virtual int initializeHandlers(const char* pcSessionId, TESK_PROTOCOL_TYPE eProtocol);
  // The reply failed after part of it had gone to the transport: nothing
  // more, not even a fault, may be written for this request.
  bool replyBroken() const;

  // Non-zero: the library serves requests; zero: it is loaded into a client
  // program. Set once by start-up.
  static int m_bServer;

 protected:
  SoapSerializer* m_pSZ;    // not owned: from g_pSerializerPool, given back at destruction
  SoapDeSerializer* m_pDZ;  // not owned: from g_pDeserializerPool, given back at destruction
  // Not owned: from g_pHandlerPool, each null when the deployment defines no
  // such flow; given back by releaseHandlers.
  HandlerChain* m_pGReqFChain;  // global request flow
  HandlerChain* m_pGResFChain;  // global response flow
  HandlerChain* m_pTReqFChain;  // transport request flow
  HandlerChain* m_pTResFChain;  // transport response flow
  HandlerChain* m_pSReqFChain;  // service request flow
  HandlerChain* m_pSResFChain;  // service response flow
  // Made in place by initialize, destroyed by unInitialize: no heap block per request.
  std::optional<MessageData> m_MsgData;
};

#endif
