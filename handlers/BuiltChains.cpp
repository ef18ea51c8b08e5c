// File: BuiltChains.cpp
#include "handlers/BuiltChains.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

#include "handlers/HandlerPool.h"
#include "handlers/PoolMarks.h"
#include "wsdd/WSDDService.h"

// The pointer is still null if slots() was never called on this flow, and deleting null does
// nothing.
FlowChains::~FlowChains() { delete m_pSlots.load(std::memory_order_acquire); }

// Makes the slots on first use without a lock. Threads that race here may each build a set, but
// the compare-exchange publishes only one. On failure it loads the winner's pointer into pSlots,
// which is why the last line can return it.
tesk::PerThreadSlots<HandlerChain>& FlowChains::slots() {
  tesk::PerThreadSlots<HandlerChain>* pSlots = m_pSlots.load(std::memory_order_acquire);
  if (pSlots != nullptr) return *pSlots;
  auto* pMade = new tesk::PerThreadSlots<HandlerChain>();
  if (m_pSlots.compare_exchange_strong(pSlots, pMade, std::memory_order_acq_rel, std::memory_order_acquire))
    return *pMade;
  delete pMade;  // another thread made them first
  return *pSlots;
}

// Null when neither take() nor steal() yields a chain.
HandlerChain* FlowChains::take() {
  tesk::PerThreadSlots<HandlerChain>& rSlots = slots();
  HandlerChain* pChain = rSlots.take();
  if (pChain == nullptr) pChain = rSlots.steal();
  if (pChain != nullptr) TESK_POOL_TAKEN(g_IdleChains, pChain);
  return pChain;
}

bool FlowChains::give(HandlerChain* pChain) {
  tesk::PerThreadSlots<HandlerChain>& rSlots = slots();
  // The mark comes before the offer because another thread may take the chain as soon as it is in
  // a slot. A refused offer therefore has to undo the mark.
  TESK_POOL_FILING(g_IdleChains, pChain);
  if (rSlots.offer(pChain) || rSlots.offerAnywhere(pChain)) return true;
  TESK_POOL_DROPPED(g_IdleChains, pChain);  // the caller keeps it
  return false;
}

// Reads the pointer directly instead of calling slots(), so that counting never allocates; no
// slots yet counts as 0.
int FlowChains::idleCount() const {
  const tesk::PerThreadSlots<HandlerChain>* pSlots = m_pSlots.load(std::memory_order_acquire);
  return pSlots != nullptr ? pSlots->count() : 0;
}

// Every SnapshotChains alive, so that the handler pool can reach the chains
// it keeps when it or the request-scope pool goes away.
struct SnapshotChains::Registry {
  std::mutex lock;
  SnapshotChains* pFirst = nullptr;  // under lock
};

SnapshotChains::Registry& SnapshotChains::registry() {
  static Registry s_Registry;
  return s_Registry;
}

namespace {

// The handler lists of the snapshot this thread sees, each once, by address.
std::vector<const WSDDHandlerList*> listsOfView() {
  std::vector<const WSDDHandlerList*> lists;
  const WSDDDeployment* pDeployment = g_pWSDDDeployment;
  auto add = [&](const WSDDHandlerList* pList) {
    if (pList != nullptr) lists.push_back(pList);
  };
  add(pDeployment->getGlobalRequestFlowHandlers());
  add(pDeployment->getGlobalResponseFlowHandlers());
  for (int iProtocol = TESK_PROTOCOL_UNKNOWN; iProtocol <= TESK_PROTOCOL_SMTP; ++iProtocol) {
    add(pDeployment->getTransportRequestFlowHandlers(static_cast<TESK_PROTOCOL_TYPE>(iProtocol)));
    add(pDeployment->getTransportResponseFlowHandlers(static_cast<TESK_PROTOCOL_TYPE>(iProtocol)));
  }
  if (const WSDDServiceMap* pServices = pDeployment->getWSDDServiceMap()) {
    for (const auto& rEntry : *pServices) {
      add(rEntry.second->getRequestFlowHandlers());
      add(rEntry.second->getResponseFlowHandlers());
    }
  }
  // Sorting brings duplicates together for unique: A, B, A becomes A, A, B and then A, B.
  // std::less gives a total order even for pointers into unrelated objects, which plain < does not
  // promise.
  std::sort(lists.begin(), lists.end(), std::less<const WSDDHandlerList*>());
  lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
  return lists;
}

}  // namespace

