// File: HandlerPool.h
// The engine's single entry to handler and web service instances. Builds a
// ready HandlerChain from a flow's deployed handlers with instances from the
// scope pools, hands out and takes back a request's web service, and keeps
// used chain objects for reuse (the store: taken from the front, returned at
// the back, deleted only with the pool).
//
// Scopes: HANDLER_SCOPE_APPLICATION, HANDLER_SCOPE_SESSION and
// HANDLER_SCOPE_REQUEST pick the application-, session- and request-scope
// pool. Lock order: this pool, then a scope pool, then the loader.
#ifndef TESK_HANDLERS_HANDLER_POOL_H
#define TESK_HANDLERS_HANDLER_POOL_H

#include <deque>

#include "BasicHandler.h"
#include "SOAPTransport.h"
#include "handlers/HandlerChain.h"
#include "handlers/SharedObject.h"
#include "wsdd/WSDDDefines.h"

class WSDDHandler;
class WSDDService;

class HandlerPool : public SharedObject {
 public:
  HandlerPool();
  // Deletes every chain of the store.
  ~HandlerPool() override;

  // An instance of the scope's pool in *ppOut: 0, or -1 for an unknown scope.
  // Exceptions of the scope pools and the loader pass through (an
  // application-scope instance held too long by another request raises
  // SERVER_ENGINE_HANDLER_BEING_USED).
  int getHandler(BasicHandler** ppOut, const char* pcSessionKey, int iScope, int iLibId);
  // Gives an instance back to its scope's pool: 0 (an unknown scope does
  // nothing).
  int poolHandler(const char* pcSessionKey, BasicHandler* pHandler, int iScope, int iLibId);

  // The chain of one flow in *ppChain: 0 with null when the deployment defines
  // no such flow, 0 with a chain, or the failure of getHandlerChain. They read
  // g_pWSDDDeployment as the calling thread sees it. The handlers' parameter
  // maps belong to that deployment snapshot: a request keeps it pinned while
  // its chains are out.
  int getGlobalRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey);
  int getGlobalResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey);
  int getTransportRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                          TESK_PROTOCOL_TYPE eProtocol);
  int getTransportResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                           TESK_PROTOCOL_TYPE eProtocol);
  int getRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                 const WSDDService* pService);
  int getResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                  const WSDDService* pService);

  // Builds a chain of the list's handlers, in list order: 0 with the chain in
  // *ppChain, or the failure (then *ppChain is null, "Handler failure" is
  // traced and every handler taken so far is back in its pool, session-scope
  // ones under the spare key). An exception leaving it gets the same cleanup.
  // Instances written in C are not placed in the chain and go back to their
  // pool at once.
  int getHandlerChain(const char* pcSessionKey, HandlerChain** ppChain, const WSDDHandlerList* pList);
  // Gives every handler of the chain back to its pool, first item first, and
  // files the emptied chain in the store. A null chain does nothing.
  void poolHandlerChain(HandlerChain* pChain, const char* pcSessionKey);

  // The service's instance, initialised for this request, in *ppOut: 0; a
  // getHandler failure; or the init result (then the instance is back in its
  // pool and *ppOut is null).
  int getWebService(BasicHandler** ppOut, const char* pcSessionKey, const WSDDHandler* pService);
  // Gives the service's instance back: 0.
  int poolWebService(const char* pcSessionKey, BasicHandler* pHandler, const WSDDHandler* pService);

  // The number of idle chains in the store.
  int getStoredChainCount();

 private:
  // getHandler for the chain builder, which holds this pool's lock: an
  // application-scope instance that another request holds is waited for with
  // the lock let go.
  int getHandlerForChain(BasicHandler** ppOut, const char* pcSessionKey, int iScope, int iLibId);
  // Gives every item back under the key, first item first.
  void poolItems(const HandlerChain& rChain, const char* pcSessionKey);

  std::deque<HandlerChain*> m_ChainStore;  // idle chains (owned)
};

extern HandlerPool* g_pHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
