// File: HandlerPool.h
// The engine's single entry to handler and web service instances. Builds a
// ready HandlerChain from a flow's deployed handlers with instances from the
// scope pools, hands out and takes back a request's web service, and keeps
// used chain objects for reuse (the store: taken from the front, returned at
// the back, deleted only with the pool).
//
// The chains of the deployment's flows (the six getters) are built once per
// deployment snapshot and kept with it (BuiltChains.h): a request takes a
// whole chain, with the request-scope instances it keeps, and only the
// application- and session-scope instances come from their pools each time.
// Nothing here takes a lock on the way of a request: the store and the kept
// chains are lock-free, and so are the scope pools, except to wait for an
// application-scope instance that another request holds and to make a new
// instance (the loader's lock). A chain still goes to one request at a time,
// and so does every instance in it.
//
// Scopes: HANDLER_SCOPE_APPLICATION, HANDLER_SCOPE_SESSION and
// HANDLER_SCOPE_REQUEST pick the application-, session- and request-scope
// pool. Lock order: this pool (whose own lock guards nothing any more), then
// a scope pool, then the loader.
#ifndef TESK_HANDLERS_HANDLER_POOL_H
#define TESK_HANDLERS_HANDLER_POOL_H

#include "BasicHandler.h"
#include "SOAPTransport.h"
#include "handlers/HandlerChain.h"
#include "handlers/IdleQueue.h"
#include "handlers/SharedObject.h"
#include "wsdd/WSDDDefines.h"

class FlowChains;
class WSDDHandler;
class WSDDService;

class HandlerPool : public SharedObject {
 public:
  HandlerPool();
  // Gives back what the kept chains hold (unless the request-scope pool has
  // taken it back already) and deletes every chain of the store.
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
  // g_pWSDDDeployment as the calling thread sees it, and hand out the chain
  // built for that snapshot's flow when there is an idle one. The chain and
  // the handlers' parameter maps belong to that deployment snapshot: a request
  // keeps it pinned while its chains are out.
  int getGlobalRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey);
  int getGlobalResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey);
  int getTransportRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                          TESK_PROTOCOL_TYPE eProtocol);
  int getTransportResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey,
                                           TESK_PROTOCOL_TYPE eProtocol);
  int getRequestFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey, const WSDDService* pService);
  int getResponseFlowHandlerChain(HandlerChain** ppChain, const char* pcSessionKey, const WSDDService* pService);

  // Builds a chain of the list's handlers, in list order: 0 with the chain in
  // *ppChain, or the failure (then *ppChain is null, "Handler failure" is
  // traced and every handler taken so far is back in its pool, session-scope
  // ones under the request's session key). An exception leaving it gets the
  // same cleanup.
  // Instances written in C are not placed in the chain and go back to their
  // pool at once. The chain is not kept for the list.
  int getHandlerChain(const char* pcSessionKey, HandlerChain** ppChain, const WSDDHandlerList* pList);
  // Gives every handler of the chain back to its pool, first item first, and
  // files the emptied chain in the store; a chain built for a flow keeps its
  // request-scope instances and waits for the flow's next request instead.
  // A null chain does nothing.
  void poolHandlerChain(HandlerChain* pChain, const char* pcSessionKey);

  // The service's instance, initialised for this request, in *ppOut: 0; a
  // getHandler failure; or the init result (then the instance is back in its
  // pool and *ppOut is null).
  int getWebService(BasicHandler** ppOut, const char* pcSessionKey, const WSDDHandler* pService);
  // Gives the service's instance back: 0.
  int poolWebService(const char* pcSessionKey, BasicHandler* pHandler, const WSDDHandler* pService);

  // The number of idle chains: those in the store and those kept for flows.
  int getStoredChainCount();

  // The instances the kept chains hold go back to their pool and the chains
  // to the store; for shutdown, before the request-scope pool goes.
  void releaseBuiltChains();
  // Takes a kept chain apart: its instances back to their pool, the chain to
  // the store.
  void dismantleChain(HandlerChain* pChain);

 private:
  // The chain of a flow's list: a kept one, a new one kept for the flow, or
  // (for a list of no snapshot) one of getHandlerChain.
  int getFlowChain(HandlerChain** ppChain, const char* pcSessionKey, const WSDDHandlerList* pList);
  // The kept chains of the list in the snapshot the calling thread sees, or
  // null.
  FlowChains* flowOf(const WSDDHandlerList* pList);
  // Builds a chain of the list; with a flow, the chain is made to be kept.
  int buildChain(const char* pcSessionKey, HandlerChain** ppChain, const WSDDHandlerList* pList, FlowChains* pFlow);
  // Hands a kept chain out: takes the instances of its other scopes.
  int handOut(HandlerChain* pChain, const char* pcSessionKey, HandlerChain** ppChain);
  // Gives the items back under the key, first item first (those the chain
  // keeps too unless bKeep), and clears their parameters.
  void poolItems(HandlerChain& rChain, const char* pcSessionKey, bool bKeep);
  // An empty chain from the store, or a new one.
  HandlerChain* takeChain();
  // Empties a chain and files it in the store.
  void storeChain(HandlerChain* pChain);

  tesk::IdleQueue<HandlerChain> m_ChainStore;  // idle chains (owned)
};

extern HandlerPool* g_pHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
