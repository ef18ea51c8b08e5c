// File: ThreadSlots.h
// Per-thread places for idle objects, so that a thread that gives an object
// back and takes one again touches no memory that other threads write.
//
// Every thread that asks gets a slot number of its own for as long as it
// lives (threadSlot); the number is given to another thread only after its
// thread has ended. PerThreadSlots keeps one object per slot number in a cache
// line of its own: take() and offer() touch the calling thread's line only,
// steal() and drain() look at every line. Threads beyond kThreadSlots live at
// once get no number and always fall through to the caller's shared store.
#ifndef TESK_HANDLERS_THREADSLOTS_H
#define TESK_HANDLERS_THREADSLOTS_H

#include <atomic>
#include <cstddef>

namespace tesk {

constexpr int kThreadSlots = 64;
constexpr std::size_t kCacheLine = 64;

// The calling thread's slot number, 0 to kThreadSlots - 1, or -1 when every
// number is held by a live thread. The first call on a thread takes a lock
// once; later calls take none.
int threadSlot();

template <class T>
class PerThreadSlots {
 public:
  PerThreadSlots() = default;
  PerThreadSlots(const PerThreadSlots&) = delete;
  PerThreadSlots& operator=(const PerThreadSlots&) = delete;

  // The object of the calling thread's slot, or null.
  T* take() {
    const int i = threadSlot();
    if (i < 0 || m_Slots[i].p.load(std::memory_order_relaxed) == nullptr) return nullptr;
    return m_Slots[i].p.exchange(nullptr, std::memory_order_acquire);
  }
  // Files the object in the calling thread's slot: true, or false when the
  // slot is taken (or the thread has none) and the caller keeps it.
  bool offer(T* p) {
    const int i = threadSlot();
    if (i < 0) return false;
    T* pExpected = nullptr;
    return m_Slots[i].p.compare_exchange_strong(pExpected, p, std::memory_order_release, std::memory_order_relaxed);
  }
  // Files the object in any empty slot: true, or false when all are taken.
  bool offerAnywhere(T* p) {
    for (Slot& rSlot : m_Slots) {
      T* pExpected = nullptr;
      if (rSlot.p.load(std::memory_order_relaxed) == nullptr &&
          rSlot.p.compare_exchange_strong(pExpected, p, std::memory_order_release, std::memory_order_relaxed))
        return true;
    }
    return false;
  }
  // The object of any slot, or null when all are empty.
  T* steal() {
    for (Slot& rSlot : m_Slots) {
      if (rSlot.p.load(std::memory_order_relaxed) == nullptr) continue;
      if (T* p = rSlot.p.exchange(nullptr, std::memory_order_acquire)) return p;
    }
    return nullptr;
  }
  // Empties every slot, handing each object to f.
  template <class F>
  void drain(F f) {
    for (Slot& rSlot : m_Slots) {
      if (T* p = rSlot.p.exchange(nullptr, std::memory_order_acquire)) f(p);
    }
  }
  // The number of objects held; exact only while no thread uses the slots.
  int count() const {
    int n = 0;
    for (const Slot& rSlot : m_Slots) n += rSlot.p.load(std::memory_order_acquire) != nullptr ? 1 : 0;
    return n;
  }

 private:
  struct alignas(kCacheLine) Slot {
    std::atomic<T*> p{nullptr};
  };
  Slot m_Slots[kThreadSlots];
};

}  // namespace tesk

#endif
