// File: AppScopeHandlerPool.h
// The one instance per library id of application-scope handlers and web
// services. The instance is handed to one request at a time: a request that
// finds it out with another request waits for it (bounded), so the handler's
// code never runs on two threads at once. A request that asks again for an
// instance it holds itself (the same library in two of its chains) is refused
// at once: waiting could only end in the refusal, after the whole bound.
#ifndef TESK_HANDLERS_APP_SCOPE_HANDLER_POOL_H
#define TESK_HANDLERS_APP_SCOPE_HANDLER_POOL_H

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <thread>

#include "BasicHandler.h"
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
  // (without raising) instead of waiting. For callers that hold another lock.
  int tryGetInstance(BasicHandler** ppOut, int iLibId);
  // Gives the instance back: 0.
  int putInstance(BasicHandler* pHandler, int iLibId);

 private:
  // Under the lock: creates or takes the instance (0), or answers
  // SERVER_ENGINE_HANDLER_BEING_USED when it is out.
  int takeLocked(BasicHandler** ppOut, int iLibId);
  // Under the lock: the instance is out with the calling thread.
  bool heldByCaller(int iLibId) const;

  const std::chrono::milliseconds m_BusyWait;
  std::map<int, std::list<BasicHandler*>> m_Handlers;  // idle instances by library id (owned); empty while out
  // The thread each instance is out with, by library id; no thread while it
  // is idle (the entry stays, so taking and giving back allocate nothing).
  std::map<int, std::thread::id> m_Holders;
  std::condition_variable_any m_Returned;              // signalled when an instance comes back
};

extern AppScopeHandlerPool* g_pAppScopeHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
