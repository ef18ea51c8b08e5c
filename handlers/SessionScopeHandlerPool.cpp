// File: SessionScopeHandlerPool.cpp
#include "handlers/SessionScopeHandlerPool.h"

#include "TeskSession.h"
#include "handlers/HandlerLoader.h"

// Finds idle instances through two nested maps, library id then session key, and falls back from
// the session's own list to the spare list and then to the loader. putInstance files under the key
// its caller passes, so passing the spare key offers the instance to other sessions. An instance
// in use is in no list, so endSession and the destructor reach idle ones only.
const char* const g_pcSpareSessionKey = "0aaaaa";

SessionScopeHandlerPool* g_pSessionScopeHandlerPool = nullptr;

namespace {

const char* keyOf(const char* pcSessionKey) { return pcSessionKey != nullptr ? pcSessionKey : ""; }

}  // namespace

SessionScopeHandlerPool::SessionScopeHandlerPool() {}

SessionScopeHandlerPool::~SessionScopeHandlerPool() {
  ScopedLock lock(*this);
  for (auto& rLibrary : m_Handlers) {
    for (auto& rSession : rLibrary.second) {
      for (BasicHandler* pHandler : rSession.second) {
        try {
          if (g_pHandlerLoader != nullptr) g_pHandlerLoader->deleteHandler(pHandler, rLibrary.first);
        } catch (...) {
          // Shutdown goes on with the other instances.
        }
      }
    }
  }
  m_Handlers.clear();
}

int SessionScopeHandlerPool::getInstance(const char* pcSessionKey, BasicHandler** ppOut, int iLibId) {
  *ppOut = nullptr;
  {
    ScopedLock lock(*this);
    auto it = m_Handlers.find(iLibId);
    if (it == m_Handlers.end()) {
      // The library's very first instance is made under the lock.
      g_pHandlerLoader->createHandler(ppOut, iLibId);
      m_Handlers[iLibId];
      return 0;
    }
    SessionHandlers& rSessions = it->second;
    auto itSession = rSessions.find(keyOf(pcSessionKey));
    if (itSession != rSessions.end() && !itSession->second.empty()) {
      *ppOut = itSession->second.front();
      itSession->second.pop_front();
      return 0;
    }
    // The lookup adds an empty spare list on first use; an empty list counts the same as a missing
    // key.
    HandlerList& rSpares = rSessions[g_pcSpareSessionKey];
    if (!rSpares.empty()) {
      *ppOut = rSpares.front();
      rSpares.pop_front();
      return 0;
    }
  }
  // Later instances are made without holding the lock.
  g_pHandlerLoader->createHandler(ppOut, iLibId);
  return 0;
}

int SessionScopeHandlerPool::putInstance(const char* pcSessionKey, BasicHandler* pHandler, int iLibId) {
  ScopedLock lock(*this);
  m_Handlers[iLibId][keyOf(pcSessionKey)].push_back(pHandler);
  return 0;
}

void SessionScopeHandlerPool::endSession(const char* pcSessionKey) {
  if (pcSessionKey == nullptr) return;
  const std::string sKey = pcSessionKey;
  // Without this return the spare list would be spliced onto itself and then erased, losing its
  // instances.
  if (sKey == g_pcSpareSessionKey) return;
  ScopedLock lock(*this);
  for (auto& rLibrary : m_Handlers) {
    SessionHandlers& rSessions = rLibrary.second;
    auto it = rSessions.find(sKey);
    if (it == rSessions.end()) continue;
    // This may insert a key, but a std::map insertion leaves iterators valid, so the session's
    // entry can still be used below.
    HandlerList& rSpares = rSessions[g_pcSpareSessionKey];
    // Relinks the nodes without allocating and empties the session's list before its key is
    // erased.
    rSpares.splice(rSpares.end(), it->second);
    rSessions.erase(it);
  }
}

void tesk_end_session(const char* pcSessionKey) {
  if (g_pSessionScopeHandlerPool != nullptr) g_pSessionScopeHandlerPool->endSession(pcSessionKey);
}
