// File: AppScopeHandlerPool.h
// The one instance per library id of application-scope handlers and web
// services. The instance is handed to one request at a time: a request that
// finds it out with another request waits for it (bounded), so the handler's
// code never runs on two threads at once. A request that asks again for an
// instance it holds itself (the same library in two of its chains) is refused
// at once: waiting could only end in the refusal, after the whole bound.
//
// Taking an idle instance and giving it back take no lock: the idle instance
// sits in one atomic place per library, which a taker empties with one
// exchange. The pool's lock is taken only to wait for an instance another
// request holds (and by a giver that has a waiter to wake); making the
// library's one instance takes the loader's lock.
#ifndef TESK_HANDLERS_APP_SCOPE_HANDLER_POOL_H
#define TESK_HANDLERS_APP_SCOPE_HANDLER_POOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <thread>

#include "BasicHandler.h"
#include "handlers/LibraryTable.h"
#include "handlers/SharedObject.h"

class AppScopeHandlerPool : public SharedObject {
 public:
  // How long a request waits for an instance that another request holds.
  static constexpr std::chrono::milliseconds kDefaultBusyWait = std::chrono::seconds(30);

  explicit AppScopeHandlerPool(std::chrono::milliseconds busyWait = kDefaultBusyWait);
  // Hands every idle instance to the loader for destruction; instances out
  // with a request are not touched.
  ~AppScopeHandlerPool() override;

  // The library's instance in *ppOut: 0. Creates it on first use (loader
  // exceptions pass through, nothing is filed). While another request holds
  // it, waits until it comes back; after the wait bound raises
  // SERVER_ENGINE_HANDLER_BEING_USED. Raises it at once when the calling
  // thread holds the instance itself.
  int getInstance(BasicHandler** ppOut, int iLibId);
  // As getInstance, but answers SERVER_ENGINE_HANDLER_BEING_USED at once
  // (without raising) instead of waiting.
  int tryGetInstance(BasicHandler** ppOut, int iLibId);
  // Gives the instance back: 0.
  int putInstance(BasicHandler* pHandler, int iLibId);
  // The number of requests waiting for the library's instance now.
  int waiters(int iLibId) { return m_Libraries.get(iLibId).waiters.load(); }

 private:
  // One library's instance.
  struct Library {
    enum { kNone = 0, kMaking = 1, kMade = 2 };
    std::atomic<BasicHandler*> idle{nullptr};  // the instance while it is idle (owned)
    std::atomic<int> state{kNone};             // whether the instance exists
    std::atomic<std::thread::id> holder{};     // the thread it is out with; no thread while idle
    std::atomic<int> waiters{0};               // requests waiting for it
    // Instances beyond the one, filed by a caller that never took them (owned;
    // under the pool's lock).
    std::list<BasicHandler*> extras;
    std::atomic<int> extraCount{0};
  };

  // Takes the idle instance or makes the first one: 0, or
  // SERVER_ENGINE_HANDLER_BEING_USED when it is out (or being made).
  int acquire(Library& rLibrary, BasicHandler** ppOut, int iLibId);
  // Whether a waiter for the library has something to try again.
  static bool worthTrying(const Library& rLibrary);
  // Wakes the waiters of a library, if it has any.
  void wakeWaiters(Library& rLibrary);

  const std::chrono::milliseconds m_BusyWait;
  tesk::LibraryTable<Library> m_Libraries;
  std::condition_variable_any m_Returned;  // signalled when an instance comes back
};

extern AppScopeHandlerPool* g_pAppScopeHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
