// File: BuiltChains.h
// The chains the handler pool built from the flows of one deployment snapshot,
// kept with the snapshot (as its WSDDSnapshotCache) so that the next request
// of that flow takes a whole chain instead of building one.
//
// FlowChains holds the idle built chains of one flow: each thread files the
// chain it gives back in a place of its own and takes it from there again;
// a thread whose place is empty takes another thread's idle chain before the
// pool builds a new one, so a flow has about as many chains as requests ever
// ran it at once. SnapshotChains finds a flow's FlowChains by its handler list
// (the lists of a published snapshot never change). Neither takes a lock on
// the request path; only making and destroying a SnapshotChains (once per
// snapshot) takes the registry's lock.
#ifndef TESK_HANDLERS_BUILTCHAINS_H
#define TESK_HANDLERS_BUILTCHAINS_H

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "handlers/HandlerChain.h"
#include "handlers/PoolMarks.h"
#include "handlers/ThreadSlots.h"
#include "wsdd/WSDDDefines.h"
#include "wsdd/WSDDDeployment.h"

class HandlerPool;

class FlowChains {
 public:
  explicit FlowChains(const WSDDHandlerList* pList) : m_pList(pList) {}
  // Deletes the places; the chains must have been taken out.
  ~FlowChains();
  FlowChains(const FlowChains&) = delete;
  FlowChains& operator=(const FlowChains&) = delete;

  const WSDDHandlerList* list() const { return m_pList; }
  // An idle chain, this thread's first: the chain, or null.
  HandlerChain* take();
  // Keeps the idle chain: true, or false when every place is taken (the
  // caller keeps it).
  bool give(HandlerChain* pChain);
  // Takes every idle chain, handing each to f.
  template <class F>
  void drain(F f) {
    tesk::PerThreadSlots<HandlerChain>* pSlots = m_pSlots.load(std::memory_order_acquire);
    if (pSlots == nullptr) return;
    pSlots->drain([&f](HandlerChain* pChain) {
      TESK_POOL_TAKEN(g_IdleChains, pChain);
      f(pChain);
    });
  }
  // The idle chains; exact only while no thread uses the flow.
  int idleCount() const;

 private:
  // The places, made on first use.
  tesk::PerThreadSlots<HandlerChain>& slots();

  const WSDDHandlerList* const m_pList;                                // not owned: the snapshot's list
  std::atomic<tesk::PerThreadSlots<HandlerChain>*> m_pSlots{nullptr};  // owned
};

class SnapshotChains : public WSDDSnapshotCache {
 public:
  // For the flows of the snapshot the calling thread sees, on behalf of the
  // handler pool that builds their chains.
  explicit SnapshotChains(HandlerPool* pOwner);
  // Its idle chains go back to the owner, which gives their instances back.
  ~SnapshotChains() override;

  // The flow of the list, or null when the list is none of the snapshot's.
  FlowChains* find(const WSDDHandlerList* pList);
  HandlerPool* owner() const { return m_pOwner.load(std::memory_order_acquire); }

  // Calls f with every flow of every SnapshotChains of the owner, under the
  // registry's lock.
  static void forEachFlow(const HandlerPool* pOwner, const std::function<void(FlowChains&)>& f);
  // Forgets the owner in every SnapshotChains of it: the owner is going away.
  static void orphanAll(const HandlerPool* pOwner);

 private:
  struct Registry;
  static Registry& registry();

  std::atomic<HandlerPool*> m_pOwner;                // not owned; null once it has gone
  std::vector<std::unique_ptr<FlowChains>> m_Flows;  // by list address
  SnapshotChains* m_pPrev = nullptr;                 // the registry's list (under its lock)
  SnapshotChains* m_pNext = nullptr;
};

#endif
