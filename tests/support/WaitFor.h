// File: WaitFor.h
// Waiting for what another thread or process does when it gives no signal of
// its own (a port that starts to accept, a line in a log, a gauge that moves):
// the condition is asked again, every half millisecond at first and then less
// often, until it holds or the time is up.
#ifndef TESK_TESTS_WAITFOR_H
#define TESK_TESTS_WAITFOR_H

#include <algorithm>
#include <chrono>
#include <thread>

namespace tesk_test {

// True as soon as cond() is; false when it is still false at the deadline
// (asked once more then).
template <class Cond>
bool waitFor(Cond cond, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  Clock::duration pause = std::chrono::microseconds(500);
  for (;;) {
    if (cond()) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace tesk_test

#endif
