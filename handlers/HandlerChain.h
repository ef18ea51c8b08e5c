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
#ifndef TESK_HANDLERS_HANDLERCHAIN_H
#define TESK_HANDLERS_HANDLERCHAIN_H

#include <cstddef>
#include <vector>

#include "BasicHandler.h"
#include "HandlerBase.h"

class HandlerChain : public HandlerBase {
 public:
  struct ChainItem {
    BasicHandler* handler;  // not owned: out of its scope pool while listed here
    int scope;              // HANDLER_SCOPE
    int libId;              // the deployment's library id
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
  std::vector<ChainItem> m_HandlerList;
  std::size_t m_iCurrent;  // position of invoke and onFault
};

#endif
