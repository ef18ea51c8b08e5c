// File: HandlerPool.cpp
#include "handlers/HandlerPool.h"

#include "HandlerBase.h"
#include "TeskError.h"
#include "common/ScopeExit.h"
#include "frame/TeskTrace.h"
#include "handlers/AppScopeHandlerPool.h"
#include "handlers/BuiltChains.h"
#include "handlers/PoolMarks.h"
#include "handlers/RequestScopeHandlerPool.h"
#include "handlers/SessionScopeHandlerPool.h"
#include "wsdd/WSDDDeployment.h"
#include "wsdd/WSDDHandler.h"
#include "wsdd/WSDDService.h"

HandlerPool* g_pHandlerPool = nullptr;

namespace {

// A web service's per-request init: 0 is success. An object record without
// object answers -1.
int initService(BasicHandler* pHandler) {
  if (pHandler->cTable != nullptr) return pHandler->cTable->init(pHandler->instance);
  if (pHandler->instance == nullptr) return -1;
  return static_cast<HandlerBase*>(pHandler->instance)->init();
}

void finiService(BasicHandler* pHandler) {
  if (pHandler->cTable != nullptr) {
    pHandler->cTable->fini(pHandler->instance);
  } else if (pHandler->instance != nullptr) {
    static_cast<HandlerBase*>(pHandler->instance)->fini();
  }
}

}  // namespace

HandlerPool::HandlerPool() {}

HandlerPool::~HandlerPool() {
  // At shutdown the request-scope pool has taken the kept instances back
  // already, before it went.
  if (g_pRequestScopeHandlerPool != nullptr) releaseBuiltChains();
  SnapshotChains::orphanAll(this);
  m_ChainStore.drain([](HandlerChain* pChain) {
    TESK_POOL_DROPPED(g_IdleChains, pChain);
    delete pChain;
  });
}

int HandlerPool::getHandler(BasicHandler** ppOut, const char* pcSessionKey, int iScope, int iLibId) {
  *ppOut = nullptr;
  switch (iScope) {
    case HANDLER_SCOPE_APPLICATION:
      return g_pAppScopeHandlerPool->getInstance(ppOut, iLibId);
    case HANDLER_SCOPE_SESSION:
      return g_pSessionScopeHandlerPool->getInstance(pcSessionKey, ppOut, iLibId);
    case HANDLER_SCOPE_REQUEST:
      return g_pRequestScopeHandlerPool->getInstance(ppOut, iLibId);
    default:
      return -1;
  }
}

int HandlerPool::poolHandler(const char* pcSessionKey, BasicHandler* pHandler, int iScope, int iLibId) {
  switch (iScope) {
    case HANDLER_SCOPE_APPLICATION:
      g_pAppScopeHandlerPool->putInstance(pHandler, iLibId);
      break;
    case HANDLER_SCOPE_SESSION:
      g_pSessionScopeHandlerPool->putInstance(pcSessionKey, pHandler, iLibId);
      break;
    case HANDLER_SCOPE_REQUEST:
      g_pRequestScopeHandlerPool->putInstance(pHandler, iLibId);
      break;
    default:
      break;
  }
  return 0;
}

int HandlerPool::getGlobalRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the list stays valid while the chain is built
  const WSDDHandlerList* pList =
      g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->getGlobalRequestFlowHandlers() : nullptr;
  return getFlowChain(ppChain, pcSessionKey, pList);
}

int HandlerPool::getGlobalResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the list stays valid while the chain is built
  const WSDDHandlerList* pList =
      g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->getGlobalResponseFlowHandlers() : nullptr;
  return getFlowChain(ppChain, pcSessionKey, pList);
}

int HandlerPool::getTransportRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                                     TESK_PROTOCOL_TYPE eProtocol) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the list stays valid while the chain is built
  const WSDDHandlerList* pList =
      g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->getTransportRequestFlowHandlers(eProtocol) : nullptr;
  return getFlowChain(ppChain, pcSessionKey, pList);
}

int HandlerPool::getTransportResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                                      TESK_PROTOCOL_TYPE eProtocol) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the list stays valid while the chain is built
  const WSDDHandlerList* pList =
      g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->getTransportResponseFlowHandlers(eProtocol) : nullptr;
  return getFlowChain(ppChain, pcSessionKey, pList);
}

int HandlerPool::getRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                            const WSDDService* pService) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the service's snapshot, where its chain is kept
  const WSDDHandlerList* pList = pService != nullptr ? pService->getRequestFlowHandlers() : nullptr;
  return getFlowChain(ppChain, pcSessionKey, pList);
}

int HandlerPool::getResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                             const WSDDService* pService) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the service's snapshot, where its chain is kept
  const WSDDHandlerList* pList = pService != nullptr ? pService->getResponseFlowHandlers() : nullptr;
  return getFlowChain(ppChain, pcSessionKey, pList);
}

