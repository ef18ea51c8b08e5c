// File: ThreadSlots.cpp
#include "handlers/ThreadSlots.h"

#include <bitset>
#include <mutex>

namespace tesk {

namespace {

// A function-local static is built on first use, by one thread only, so no thread depends on the
// initialization order of globals.
std::mutex& numbersLock() {
  static std::mutex s_Lock;
  return s_Lock;
}

// The numbers held by live threads.
std::bitset<kThreadSlots>& numbersInUse() {
  static std::bitset<kThreadSlots> s_InUse;
  return s_InUse;
}

// A thread's number; given back when the thread ends.
struct ThreadNumber {
  // Differs from the -1 of assign(), so a thread that found every number held keeps -1 and does
  // not search again, even if a number is freed later.
  static constexpr int kUnassigned = -2;
  int iNumber = kUnassigned;
  ~ThreadNumber() {
    if (iNumber < 0) return;
    std::lock_guard<std::mutex> lock(numbersLock());
    numbersInUse().reset(static_cast<std::size_t>(iNumber));
  }
};

thread_local ThreadNumber t_Number;

int assign() {
  std::lock_guard<std::mutex> lock(numbersLock());
  std::bitset<kThreadSlots>& rInUse = numbersInUse();
  // The lowest free number wins: with 0 and 2 held, the next thread gets 1.
  for (int i = 0; i < kThreadSlots; ++i) {
    if (!rInUse.test(static_cast<std::size_t>(i))) {
      rInUse.set(static_cast<std::size_t>(i));
      return i;
    }
  }
  return -1;
}

}  // namespace

int threadSlot() {
  ThreadNumber& rNumber = t_Number;
  if (rNumber.iNumber == ThreadNumber::kUnassigned) rNumber.iNumber = assign();
  return rNumber.iNumber;
}

}  // namespace tesk
