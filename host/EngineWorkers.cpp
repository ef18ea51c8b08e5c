// File: EngineWorkers.cpp
#include "EngineWorkers.h"

#include <algorithm>

#include <sched.h>

namespace teskhost {

EngineWorkers::EngineWorkers(unsigned threads, std::size_t capacity, std::chrono::milliseconds maxWait)
    : m_iThreads(threads > 0 ? threads : 1), m_iCapacity(capacity), m_MaxWait(maxWait) {}

EngineWorkers::~EngineWorkers() { stop(); }

void EngineWorkers::start() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_Threads.empty() || m_bStop) return;
  m_Threads.reserve(m_iThreads);
  for (unsigned i = 0; i < m_iThreads; ++i) m_Threads.emplace_back([this] { work(); });
}

bool EngineWorkers::submit(std::shared_ptr<EngineJob> job) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bStop) return false;
    if (m_Queue.size() >= m_iCapacity) {
      // Jobs their connections took back still hold places: drop them first.
      m_Queue.erase(
          std::remove_if(m_Queue.begin(), m_Queue.end(),
                         [](const std::shared_ptr<EngineJob>& j) { return j->state() == EngineJob::kCancelled; }),
          m_Queue.end());
      m_iQueued.store(m_Queue.size(), std::memory_order_relaxed);
      if (m_Queue.size() >= m_iCapacity) return false;
    }
    job->m_QueuedAt = EngineJob::Clock::now();
    m_Queue.push_back(std::move(job));
    m_iQueued.store(m_Queue.size(), std::memory_order_release);
    if (m_Idle.empty()) return true;  // every worker is busy: the first free one takes it
    // No place free: whoever leaves one wakes a worker (leaveInline, or a
    // worker that finishes and looks again).
    if (m_iRunning.load(std::memory_order_seq_cst) >= m_iThreads) return true;
    // A spinning worker takes the one job it sees; it takes the lock after it
    // stops spinning, so it finds the job either way.
    if (m_Queue.size() == 1 && m_iSpinners.load(std::memory_order_acquire) > 0) return true;
    // Told under the lock: once it is released the worker may see a stop and
    // end, and its wait with it.
    Idle* idle = m_Idle.back();
    m_Idle.pop_back();
    idle->bWoken = true;
    idle->wake.notify_one();
  }
  return true;
}

void EngineWorkers::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStop = true;
    m_bStopping.store(true, std::memory_order_relaxed);
    threads.swap(m_Threads);
    for (Idle* idle : m_Idle) {
      idle->bWoken = true;
      idle->wake.notify_one();
    }
    m_Idle.clear();
  }
  for (std::thread& t : threads) t.join();
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Queue.clear();
  m_iQueued.store(0, std::memory_order_relaxed);
}

bool EngineWorkers::takePlace() {
  unsigned running = m_iRunning.load(std::memory_order_relaxed);
  while (running < m_iThreads) {
    if (m_iRunning.compare_exchange_weak(running, running + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

bool EngineWorkers::enterInline() {
  if (m_bStopping.load(std::memory_order_relaxed)) return false;
  if (m_iQueued.load(std::memory_order_acquire) != 0) return false;
  return takePlace();
}

void EngineWorkers::leaveInline() {
  m_iRunning.fetch_sub(1, std::memory_order_seq_cst);
  if (m_iQueued.load(std::memory_order_seq_cst) == 0) return;
  std::lock_guard<std::mutex> lock(m_Mutex);
  wakeOneLocked();
}

void EngineWorkers::wakeOneLocked() {
  if (m_Idle.empty() || m_Queue.empty()) return;
  Idle* idle = m_Idle.back();
  m_Idle.pop_back();
  idle->bWoken = true;
  idle->wake.notify_one();
}

void EngineWorkers::spinForWork() {
  if (m_iSpinners.fetch_add(1, std::memory_order_acq_rel) == 0) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    // The clock is read once every few rounds: reading it is dearer than a
    // look at the queue.
    for (unsigned i = 1; m_iQueued.load(std::memory_order_acquire) == 0; ++i) {
      if (i % 16 == 0 && std::chrono::steady_clock::now() >= until) break;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#else
      ::sched_yield();
#endif
    }
  }
  m_iSpinners.fetch_sub(1, std::memory_order_acq_rel);
}

void EngineWorkers::work() {
  Idle self;
  for (;;) {
    std::shared_ptr<EngineJob> job;
    if (m_iQueued.load(std::memory_order_acquire) == 0) spinForWork();
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      // A job and a free place for it (a place another thread leaves wakes
      // a worker while jobs wait).
      while (!m_bStop && (m_Queue.empty() || !takePlace())) {
        self.bWoken = false;
        m_Idle.push_back(&self);
        self.wake.wait(lock, [&self] { return self.bWoken; });
        // Woken for a job another worker may have taken meanwhile: look again.
      }
      if (m_bStop) return;  // (no place taken)
      job = std::move(m_Queue.front());
      m_Queue.pop_front();
      m_iQueued.store(m_Queue.size(), std::memory_order_relaxed);
    }
    int iExpected = EngineJob::kQueued;
    if (!job->m_State.compare_exchange_strong(iExpected, EngineJob::kRunning, std::memory_order_acq_rel)) {
      m_iRunning.fetch_sub(1, std::memory_order_seq_cst);
      continue;  // taken back by its connection
    }
    const bool bExpired = EngineJob::Clock::now() - job->m_QueuedAt > m_MaxWait;
    if (!bExpired) job->run();
    m_iRunning.fetch_sub(1, std::memory_order_seq_cst);
    job->m_State.store(EngineJob::kFinished, std::memory_order_release);
    job->finish(bExpired);
  }
}

std::size_t EngineWorkers::queued() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Queue.size();
}

}  // namespace teskhost
