// File: RequestScopeHandlerPool.cpp
#include "handlers/RequestScopeHandlerPool.h"

#include "handlers/HandlerLoader.h"

// Keeps idle instances in one list per library id and turns to the loader only when that list is
// missing or empty. getInstance takes from the front and putInstance appends, so the instance that
// has been idle longest goes out next.
RequestScopeHandlerPool* g_pRequestScopeHandlerPool = nullptr;

RequestScopeHandlerPool::RequestScopeHandlerPool() {}

RequestScopeHandlerPool::~RequestScopeHandlerPool() {
  ScopedLock lock(*this);
  for (auto& rEntry : m_Handlers) {
    for (BasicHandler* pHandler : rEntry.second) {
      try {
        if (g_pHandlerLoader != nullptr) g_pHandlerLoader->deleteHandler(pHandler, rEntry.first);
      } catch (...) {
        // Shutdown goes on with the other instances.
      }
    }
  }
  m_Handlers.clear();
}

int RequestScopeHandlerPool::getInstance(BasicHandler** ppOut, int iLibId) {
  *ppOut = nullptr;
  ScopedLock lock(*this);
  auto it = m_Handlers.find(iLibId);
  if (it != m_Handlers.end() && !it->second.empty()) {
    *ppOut = it->second.front();
    it->second.pop_front();
    return 0;
  }
  g_pHandlerLoader->createHandler(ppOut, iLibId);
  // A throwing createHandler skips this step, so a failed library gets no entry; an existing list
  // stays untouched.
  m_Handlers[iLibId];
  return 0;
}

int RequestScopeHandlerPool::putInstance(BasicHandler* pHandler, int iLibId) {
  ScopedLock lock(*this);
  m_Handlers[iLibId].push_back(pHandler);
  return 0;
}
