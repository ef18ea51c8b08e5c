// File: HandlerPool.cpp
#include "handlers/HandlerPool.h"

#include "HandlerBase.h"
#include "TeskError.h"
#include "common/ScopeExit.h"
#include "frame/TeskTrace.h"
#include "handlers/AppScopeHandlerPool.h"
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
  ScopedLock lock(*this);
  for (HandlerChain* pChain : m_ChainStore) delete pChain;
  m_ChainStore.clear();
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
  return pList != nullptr ? getHandlerChain(pcSessionKey, ppChain, pList) : 0;
}

int HandlerPool::getGlobalResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the list stays valid while the chain is built
  const WSDDHandlerList* pList =
      g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->getGlobalResponseFlowHandlers() : nullptr;
  return pList != nullptr ? getHandlerChain(pcSessionKey, ppChain, pList) : 0;
}

int HandlerPool::getTransportRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                                     TESK_PROTOCOL_TYPE eProtocol) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the list stays valid while the chain is built
  const WSDDHandlerList* pList =
      g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->getTransportRequestFlowHandlers(eProtocol) : nullptr;
  return pList != nullptr ? getHandlerChain(pcSessionKey, ppChain, pList) : 0;
}

int HandlerPool::getTransportResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                                      TESK_PROTOCOL_TYPE eProtocol) {
  *ppChain = nullptr;
  WSDDDeploymentPin pin;  // the list stays valid while the chain is built
  const WSDDHandlerList* pList =
      g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->getTransportResponseFlowHandlers(eProtocol) : nullptr;
  return pList != nullptr ? getHandlerChain(pcSessionKey, ppChain, pList) : 0;
}

int HandlerPool::getRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                            const WSDDService* pService) {
  *ppChain = nullptr;
  const WSDDHandlerList* pList = pService != nullptr ? pService->getRequestFlowHandlers() : nullptr;
  return pList != nullptr ? getHandlerChain(pcSessionKey, ppChain, pList) : 0;
}

int HandlerPool::getResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                             const WSDDService* pService) {
  *ppChain = nullptr;
  const WSDDHandlerList* pList = pService != nullptr ? pService->getResponseFlowHandlers() : nullptr;
  return pList != nullptr ? getHandlerChain(pcSessionKey, ppChain, pList) : 0;
}

int HandlerPool::getHandlerForChain(BasicHandler** ppOut, const char* pcSessionKey, int iScope, int iLibId) {
  if (iScope != HANDLER_SCOPE_APPLICATION) return getHandler(ppOut, pcSessionKey, iScope, iLibId);
  if (g_pAppScopeHandlerPool->tryGetInstance(ppOut, iLibId) == 0) return 0;
  // The request that holds the instance may need this pool's lock before it
  // can give the instance back: wait without it.
  ScopedUnlock unlock(*this);
  return g_pAppScopeHandlerPool->getInstance(ppOut, iLibId);
}

void HandlerPool::poolItems(const HandlerChain& rChain, const char* pcSessionKey) {
  for (const HandlerChain::ChainItem& rItem : rChain.getItems()) {
    // The parameters belong to the deployment snapshot of the request that
    // used the handler; an idle handler must not keep pointing into it, since
    // a run-time update may free that snapshot.
    HandlerBase* pObject = static_cast<HandlerBase*>(rItem.handler->instance);
    if (ConfiguredHandler* pConfigured = dynamic_cast<ConfiguredHandler*>(pObject))
      pConfigured->setOptionList(nullptr);
    poolHandler(pcSessionKey, rItem.handler, rItem.scope, rItem.libId);
  }
}

int HandlerPool::getHandlerChain(const char* pcSessionKey, HandlerChain** ppChain, const WSDDHandlerList* pList) {
  ScopedLock lock(*this);
  *ppChain = nullptr;
  HandlerChain* pChain;
  if (m_ChainStore.empty()) {
    pChain = new HandlerChain();
  } else {
    pChain = m_ChainStore.front();
    m_ChainStore.pop_front();
  }
  pChain->init();

  // Every way out but success, an exception included: the handlers taken so
  // far go back (session-scope ones as spares) and the chain to the store.
  ScopeExit rollback([&] {
    TESK_TRACE("Handler failure", TESK_TRACE_WARN);
    poolItems(*pChain, g_pcSpareSessionKey);
    pChain->fini();
    m_ChainStore.push_back(pChain);
  });

  if (pList != nullptr) {
    for (const WSDDHandler* pEntry : *pList) {
      const int iScope = pEntry->getScope();
      const int iLibId = pEntry->getLibId();
      BasicHandler* pHandler = nullptr;
      const int iResult = getHandlerForChain(&pHandler, pcSessionKey, iScope, iLibId);
      if (iResult != 0) return iResult;

      // Until the instance is in the chain, a way out gives it back as a spare.
      ScopeExit giveBack([&] { poolHandler(g_pcSpareSessionKey, pHandler, iScope, iLibId); });
      if (pHandler->cTable != nullptr) {
        // Chains run object handlers only: a handler written in C goes back
        // to where it came from.
        giveBack.cancel();
        poolHandler(pcSessionKey, pHandler, iScope, iLibId);
        continue;
      }
      HandlerBase* pObject = static_cast<HandlerBase*>(pHandler->instance);
      if (pObject->getType() != 0) return SERVER_ENGINE_WRONG_HANDLER_TYPE;
      if (ConfiguredHandler* pConfigured = dynamic_cast<ConfiguredHandler*>(pObject)) {
        pConfigured->setOptionList(pEntry->getParameterList());
      }
      pChain->addHandler(pHandler, iScope, iLibId);
      giveBack.cancel();
    }
  }

  rollback.cancel();
  *ppChain = pChain;
  return 0;
}

void HandlerPool::poolHandlerChain(HandlerChain* pChain, const char* pcSessionKey) {
  if (pChain == nullptr) return;
  poolItems(*pChain, pcSessionKey);
  pChain->fini();
  ScopedLock lock(*this);
  m_ChainStore.push_back(pChain);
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
  ScopedLock lock(*this);
  return static_cast<int>(m_ChainStore.size());
}