FlowChains* HandlerPool::flowOf(const WSDDHandlerList* pList) {
  if (g_pWSDDDeployment == nullptr) return nullptr;
  // The handler pool is the one layer that keeps a cache per snapshot.
  WSDDSnapshotCache* pCache = g_pWSDDDeployment->getSnapshotCache();
  // The first request of a snapshot makes its cache (once per snapshot).
  if (pCache == nullptr) pCache = g_pWSDDDeployment->attachSnapshotCache(new SnapshotChains(this));
  SnapshotChains* pChains = static_cast<SnapshotChains*>(pCache);
  return pChains->owner() == this ? pChains->find(pList) : nullptr;
}

int HandlerPool::getFlowChain(HandlerChain** ppChain, const char* pcSessionKey, const WSDDHandlerList* pList) {
  *ppChain = nullptr;
  if (pList == nullptr) return 0;  // the flow has no chain
  FlowChains* pFlow = flowOf(pList);
  if (pFlow == nullptr) return buildChain(pcSessionKey, ppChain, pList, nullptr);
  if (HandlerChain* pChain = pFlow->take()) return handOut(pChain, pcSessionKey, ppChain);
  return buildChain(pcSessionKey, ppChain, pList, pFlow);
}

void HandlerPool::poolItems(HandlerChain& rChain, const char* pcSessionKey, bool bKeep) {
  for (const HandlerChain::ChainItem& rItem : rChain.getItems()) {
    // The parameters belong to the deployment snapshot of the request that
    // used the handler; an idle handler must not keep pointing into it, since
    // a run-time update may free that snapshot.
    if (rItem.configured != nullptr) rItem.configured->setOptionList(nullptr);
    if (bKeep && rItem.kept) continue;
    poolHandler(pcSessionKey, rItem.handler, rItem.scope, rItem.libId);
  }
}

HandlerChain* HandlerPool::takeChain() {
  HandlerChain* pChain = m_ChainStore.pop();
  if (pChain != nullptr) {
    TESK_POOL_TAKEN(g_IdleChains, pChain);
  } else {
    pChain = new HandlerChain();
  }
  pChain->init();
  return pChain;
}

void HandlerPool::storeChain(HandlerChain* pChain) {
  pChain->fini();
  pChain->m_Links.clear();
  pChain->m_pFlow = nullptr;
  TESK_POOL_FILING(g_IdleChains, pChain);
  m_ChainStore.push(pChain);
}

void HandlerPool::dismantleChain(HandlerChain* pChain) {
  for (const HandlerChain::Link& rLink : pChain->m_Links) {
    if (rLink.kept != nullptr) poolHandler(g_pcSpareSessionKey, rLink.kept, rLink.scope, rLink.libId);
  }
  storeChain(pChain);
}

int HandlerPool::getHandlerChain(const char* pcSessionKey, HandlerChain** ppChain, const WSDDHandlerList* pList) {
  return buildChain(pcSessionKey, ppChain, pList, nullptr);
}

int HandlerPool::buildChain(const char* pcSessionKey, HandlerChain** ppChain, const WSDDHandlerList* pList,
                            FlowChains* pFlow) {
  *ppChain = nullptr;
  HandlerChain* pChain = takeChain();
  pChain->m_pFlow = pFlow;

  // Every way out but success, an exception included: the handlers taken so
  // far go back to the request's session (a session-scope instance may hold
  // that session's state, which must reach no other session) and the chain
  // to the store.
  ScopeExit rollback([&] {
    TESK_TRACE("Handler failure", TESK_TRACE_WARN);
    poolItems(*pChain, pcSessionKey, false);
    storeChain(pChain);
  });

  if (pList != nullptr) {
    if (pFlow != nullptr) {
      pChain->m_Links.reserve(pList->size());
      pChain->m_HandlerList.reserve(pList->size());
    }
    for (const WSDDHandler* pEntry : *pList) {
      const int iScope = pEntry->getScope();
      const int iLibId = pEntry->getLibId();
      BasicHandler* pHandler = nullptr;
      const int iResult = getHandler(&pHandler, pcSessionKey, iScope, iLibId);
      if (iResult != 0) return iResult;

      // Until the instance is in the chain, a way out gives it back.
      ScopeExit giveBack([&] { poolHandler(pcSessionKey, pHandler, iScope, iLibId); });
      if (pHandler->cTable != nullptr) {
        // Chains run object handlers only: a handler written in C goes back
        // to where it came from (and a kept chain leaves it out for good).
        giveBack.cancel();
        poolHandler(pcSessionKey, pHandler, iScope, iLibId);
        continue;
      }
      HandlerBase* pObject = static_cast<HandlerBase*>(pHandler->instance);
      if (pObject->getType() != 0) return SERVER_ENGINE_WRONG_HANDLER_TYPE;
      ConfiguredHandler* pConfigured = dynamic_cast<ConfiguredHandler*>(pObject);
      const WSDDParameterMap* pParams = pEntry->getParameterList();
      if (pConfigured != nullptr) pConfigured->setOptionList(pParams);
      // A kept chain keeps its request-scope instances between requests.
      const bool bKept = pFlow != nullptr && iScope == HANDLER_SCOPE_REQUEST;
      pChain->m_HandlerList.push_back(HandlerChain::ChainItem{pHandler, iScope, iLibId, pConfigured, bKept});
      if (pFlow != nullptr) {
        pChain->m_Links.push_back(
            HandlerChain::Link{bKept ? pHandler : nullptr, iScope, iLibId, pParams, bKept ? pConfigured : nullptr});
      }
      giveBack.cancel();
    }
  }

  rollback.cancel();
  *ppChain = pChain;
  return 0;
}

