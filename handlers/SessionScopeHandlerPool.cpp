// File: SessionScopeHandlerPool.cpp
#include "handlers/SessionScopeHandlerPool.h"

#include <thread>
#include <vector>

#include "TeskSession.h"
#include "handlers/HandlerLoader.h"
#include "handlers/PoolMarks.h"

// Keeps idle instances apart by library id and session key, so that a session gets back the ones
// it used before. Each library has atomic places, chosen by the key's hash, as the lock-free first
// stop, and a map of lists under the pool's lock for what finds its place occupied. A take tries
// the session's place, its list, then the list and the place of the spare key below, and at last
// the loader. Ending a session destroys its idle instances instead of passing them on.
const char* const g_pcSpareSessionKey = "0aaaaa";

SessionScopeHandlerPool* g_pSessionScopeHandlerPool = nullptr;

namespace {

typedef SessionScopeHandlerPool::Entry Entry;

// A null key counts as the empty key, so calls without a key share one set of instances.
std::string_view keyOf(const char* pcSessionKey) {
  return pcSessionKey != nullptr ? std::string_view(pcSessionKey) : std::string_view();
}

// Marks a place whose entry a taker is looking at.
Entry* busy() {
  // Only its address matters: it is never filed or deleted, so whoever empties a place has to
  // compare with it first.
  static Entry s_Busy;
  return &s_Busy;
}

// Entries a thread keeps for its next instances, so that giving an instance
// back allocates nothing once the thread has given some back before.
struct EntryStock {
  static constexpr std::size_t kKept = 8;
  std::vector<Entry*> entries;
  ~EntryStock() {
    for (Entry* pEntry : entries) delete pEntry;
  }
};
thread_local EntryStock t_Stock;

Entry* makeEntry(std::string_view key, BasicHandler* pHandler) {
  std::vector<Entry*>& rEntries = t_Stock.entries;
  Entry* pEntry;
  if (rEntries.empty()) {
    pEntry = new Entry();
  } else {
    pEntry = rEntries.back();
    rEntries.pop_back();
  }
  pEntry->key.assign(key.data(), key.size());
  pEntry->handler = pHandler;
  return pEntry;
}

// Call it only once no place points to the entry, since the thread may refill it at once. With 8
// entries in stock, a ninth is deleted.
void recycle(Entry* pEntry) {
  std::vector<Entry*>& rEntries = t_Stock.entries;
  pEntry->handler = nullptr;
  if (rEntries.size() >= EntryStock::kKept) {
    delete pEntry;
    return;
  }
  if (rEntries.capacity() == 0) rEntries.reserve(EntryStock::kKept);
  rEntries.push_back(pEntry);
}

void destroy(BasicHandler* pHandler, int iLibId) {
  TESK_POOL_DROPPED(g_IdleInstances, pHandler);
  try {
    if (g_pHandlerLoader != nullptr) g_pHandlerLoader->deleteHandler(pHandler, iLibId);
  } catch (...) {
    // Shutdown, or the end of a session, goes on with the other instances.
  }
}

}  // namespace

SessionScopeHandlerPool::Library::Library() {
  for (std::atomic<Entry*>& rPlace : places) rPlace.store(nullptr, std::memory_order_relaxed);
}

// Frees the entries alone; the handlers they point to are destroyed by the pool's destructor,
// which empties the places before the libraries go.
SessionScopeHandlerPool::Library::~Library() {
  for (std::atomic<Entry*>& rPlace : places) {
    Entry* pEntry = rPlace.exchange(nullptr);
    if (pEntry != busy()) delete pEntry;
  }
}

SessionScopeHandlerPool::SessionScopeHandlerPool() {}

SessionScopeHandlerPool::~SessionScopeHandlerPool() {
  m_Libraries.forEach([](int iLibId, Library& rLibrary) {
    for (std::atomic<Entry*>& rPlace : rLibrary.places) {
      Entry* pEntry = rPlace.exchange(nullptr);
      if (pEntry == nullptr || pEntry == busy()) continue;
      destroy(pEntry->handler, iLibId);
      delete pEntry;
    }
    for (auto& rSession : rLibrary.sessions) {
      for (BasicHandler* pHandler : rSession.second) destroy(pHandler, iLibId);
    }
    rLibrary.sessions.clear();
  });
}

// Claims the place by swapping in the busy mark, since the key may be read only while no other
// thread can take and recycle the entry. An entry of another session with the same place is put
// back, and the result is null.
BasicHandler* SessionScopeHandlerPool::takePlaced(Library& rLibrary, std::string_view key) {
  std::atomic<Entry*>& rPlace = rLibrary.places[std::hash<std::string_view>()(key) % Library::kPlaces];
  for (;;) {
    Entry* pEntry = rPlace.load(std::memory_order_acquire);
    if (pEntry == nullptr) return nullptr;
    if (pEntry == busy()) {
      std::this_thread::yield();  // another taker compares a key: a few instructions
      continue;
    }
    if (!rPlace.compare_exchange_weak(pEntry, busy(), std::memory_order_acquire, std::memory_order_relaxed)) continue;
    // The entry is this thread's to look at until the place is set again.
    if (pEntry->key != key) {
      rPlace.store(pEntry, std::memory_order_release);  // another session's
      return nullptr;
    }
    rPlace.store(nullptr, std::memory_order_release);
    BasicHandler* pHandler = pEntry->handler;
    recycle(pEntry);
    return pHandler;
  }
}

