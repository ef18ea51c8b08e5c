// File: EngineWorkers.cpp
#include "EngineWorkers.h"

#include <algorithm>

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
      m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                   [](const std::shared_ptr<EngineJob>& j) {
                                     return j->state() == EngineJob::kCancelled;
                                   }),
                    m_Queue.end());
      if (m_Queue.size() >= m_iCapacity) return false;
    }
    job->m_QueuedAt = EngineJob::Clock::now();
    m_Queue.push_back(std::move(job));
  }
  m_Wake.notify_one();
  return true;
}

void EngineWorkers::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStop = true;
    threads.swap(m_Threads);
  }
  m_Wake.notify_all();
  for (std::thread& t : threads) t.join();
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Queue.clear();
}

void EngineWorkers::work() {
  for (;;) {
    std::shared_ptr<EngineJob> job;
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Wake.wait(lock, [this] { return m_bStop || !m_Queue.empty(); });
      if (m_bStop) return;
      job = std::move(m_Queue.front());
      m_Queue.pop_front();
    }
    int iExpected = EngineJob::kQueued;
    if (!job->m_State.compare_exchange_strong(iExpected, EngineJob::kRunning, std::memory_order_acq_rel)) {
      continue;  // taken back by its connection
    }
    const bool bExpired = EngineJob::Clock::now() - job->m_QueuedAt > m_MaxWait;
    if (!bExpired) job->run();
    job->m_State.store(EngineJob::kFinished, std::memory_order_release);
    job->finish(bExpired);
  }
}

}  // namespace teskhost
