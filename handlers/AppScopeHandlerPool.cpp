// File: AppScopeHandlerPool.cpp
#include "handlers/AppScopeHandlerPool.h"

#include "TeskError.h"
#include "TeskException.h"
#include "common/ScopeExit.h"
#include "handlers/HandlerLoader.h"
#include "handlers/PoolMarks.h"

AppScopeHandlerPool* g_pAppScopeHandlerPool = nullptr;

constexpr std::chrono::milliseconds AppScopeHandlerPool::kDefaultBusyWait;

AppScopeHandlerPool::AppScopeHandlerPool(std::chrono::milliseconds busyWait) : m_BusyWait(busyWait) {}

AppScopeHandlerPool::~AppScopeHandlerPool() {
  m_Libraries.forEach([](int iLibId, Library& rLibrary) {
    std::list<BasicHandler*> idle;
    idle.swap(rLibrary.extras);
    if (BasicHandler* pHandler = rLibrary.idle.exchange(nullptr)) idle.push_front(pHandler);
    for (BasicHandler* pHandler : idle) {
      try {
        if (g_pHandlerLoader != nullptr) g_pHandlerLoader->deleteHandler(pHandler, iLibId);
      } catch (...) {
        // Shutdown goes on with the other instances.
      }
    }
  });
}

int AppScopeHandlerPool::acquire(Library& rLibrary, BasicHandler** ppOut, int iLibId) {
  const std::thread::id self = std::this_thread::get_id();
  BasicHandler* pHandler = rLibrary.idle.exchange(nullptr);
  if (pHandler == nullptr && rLibrary.extraCount.load() > 0) {
    std::list<BasicHandler*> one;  // its node is freed outside the lock
    {
      ScopedLock lock(*this);
      if (!rLibrary.extras.empty()) {
        one.splice(one.end(), rLibrary.extras, rLibrary.extras.begin());
        rLibrary.extraCount.fetch_sub(1);
      }
    }
    if (!one.empty()) pHandler = one.front();
  }
  if (pHandler != nullptr) {
    TESK_POOL_TAKEN(g_IdleInstances, pHandler);
    rLibrary.holder.store(self);
    *ppOut = pHandler;
    return 0;
  }
  int iState = Library::kNone;
  if (!rLibrary.state.compare_exchange_strong(iState, Library::kMaking)) return SERVER_ENGINE_HANDLER_BEING_USED;
  // This request makes the library's one instance; others wait for it.
  rLibrary.holder.store(self);
  ScopeExit failed([&] {
    rLibrary.holder.store(std::thread::id());
    rLibrary.state.store(Library::kNone);
    wakeWaiters(rLibrary);
  });
  g_pHandlerLoader->createHandler(ppOut, iLibId);
  failed.cancel();
  rLibrary.state.store(Library::kMade);
  return 0;
}

bool AppScopeHandlerPool::worthTrying(const Library& rLibrary) {
  return rLibrary.idle.load() != nullptr || rLibrary.extraCount.load() > 0 || rLibrary.state.load() == Library::kNone;
}

void AppScopeHandlerPool::wakeWaiters(Library& rLibrary) {
  if (rLibrary.waiters.load() == 0) return;
  // A waiter checks and starts waiting under the lock: taking it here means
  // the waiter either saw the instance or is waiting and gets the signal.
  { ScopedLock lock(*this); }
  m_Returned.notify_all();
}

int AppScopeHandlerPool::getInstance(BasicHandler** ppOut, int iLibId) {
  *ppOut = nullptr;
  Library& rLibrary = m_Libraries.get(iLibId);
  const auto deadline = std::chrono::steady_clock::now() + m_BusyWait;
  for (;;) {
    if (acquire(rLibrary, ppOut, iLibId) == 0) return 0;
    // A request runs on one thread: what this thread holds cannot come back
    // while it waits here.
    if (rLibrary.holder.load() == std::this_thread::get_id())
      throw TeskEngineException(SERVER_ENGINE_HANDLER_BEING_USED);
    bool bTimedOut = false;
    {
      ScopedLock lock(*this);
      rLibrary.waiters.fetch_add(1);
      ScopeExit leave([&] { rLibrary.waiters.fetch_sub(1); });
      // The lock is let go while waiting, so that the holder can give it back.
      while (!worthTrying(rLibrary)) {
        if (m_Returned.wait_until(*this, deadline) == std::cv_status::timeout) {
          bTimedOut = !worthTrying(rLibrary);
          break;
        }
      }
    }
    if (bTimedOut) {
      if (acquire(rLibrary, ppOut, iLibId) == 0) return 0;
      throw TeskEngineException(SERVER_ENGINE_HANDLER_BEING_USED);
    }
  }
}

int AppScopeHandlerPool::tryGetInstance(BasicHandler** ppOut, int iLibId) {
  *ppOut = nullptr;
  return acquire(m_Libraries.get(iLibId), ppOut, iLibId);
}

int AppScopeHandlerPool::putInstance(BasicHandler* pHandler, int iLibId) {
  Library& rLibrary = m_Libraries.get(iLibId);
  TESK_POOL_FILING(g_IdleInstances, pHandler);
  rLibrary.holder.store(std::thread::id());
  BasicHandler* pExpected = nullptr;
  if (!rLibrary.idle.compare_exchange_strong(pExpected, pHandler)) {
    std::list<BasicHandler*> one(1, pHandler);  // the node is made outside the lock
    ScopedLock lock(*this);
    rLibrary.extras.splice(rLibrary.extras.end(), one);
    rLibrary.extraCount.fetch_add(1);
  }
  // An instance given back without being taken from here makes the entry.
  int iState = Library::kNone;
  rLibrary.state.compare_exchange_strong(iState, Library::kMade);
  wakeWaiters(rLibrary);
  return 0;
}