BasicHandler* SessionScopeHandlerPool::takeFiled(Library& rLibrary, std::string_view key) {
  // Spares the lock when nothing is filed. An instance being filed at this moment may be missed;
  // the caller then finds or makes another.
  if (rLibrary.filed.load() == 0) return nullptr;
  HandlerList taken;                   // its node is freed outside the lock
  SessionHandlers::node_type emptied;  // so is a session left without instances
  {
    ScopedLock lock(*this);
    for (std::string_view name : {key, std::string_view(g_pcSpareSessionKey)}) {
      auto it = rLibrary.sessions.find(name);
      if (it == rLibrary.sessions.end() || it->second.empty()) continue;
      taken.splice(taken.end(), it->second, it->second.begin());
      if (it->second.empty()) emptied = rLibrary.sessions.extract(it);
      rLibrary.filed.fetch_sub(1);
      break;
    }
  }
  return taken.empty() ? nullptr : taken.front();
}

// Uses the place only when it is empty. If sessions A and B share a place and A's instance waits
// there, B's goes to the map, where takeFiled finds it after takePlaced has put A's entry back.
void SessionScopeHandlerPool::file(Library& rLibrary, std::string_view key, BasicHandler* pHandler) {
  Entry* pEntry = makeEntry(key, pHandler);
  Entry* pExpected = nullptr;
  std::atomic<Entry*>& rPlace = rLibrary.places[std::hash<std::string_view>()(key) % Library::kPlaces];
  if (rPlace.compare_exchange_strong(pExpected, pEntry, std::memory_order_release, std::memory_order_relaxed)) return;
  recycle(pEntry);
  SessionHandlers one;  // key and nodes made outside the lock; what is left is freed after it
  one[std::string(key)].push_back(pHandler);
  ScopedLock lock(*this);
  auto it = rLibrary.sessions.find(key);
  // With the key absent the prepared node moves in whole; otherwise its list is joined at the
  // back. Neither allocates under the lock.
  if (it == rLibrary.sessions.end()) {
    rLibrary.sessions.merge(one);
  } else {
    it->second.splice(it->second.end(), one.begin()->second);
  }
  rLibrary.filed.fetch_add(1);
}

int SessionScopeHandlerPool::getInstance(const char* pcSessionKey, BasicHandler** ppOut, int iLibId) {
  *ppOut = nullptr;
  const std::string_view key = keyOf(pcSessionKey);
  Library& rLibrary = m_Libraries.get(iLibId);
  BasicHandler* pHandler = takePlaced(rLibrary, key);
  if (pHandler == nullptr) pHandler = takeFiled(rLibrary, key);
  if (pHandler == nullptr) pHandler = takePlaced(rLibrary, g_pcSpareSessionKey);
  if (pHandler != nullptr) {
    TESK_POOL_TAKEN(g_IdleInstances, pHandler);
    *ppOut = pHandler;
    return 0;
  }
  g_pHandlerLoader->createHandler(ppOut, iLibId);
  return 0;
}

int SessionScopeHandlerPool::putInstance(const char* pcSessionKey, BasicHandler* pHandler, int iLibId) {
  TESK_POOL_FILING(g_IdleInstances, pHandler);
  file(m_Libraries.get(iLibId), keyOf(pcSessionKey), pHandler);
  return 0;
}

void SessionScopeHandlerPool::endSession(const char* pcSessionKey) {
  if (pcSessionKey == nullptr) return;
  const std::string_view key = pcSessionKey;
  // The spare key's instances are open to any session, so they are not ended with one.
  if (key == g_pcSpareSessionKey) return;
  m_Libraries.forEach([&](int iLibId, Library& rLibrary) {
    // The instances hold what the session left in them: they go to no other
    // session, and are destroyed outside the lock.
    while (BasicHandler* pHandler = takePlaced(rLibrary, key)) destroy(pHandler, iLibId);
    if (rLibrary.filed.load() == 0) return;
    SessionHandlers::node_type ended;
    {
      ScopedLock lock(*this);
      auto it = rLibrary.sessions.find(key);
      if (it == rLibrary.sessions.end()) return;
      // The count falls by the whole list, say from 5 to 2 for a session with 3 instances, so that
      // zero still means an empty map.
      rLibrary.filed.fetch_sub(static_cast<long>(it->second.size()));
      ended = rLibrary.sessions.extract(it);
    }
    for (BasicHandler* pHandler : ended.mapped()) destroy(pHandler, iLibId);
  });
}

void tesk_end_session(const char* pcSessionKey) {
  if (g_pSessionScopeHandlerPool != nullptr) g_pSessionScopeHandlerPool->endSession(pcSessionKey);
}
