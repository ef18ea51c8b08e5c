// File: HandlerChain.h
// An ordered list of handler instances for one flow (request or response) at
// one level (transport, global, service), built by the handler pool from the
// deployment and run by the engine.
//
// invoke() runs the items first to last. After a failure, onFault() walks back
// from the failing item to, but not including, the first item.
// The chain never owns what it lists: each item keeps its scope and library id
// so that HandlerPool::poolHandlerChain can give every handler back to the
// right scope pool. Chains hold object handlers only.
//
// A chain that the handler pool built for a flow of a deployment snapshot is
// kept between requests with its plan (one link per handler of the flow):
// the request-scope instances stay with it, the others are taken from their
// pools each time the chain is handed out.
#ifndef TESK_HANDLERS_HANDLERCHAIN_H
#define TESK_HANDLERS_HANDLERCHAIN_H

#include <cstddef>
#include <vector>

#include "BasicHandler.h"
#include "HandlerBase.h"

class FlowChains;

class HandlerChain : public HandlerBase {
 public:
  struct ChainItem {
    BasicHandler* handler;                    // not owned: out of its scope pool while listed here
    int scope;                                // HANDLER_SCOPE
    int libId;                                // the deployment's library id
    ConfiguredHandler* configured = nullptr;  // the handler's object when it takes parameters
    bool kept = false;                        // kept by the chain between requests, not given back
  };

  HandlerChain();
  ~HandlerChain() override;
  HandlerChain(const HandlerChain&) = delete;
  HandlerChain& operator=(const HandlerChain&) = delete;

  // Runs every handler with the message context: 0, or -1 after the first
  // failure (which is traced and followed by the fault pass).
  int invoke(void* pMsg) override;
  // The fault pass, backwards from the current position; the first item is
  // never called.
  int onFault(void* pMsg) override;
  // Both remove all items (the instances are not touched); 0.
  int init() override;
  int fini() override;
  // 2: a chain never stands in another chain.
  int getType() override;

  // Appends an item; 0.
  int addHandler(BasicHandler* pHandler, int iScope, int iLibId);

  // The items, first to last.
  const std::vector<ChainItem>& getItems() const { return m_HandlerList; }

 private:
  friend class HandlerPool;

  // One handler of a built chain's flow.
  struct Link {
    BasicHandler* kept;              // request scope: the instance the chain keeps; else null
    int scope;                       // HANDLER_SCOPE
    int libId;                       // the deployment's library id
    const WSDDParameterMap* params;  // not owned: the snapshot's parameters of the handler, or null
    ConfiguredHandler* configured;   // the kept instance's object when it takes parameters, or null
  };

  std::vector<ChainItem> m_HandlerList;
  std::size_t m_iCurrent;         // position of invoke and onFault
  std::vector<Link> m_Links;      // a built chain's plan; empty otherwise
  FlowChains* m_pFlow = nullptr;  // not owned: the flow a built chain belongs to, or null
};

#endif
