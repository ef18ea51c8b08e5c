// File: ScopeExit.h
// A guard that runs a callable when it leaves scope, unless it was cancelled.
// Used for rollbacks that must also run when an exception passes:
//
//   ScopeExit rollback([&] { giveBack(items); });
//   ...                     // may throw or return early
//   rollback.cancel();      // success: keep what was built
#ifndef TESK_COMMON_SCOPEEXIT_H
#define TESK_COMMON_SCOPEEXIT_H

#include <utility>

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : m_f(std::move(f)) {}
  ~ScopeExit() {
    if (m_bArmed) m_f();
  }
  void cancel() { m_bArmed = false; }

  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ScopeExit(ScopeExit&&) = delete;
  ScopeExit& operator=(ScopeExit&&) = delete;

 private:
  F m_f;
  bool m_bArmed = true;
};

#endif
