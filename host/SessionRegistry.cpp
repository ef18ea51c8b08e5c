// File: SessionRegistry.cpp
#include "SessionRegistry.h"

#include <algorithm>
#include <functional>

namespace teskhost {

// Follows session keys from last use to their end in the engine. touchAt and reapIdle both take
// keys off a shard under its lock, then pass them to the hook through endAll once the lock is
// free. The reaper thread repeats reapIdle until stopReaper, which the destructor calls, joins it.
// The limit is split rounding up: 100 sessions over 16 shards gives 7 each, so up to 112 in all.
SessionRegistry::SessionRegistry(EndSessionHook hook, std::chrono::milliseconds idleTimeout, std::size_t maxSessions)
    : m_pHook(hook),
      m_Idle(idleTimeout),
      m_iMaxPerShard(std::max<std::size_t>(1, (maxSessions + kShards - 1) / kShards)) {}

SessionRegistry::~SessionRegistry() { stopReaper(); }

SessionRegistry::Shard& SessionRegistry::shardOf(const std::string& key) {
  return m_Shards[std::hash<std::string>()(key) % kShards];
}

void SessionRegistry::touchAt(const std::string& key, Clock::time_point when) {
  if (m_pHook == nullptr || key.empty()) return;
  std::vector<std::string> evicted;
  {
    Shard& shard = shardOf(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.index.find(key);
    if (it != shard.index.end()) {
      it->second->lastUsed = when;
      // splice relinks the node without copying it, so the iterator kept in the index stays valid.
      shard.lru.splice(shard.lru.begin(), shard.lru, it->second);
    } else {
      shard.lru.push_front({key, when});
      shard.index.emplace(key, shard.lru.begin());
      while (shard.lru.size() > m_iMaxPerShard) {
        evicted.push_back(std::move(shard.lru.back().key));
        // The index has its own copy of the key, so the string just moved into evicted still finds
        // it.
        shard.index.erase(evicted.back());
        shard.lru.pop_back();
      }
    }
  }
  endAll(evicted);  // outside the lock: the engine takes locks of its own
}

std::size_t SessionRegistry::reapIdle(Clock::time_point now) {
  if (m_pHook == nullptr) return 0;
  std::size_t ended = 0;
  for (Shard& shard : m_Shards) {
    std::vector<std::string> idle;
    {
      std::lock_guard<std::mutex> lock(shard.mutex);
      // The list is ordered by use, so the scan stops at the first entry within the timeout; one
      // idle for exactly the timeout stays.
      while (!shard.lru.empty() && now - shard.lru.back().lastUsed > m_Idle) {
        idle.push_back(std::move(shard.lru.back().key));
        shard.index.erase(idle.back());
        shard.lru.pop_back();
      }
    }
    endAll(idle);
    ended += idle.size();
  }
  return ended;
}

std::size_t SessionRegistry::size() {
  std::size_t n = 0;
  for (Shard& shard : m_Shards) {
    std::lock_guard<std::mutex> lock(shard.mutex);
    n += shard.lru.size();
  }
  return n;
}

void SessionRegistry::endAll(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) m_pHook(key.c_str());
}

void SessionRegistry::startReaper() {
  if (m_pHook == nullptr || m_Reaper.joinable()) return;
  // A few passes per timeout, so a session ends at most a quarter late.
  auto tick = std::clamp<std::chrono::milliseconds>(m_Idle / 4, std::chrono::milliseconds(100),
                                                    std::chrono::milliseconds(30000));
  m_Reaper = std::thread([this, tick] {
    std::unique_lock<std::mutex> lock(m_ReaperMutex);
    while (!m_bStop) {
      m_ReaperWake.wait_for(lock, tick, [this] { return m_bStop; });
      if (m_bStop) break;
      // Released during the pass so that stopReaper can set the flag meanwhile; its join still
      // waits for the pass to end.
      lock.unlock();
      reapIdle(Clock::now());
      lock.lock();
    }
  });
}

void SessionRegistry::stopReaper() {
  {
    std::lock_guard<std::mutex> lock(m_ReaperMutex);
    // Set under the mutex, or the wake could fall between the reaper's test of the flag and its
    // wait and be lost.
    m_bStop = true;
  }
  m_ReaperWake.notify_all();
  if (m_Reaper.joinable()) m_Reaper.join();
}

}  // namespace teskhost
