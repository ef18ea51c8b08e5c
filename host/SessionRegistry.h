// File: SessionRegistry.h
// The session keys tesk-server has handed to the engine, with the time each was
// last used, so that sessions idle for longer than the session timeout can be
// ended in the engine (its session-scope service and handler instances go back
// to their libraries).
//
// The engine end is a hook: the engine's tesk_end_session (TeskSession.h),
// looked up in the engine library at start-up. While the engine exports none,
// the registry stays off and costs nothing per request.
//
// Keys are spread over shards, each with its own lock and its own
// least-recently-used list, so that requests on many threads rarely meet. A
// shard holding more than its share of the session limit ends its least
// recently used session early, which keeps memory bounded when clients that
// keep no cookies get a new session on every request.
#ifndef TESK_HOST_SESSIONREGISTRY_H
#define TESK_HOST_SESSIONREGISTRY_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace teskhost {

using EndSessionHook = void (*)(const char* pcSessionKey);

class SessionRegistry {
 public:
  using Clock = std::chrono::steady_clock;

  // hook null: the registry is off. maxSessions at least 1.
  SessionRegistry(EndSessionHook hook, std::chrono::milliseconds idleTimeout, std::size_t maxSessions);
  ~SessionRegistry();
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;

  bool enabled() const { return m_pHook != nullptr; }
  // Records that a request used the key now.
  void touch(const std::string& key) { touchAt(key, Clock::now()); }
  void touchAt(const std::string& key, Clock::time_point when);
  // Ends every session last used before now - idle timeout; the number ended.
  std::size_t reapIdle(Clock::time_point now);
  std::size_t size();

  // The thread that reaps idle sessions a few times per timeout.
  void startReaper();
  void stopReaper();

 private:
  struct Entry {
    std::string key;
    Clock::time_point lastUsed;
  };
  struct Shard {
    std::mutex mutex;
    std::list<Entry> lru;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
  };
  static constexpr std::size_t kShards = 16;

  Shard& shardOf(const std::string& key);
  void endAll(const std::vector<std::string>& keys);

  EndSessionHook m_pHook;
  std::chrono::milliseconds m_Idle;
  std::size_t m_iMaxPerShard;
  Shard m_Shards[kShards];

  std::mutex m_ReaperMutex;
  std::condition_variable m_ReaperWake;
  bool m_bStop = false;
  std::thread m_Reaper;
};

}  // namespace teskhost

#endif