SnapshotChains::SnapshotChains(HandlerPool* pOwner) : m_pOwner(pOwner) {
  // The flows keep the sorted order of listsOfView, which the binary search in find() relies on.
  // They are complete before the object is linked, so forEachFlow never meets a half-built one.
  for (const WSDDHandlerList* pList : listsOfView()) m_Flows.push_back(std::make_unique<FlowChains>(pList));
  Registry& rRegistry = registry();
  std::lock_guard<std::mutex> lock(rRegistry.lock);
  m_pNext = rRegistry.pFirst;
  if (m_pNext != nullptr) m_pNext->m_pPrev = this;
  rRegistry.pFirst = this;
}

SnapshotChains::~SnapshotChains() {
  HandlerPool* pOwner;
  {
    Registry& rRegistry = registry();
    std::lock_guard<std::mutex> lock(rRegistry.lock);
    if (m_pPrev != nullptr) {
      m_pPrev->m_pNext = m_pNext;
    } else {
      rRegistry.pFirst = m_pNext;
    }
    if (m_pNext != nullptr) m_pNext->m_pPrev = m_pPrev;
    // Read under the lock that orphanAll holds, so an orphaning already done shows up as null. The
    // object is unlinked by now, and forEachFlow can't reach its flows while they are drained.
    pOwner = owner();
  }
  // No request holds a chain of a snapshot that is being destroyed.
  for (std::unique_ptr<FlowChains>& pFlow : m_Flows) {
    pFlow->drain([pOwner](HandlerChain* pChain) {
      if (pOwner != nullptr) {
        pOwner->dismantleChain(pChain);
      } else {
        delete pChain;  // its instances went back when the owner went
      }
    });
  }
}

// lower_bound stops at the first list not below pList, so the match must still be confirmed: with
// lists at 0x10 and 0x30, a search for 0x20 lands on 0x30 and gives null. The flow returned stays
// owned by m_Flows.
FlowChains* SnapshotChains::find(const WSDDHandlerList* pList) {
  auto it = std::lower_bound(m_Flows.begin(), m_Flows.end(), pList,
                             [](const std::unique_ptr<FlowChains>& pFlow, const WSDDHandlerList* p) {
                               return std::less<const WSDDHandlerList*>()(pFlow->list(), p);
                             });
  return it != m_Flows.end() && (*it)->list() == pList ? it->get() : nullptr;
}

// f runs with the registry locked. It must not create or destroy a SnapshotChains or call
// orphanAll, since std::mutex is not recursive.
void SnapshotChains::forEachFlow(const HandlerPool* pOwner, const std::function<void(FlowChains&)>& f) {
  Registry& rRegistry = registry();
  std::lock_guard<std::mutex> lock(rRegistry.lock);
  for (SnapshotChains* p = rRegistry.pFirst; p != nullptr; p = p->m_pNext) {
    if (p->owner() != pOwner) continue;
    for (std::unique_ptr<FlowChains>& pFlow : p->m_Flows) f(*pFlow);
  }
}

// Leaves the chains in their flows; the destructor later deletes them without the pool. From here
// on forEachFlow skips these snapshots for pOwner, so any pass over its chains has to come first.
void SnapshotChains::orphanAll(const HandlerPool* pOwner) {
  Registry& rRegistry = registry();
  std::lock_guard<std::mutex> lock(rRegistry.lock);
  for (SnapshotChains* p = rRegistry.pFirst; p != nullptr; p = p->m_pNext) {
    if (p->owner() == pOwner) p->m_pOwner.store(nullptr, std::memory_order_release);
  }
}
