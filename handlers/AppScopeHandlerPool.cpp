// File: AppScopeHandlerPool.cpp
#include "handlers/AppScopeHandlerPool.h"

#include "TeskError.h"
#include "TeskException.h"
#include "handlers/HandlerLoader.h"

AppScopeHandlerPool* g_pAppScopeHandlerPool = nullptr;

constexpr std::chrono::milliseconds AppScopeHandlerPool::kDefaultBusyWait;

AppScopeHandlerPool::AppScopeHandlerPool(std::chrono::milliseconds busyWait) : m_BusyWait(busyWait) {}

AppScopeHandlerPool::~AppScopeHandlerPool() {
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

int AppScopeHandlerPool::takeLocked(BasicHandler** ppOut, int iLibId) {
  auto it = m_Handlers.find(iLibId);
  if (it == m_Handlers.end()) {
    g_pHandlerLoader->createHandler(ppOut, iLibId);
    m_Handlers[iLibId];  // the one instance is out
    m_Holders[iLibId] = std::this_thread::get_id();
    return 0;
  }
  if (it->second.empty()) return SERVER_ENGINE_HANDLER_BEING_USED;
  *ppOut = it->second.front();
  it->second.pop_front();
  m_Holders[iLibId] = std::this_thread::get_id();
  return 0;
}

bool AppScopeHandlerPool::heldByCaller(int iLibId) const {
  auto it = m_Holders.find(iLibId);
  return it != m_Holders.end() && it->second == std::this_thread::get_id();
}

int AppScopeHandlerPool::getInstance(BasicHandler** ppOut, int iLibId) {
  *ppOut = nullptr;
  ScopedLock lock(*this);
  const auto deadline = std::chrono::steady_clock::now() + m_BusyWait;
  for (;;) {
    if (takeLocked(ppOut, iLibId) == 0) return 0;
    // A request runs on one thread: what this thread holds cannot come back
    // while it waits here.
    if (heldByCaller(iLibId)) throw TeskEngineException(SERVER_ENGINE_HANDLER_BEING_USED);
    // The lock is let go while waiting, so that the holder can give it back.
    if (m_Returned.wait_until(*this, deadline) == std::cv_status::timeout) {
      if (takeLocked(ppOut, iLibId) == 0) return 0;
      throw TeskEngineException(SERVER_ENGINE_HANDLER_BEING_USED);
    }
  }
}

int AppScopeHandlerPool::tryGetInstance(BasicHandler** ppOut, int iLibId) {
  *ppOut = nullptr;
  ScopedLock lock(*this);
  return takeLocked(ppOut, iLibId);
}

int AppScopeHandlerPool::putInstance(BasicHandler* pHandler, int iLibId) {
  {
    ScopedLock lock(*this);
    m_Handlers[iLibId].push_back(pHandler);
    m_Holders[iLibId] = std::thread::id();
  }
  m_Returned.notify_all();
  return 0;
}
