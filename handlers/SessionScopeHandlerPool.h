// File: SessionScopeHandlerPool.h
// Session-scope handlers and web services: idle instances per library id and
// session key. An instance goes back to the session that used it; instances
// under the spare key "0aaaaa" belong to no session and go to any session that
// has no idle instance of its own, before a new one is made. endSession moves
// an ended session's idle instances to the spare list.
#ifndef TESK_HANDLERS_SESSION_SCOPE_HANDLER_POOL_H
#define TESK_HANDLERS_SESSION_SCOPE_HANDLER_POOL_H

#include <list>
#include <map>
#include <string>

#include "BasicHandler.h"
#include "handlers/SharedObject.h"

// The session key of instances that belong to no session.
extern const char* const g_pcSpareSessionKey;  // "0aaaaa"

class SessionScopeHandlerPool : public SharedObject {
 public:
  SessionScopeHandlerPool();
  // Hands every idle instance to the loader for destruction.
  ~SessionScopeHandlerPool() override;

  // An instance for the session (null counts as the empty key) in *ppOut: its
  // own idle one, else a spare, else a new one (loader exceptions pass
  // through, nothing is filed): 0.
  int getInstance(const char* pcSessionKey, BasicHandler** ppOut, int iLibId);
  // Files the instance under the session: 0.
  int putInstance(const char* pcSessionKey, BasicHandler* pHandler, int iLibId);
  // The session is over: its idle instances become spares and its key is
  // forgotten. The spare key itself and a null key are left as they are.
  void endSession(const char* pcSessionKey);

 private:
  typedef std::list<BasicHandler*> HandlerList;
  typedef std::map<std::string, HandlerList> SessionHandlers;
  std::map<int, SessionHandlers> m_Handlers;  // idle instances (owned) by library id, then session key
};

extern SessionScopeHandlerPool* g_pSessionScopeHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
