// File: IdleQueue.h
// A first-in, first-out store of idle objects that any thread may take from
// and give back to without a lock.
//
// The first kCapacity objects live in a ring of cells, each stamped with a
// sequence number that tells whether it holds an object for the next taker or
// room for the next giver (a bounded multi-producer, multi-consumer queue):
// push and pop each claim a cell with one compare-and-swap on their own index.
// Objects beyond kCapacity, when that many are idle at once, go to an overflow
// list under a lock, prepared and released outside it; while the overflow
// holds anything, new objects join it too, so the order stays first in, first
// out. A taker may miss an object whose giver is still between claiming its
// cell and filling it: the object is then taken by the next taker instead.
#ifndef TESK_HANDLERS_IDLEQUEUE_H
#define TESK_HANDLERS_IDLEQUEUE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

#include "handlers/ThreadSlots.h"

namespace tesk {

template <class T, std::size_t kCapacity = 128>
class IdleQueue {
  static_assert((kCapacity & (kCapacity - 1)) == 0, "the ring's size is a power of two");

 public:
  IdleQueue() {
    for (std::size_t i = 0; i < kCapacity; ++i) m_Cells[i].seq.store(i, std::memory_order_relaxed);
  }
  IdleQueue(const IdleQueue&) = delete;
  IdleQueue& operator=(const IdleQueue&) = delete;

  // Files the object at the back.
  void push(T* p) {
    if (m_iOverflow.load(std::memory_order_acquire) == 0 && tryPush(p)) return;
    std::list<T*> one(1, p);  // the node is made outside the lock
    std::lock_guard<std::mutex> lock(m_OverflowLock);
    m_Overflow.splice(m_Overflow.end(), one);
    m_iOverflow.fetch_add(1, std::memory_order_release);
  }

  // The object at the front, or null when none is idle.
  T* pop() {
    if (T* p = tryPop()) return p;
    if (m_iOverflow.load(std::memory_order_acquire) == 0) return nullptr;
    std::list<T*> one;  // its node is freed outside the lock
    {
      std::lock_guard<std::mutex> lock(m_OverflowLock);
      if (m_Overflow.empty()) return tryPop();
      one.splice(one.end(), m_Overflow, m_Overflow.begin());
      m_iOverflow.fetch_sub(1, std::memory_order_release);
    }
    return one.front();
  }

  // Takes every object, front first, handing each to f.
  template <class F>
  void drain(F f) {
    while (T* p = pop()) f(p);
  }

  // The number of idle objects; exact only while no thread uses the queue.
  std::size_t size() const {
    const std::size_t iIn = m_iEnqueue.load(std::memory_order_acquire);
    const std::size_t iOut = m_iDequeue.load(std::memory_order_acquire);
    const std::size_t iRing = iIn > iOut ? iIn - iOut : 0;
    return iRing + static_cast<std::size_t>(m_iOverflow.load(std::memory_order_acquire));
  }

 private:
  struct Cell {
    std::atomic<std::size_t> seq;
    T* p = nullptr;
  };
  static constexpr std::size_t kMask = kCapacity - 1;

  bool tryPush(T* p) {
    std::size_t iPos = m_iEnqueue.load(std::memory_order_relaxed);
    Cell* pCell;
    for (;;) {
      pCell = &m_Cells[iPos & kMask];
      const std::size_t iSeq = pCell->seq.load(std::memory_order_acquire);
      const std::intptr_t iDiff = static_cast<std::intptr_t>(iSeq) - static_cast<std::intptr_t>(iPos);
      if (iDiff == 0) {
        if (m_iEnqueue.compare_exchange_weak(iPos, iPos + 1, std::memory_order_relaxed)) break;
      } else if (iDiff < 0) {
        return false;  // full
      } else {
        iPos = m_iEnqueue.load(std::memory_order_relaxed);
      }
    }
    pCell->p = p;
    pCell->seq.store(iPos + 1, std::memory_order_release);
    return true;
  }

  T* tryPop() {
    std::size_t iPos = m_iDequeue.load(std::memory_order_relaxed);
    Cell* pCell;
    for (;;) {
      pCell = &m_Cells[iPos & kMask];
      const std::size_t iSeq = pCell->seq.load(std::memory_order_acquire);
      const std::intptr_t iDiff = static_cast<std::intptr_t>(iSeq) - static_cast<std::intptr_t>(iPos + 1);
      if (iDiff == 0) {
        if (m_iDequeue.compare_exchange_weak(iPos, iPos + 1, std::memory_order_relaxed)) break;
      } else if (iDiff < 0) {
        return nullptr;  // empty
      } else {
        iPos = m_iDequeue.load(std::memory_order_relaxed);
      }
    }
    T* p = pCell->p;
    pCell->p = nullptr;
    pCell->seq.store(iPos + kMask + 1, std::memory_order_release);
    return p;
  }

  Cell m_Cells[kCapacity];
  alignas(kCacheLine) std::atomic<std::size_t> m_iEnqueue{0};
  alignas(kCacheLine) std::atomic<std::size_t> m_iDequeue{0};
  alignas(kCacheLine) std::atomic<long> m_iOverflow{0};  // objects in m_Overflow
  std::mutex m_OverflowLock;
  std::list<T*> m_Overflow;  // under m_OverflowLock
};

}  // namespace tesk

#endif
