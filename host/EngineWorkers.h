// File: EngineWorkers.h
// The engine's places of tesk-server: at most `threads` requests run in the
// engine at once, fed by a bounded queue. A request runs on the thread that
// read it when a place is free and nobody waits (enterInline/leaveInline);
// otherwise it becomes a job here and a worker thread runs it once a place
// is free, while its connection waits (reading and writing nothing) until the
// job hands its reply back. Workers and inline runs share the same places, so
// `threads` bounds the requests in the engine whichever thread runs them.
//
// A job is queued, then running, then finished. Its connection may take it
// back while it is still queued (the client went away, or it waited longer
// than the request timeout): tryCancel succeeds once, and then no worker ever
// touches it. A worker that finds a job queued for longer than the request
// timeout finishes it without running it.
//
// A new job wakes the worker that went idle last: it is the one most likely
// still on a processor with a warm cache, and under a steady load a few
// workers carry the requests instead of every worker waking in turn.
//
// Waking a sleeping thread costs tens of microseconds, more than a small
// request takes. So one worker at a time, having finished a job with nothing
// queued, watches the queue for a short while (yielding its processor to any
// thread that wants it) before it sleeps; a job queued meanwhile is taken at
// once and no sleeper is woken for it.
#ifndef TESK_HOST_ENGINEWORKERS_H
#define TESK_HOST_ENGINEWORKERS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace teskhost {

class EngineJob {
 public:
  using Clock = std::chrono::steady_clock;
  enum State : int { kQueued, kRunning, kFinished, kCancelled };

  virtual ~EngineJob() = default;

  // On a worker: the engine's work for the request.
  virtual void run() = 0;
  // On a worker, after run, or instead of it when the job waited longer than
  // the queue allows (bExpired): hands the result back to the connection.
  virtual void finish(bool bExpired) = 0;

  // Takes a queued job back; true once, and only while no worker has it.
  bool tryCancel() {
    int iExpected = kQueued;
    return m_State.compare_exchange_strong(iExpected, kCancelled, std::memory_order_acq_rel);
  }
  int state() const { return m_State.load(std::memory_order_acquire); }
  Clock::time_point queuedAt() const { return m_QueuedAt; }

 private:
  friend class EngineWorkers;
  std::atomic<int> m_State{kQueued};
  Clock::time_point m_QueuedAt;
};

class EngineWorkers {
 public:
  // threads at least 1; capacity: jobs that may wait beyond those running;
  // maxWait: the longest a job may wait before it is finished unrun.
  EngineWorkers(unsigned threads, std::size_t capacity, std::chrono::milliseconds maxWait);
  ~EngineWorkers();  // stops
  EngineWorkers(const EngineWorkers&) = delete;
  EngineWorkers& operator=(const EngineWorkers&) = delete;

  void start();
  // Queues a job; false when the queue is full or the workers are stopping
  // (the job is then untouched and still the caller's to answer).
  bool submit(std::shared_ptr<EngineJob> job);
  // Waits for the running jobs; the queued ones are left unrun (their
  // connections answer or close them). Idempotent.
  void stop();

  // A place for a request run by the calling thread itself: true when one is
  // free and no job waits for one (those go first); then leaveInline must
  // follow once the engine is done with it. False once stopping.
  bool enterInline();
  void leaveInline();

  std::size_t capacity() const { return m_iCapacity; }
  // Jobs waiting now (takes the queue's lock: for /metrics, not for requests).
  std::size_t queued();
  unsigned threads() const { return m_iThreads; }

 private:
  struct Idle {
    std::condition_variable wake;
    bool bWoken = false;  // guarded by m_Mutex
  };
  void work();
  bool takePlace();      // one of the places, if one is free
  void wakeOneLocked();  // an idle worker, for a job queued while no place was free
  // Watches for a queued job for up to kSpin when no other worker does.
  void spinForWork();
  static constexpr std::chrono::microseconds kSpin{200};

  const unsigned m_iThreads;
  const std::size_t m_iCapacity;
  const std::chrono::milliseconds m_MaxWait;
  std::mutex m_Mutex;
  std::deque<std::shared_ptr<EngineJob>> m_Queue;  // guarded by m_Mutex
  std::vector<Idle*> m_Idle;                       // waiting workers, the last idle last; guarded
  bool m_bStop = false;                            // guarded
  std::atomic<std::size_t> m_iQueued{0};           // m_Queue.size(), for spinning workers
  std::atomic<int> m_iSpinners{0};                 // workers in spinForWork
  std::atomic<unsigned> m_iRunning{0};             // requests in the engine (workers and inline)
  std::atomic<bool> m_bStopping{false};            // m_bStop, for enterInline
  std::vector<std::thread> m_Threads;
};

}  // namespace teskhost

#endif
