// File: DebugAssert.h
// Checks of the engine's invariants, compiled in only when TESK_DEBUG_ASSERTS
// is 1 (the CMake option of the same name: on in Debug builds and with the
// sanitizers). A release build compiles every check, and the bookkeeping
// behind it, to nothing.
//
//   TESK_DEBUG_ASSERT(t_pHeld == this, "a lock let go by a thread that does not hold it");
//
// A failed check writes the condition, file:line and the message to standard
// error and aborts. Bookkeeping a check needs goes inside
// `#if TESK_DEBUG_ASSERTS`, so that release builds touch nothing more.
//
// DebugMarks remembers, for object addresses, whether each is marked: a pool
// marks what it holds idle and a serializer the buffers a transport holds, so
// that giving an object back twice, or taking one out that is not in, is
// seen. Marks are lock-free and use relaxed atomics only, so that they add no
// ordering between threads that the code itself does not have (a
// ThreadSanitizer run still sees what the pools' own ordering misses).
#ifndef TESK_COMMON_DEBUGASSERT_H
#define TESK_COMMON_DEBUGASSERT_H

#ifndef TESK_DEBUG_ASSERTS
#define TESK_DEBUG_ASSERTS 0
#endif

#if TESK_DEBUG_ASSERTS

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tesk {

// Reports the failed check and aborts.
[[noreturn]] void debugAssertFailed(const char* pcCondition, const char* pcWhat, const char* pcFile, int iLine);

// Which objects are marked, by address. An address is remembered for good
// once seen (only its mark changes), in a fixed table; addresses beyond its
// room are not tracked, and their checks pass.
class DebugMarks {
 public:
  constexpr DebugMarks() = default;
  DebugMarks(const DebugMarks&) = delete;
  DebugMarks& operator=(const DebugMarks&) = delete;

  // Marks p: whether it was unmarked (true also when p is not tracked).
  bool mark(const void* p) { return set(p, 1) != 1; }
  // Unmarks p: whether it was marked (true also when p is not tracked).
  bool unmark(const void* p) { return set(p, 0) != 0; }
  // Unmarks p whatever it was: it is being destroyed.
  void forget(const void* p) { set(p, 0); }

 private:
  static constexpr std::size_t kSlots = std::size_t(1) << 16;
  static constexpr std::size_t kProbes = 512;
  static constexpr int kUntracked = -1;

  struct Slot {
    std::atomic<std::uintptr_t> key{0};
    std::atomic<int> mark{0};
  };

  // Sets p's mark to iMark: the previous mark, or kUntracked.
  int set(const void* p, int iMark) {
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(p);
    if (key == 0) return kUntracked;
    std::size_t i = static_cast<std::size_t>((key >> 4) * 0x9E3779B97F4A7C15ull >> 40);
    for (std::size_t n = 0; n < kProbes; ++n, ++i) {
      Slot& rSlot = m_Slots[i & (kSlots - 1)];
      std::uintptr_t present = rSlot.key.load(std::memory_order_relaxed);
      // A failed claim leaves in present the address that took the slot.
      if (present == 0 && rSlot.key.compare_exchange_strong(present, key, std::memory_order_relaxed)) present = key;
      if (present == key) return rSlot.mark.exchange(iMark, std::memory_order_relaxed);
    }
    return kUntracked;
  }

  Slot m_Slots[kSlots];
};

}  // namespace tesk

#define TESK_DEBUG_ASSERT(cond, what) \
  ((cond) ? static_cast<void>(0) : ::tesk::debugAssertFailed(#cond, what, __FILE__, __LINE__))

#else

#define TESK_DEBUG_ASSERT(cond, what) static_cast<void>(0)

#endif

#endif