int HandlerPool::handOut(HandlerChain* pChain, const char* pcSessionKey, HandlerChain** ppChain) {
  *ppChain = nullptr;
  pChain->init();

  // Every way out but success: what was taken for this request goes back to
  // the request's session; the chain stays kept for its flow.
  ScopeExit rollback([&] {
    TESK_TRACE("Handler failure", TESK_TRACE_WARN);
    poolItems(*pChain, pcSessionKey, true);
    pChain->fini();
    if (!pChain->m_pFlow->give(pChain)) dismantleChain(pChain);
  });

  for (const HandlerChain::Link& rLink : pChain->m_Links) {
    if (rLink.kept != nullptr) {
      if (rLink.configured != nullptr) rLink.configured->setOptionList(rLink.params);
      pChain->m_HandlerList.push_back(
          HandlerChain::ChainItem{rLink.kept, rLink.scope, rLink.libId, rLink.configured, true});
      continue;
    }
    BasicHandler* pHandler = nullptr;
    const int iResult = getHandler(&pHandler, pcSessionKey, rLink.scope, rLink.libId);
    if (iResult != 0) return iResult;
    ScopeExit giveBack([&] { poolHandler(pcSessionKey, pHandler, rLink.scope, rLink.libId); });
    if (pHandler->cTable != nullptr) {
      giveBack.cancel();
      poolHandler(pcSessionKey, pHandler, rLink.scope, rLink.libId);
      continue;
    }
    HandlerBase* pObject = static_cast<HandlerBase*>(pHandler->instance);
    if (pObject->getType() != 0) return SERVER_ENGINE_WRONG_HANDLER_TYPE;
    ConfiguredHandler* pConfigured = dynamic_cast<ConfiguredHandler*>(pObject);
    if (pConfigured != nullptr) pConfigured->setOptionList(rLink.params);
    pChain->m_HandlerList.push_back(HandlerChain::ChainItem{pHandler, rLink.scope, rLink.libId, pConfigured, false});
    giveBack.cancel();
  }

  rollback.cancel();
  *ppChain = pChain;
  return 0;
}

void HandlerPool::poolHandlerChain(HandlerChain* pChain, const char* pcSessionKey) {
  if (pChain == nullptr) return;
  poolItems(*pChain, pcSessionKey, true);
  if (pChain->m_pFlow != nullptr) {
    pChain->fini();
    if (pChain->m_pFlow->give(pChain)) return;
    dismantleChain(pChain);  // every place taken: the flow keeps enough chains
    return;
  }
  storeChain(pChain);
}

int HandlerPool::getWebService(BasicHandler** ppOut, const char* pcSessionKey, const WSDDHandler* pService) {
  *ppOut = nullptr;
  if (pService == nullptr) return -1;
  const int iScope = pService->getScope();
  const int iLibId = pService->getLibId();
  const int iResult = getHandler(ppOut, pcSessionKey, iScope, iLibId);
  if (iResult != 0) return iResult;

  BasicHandler* pHandler = *ppOut;
  // Unless init succeeds, the instance goes back to its pool.
  ScopeExit giveBack([&] {
    poolHandler(pcSessionKey, pHandler, iScope, iLibId);
    *ppOut = nullptr;
  });
  int iInit;
  try {
    iInit = initService(pHandler);
  } catch (...) {
    // A throwing init counts as a failed one; the exception goes on.
    try {
      finiService(pHandler);
    } catch (...) {
    }
    throw;
  }
  if (iInit == 0) {
    giveBack.cancel();
    return 0;
  }
  finiService(pHandler);
  return iInit;
}

int HandlerPool::poolWebService(const char* pcSessionKey, BasicHandler* pHandler, const WSDDHandler* pService) {
  if (pHandler == nullptr || pService == nullptr) return 0;
  return poolHandler(pcSessionKey, pHandler, pService->getScope(), pService->getLibId());
}

int HandlerPool::getStoredChainCount() {
  int iCount = static_cast<int>(m_ChainStore.size());
  SnapshotChains::forEachFlow(this, [&](FlowChains& rFlow) { iCount += rFlow.idleCount(); });
  return iCount;
}

void HandlerPool::releaseBuiltChains() {
  SnapshotChains::forEachFlow(
      this, [this](FlowChains& rFlow) { rFlow.drain([this](HandlerChain* pChain) { dismantleChain(pChain); }); });
}
