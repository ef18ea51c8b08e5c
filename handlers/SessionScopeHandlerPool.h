// File: SessionScopeHandlerPool.h
// Session-scope handlers and web services: idle instances per library id and
// session key. An instance goes back to the session that used it; instances
// under the spare key "0aaaaa" belong to no session and go to any session that
// has no idle instance of its own, before a new one is made. endSession
// destroys an ended session's idle instances: what a session left in them goes
// to no other session.
//
// Each library keeps a table of places indexed by a hash of the session key,
// each holding at most one idle instance with its key: a session that gives
// its instance back and takes it again on a later request finds it there
// without a lock. What does not fit (a second instance of one session, two
// sessions on one place) is filed in a map under the pool's lock, which a
// taker looks at only while it holds anything. Nothing is allocated under the
// lock: keys, nodes and records are made before it is taken and released
// after.
#ifndef TESK_HANDLERS_SESSION_SCOPE_HANDLER_POOL_H
#define TESK_HANDLERS_SESSION_SCOPE_HANDLER_POOL_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>

#include "BasicHandler.h"
#include "handlers/LibraryTable.h"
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
  // The session is over: its idle instances are destroyed through the loader
  // (outside the pool's lock) and its key is forgotten. The spare key itself
  // and a null key are left as they are. An instance still out with a request
  // of the session is filed under the key when it comes back.
  void endSession(const char* pcSessionKey);

  // One idle instance with its session key, in a place of the table.
  struct Entry {
    std::string key;
    BasicHandler* handler = nullptr;
  };

 private:
  typedef std::list<BasicHandler*> HandlerList;
  typedef std::map<std::string, HandlerList, std::less<>> SessionHandlers;

  struct Library {
    static constexpr std::size_t kPlaces = 128;
    Library();
    ~Library();  // deletes the entries left in the places
    std::atomic<Entry*> places[kPlaces];
    std::atomic<long> filed{0};  // instances in sessions
    SessionHandlers sessions;    // idle instances by session key (owned; under the pool's lock)
  };

  // Takes the key's instance from its place: the instance, or null.
  static BasicHandler* takePlaced(Library& rLibrary, std::string_view key);
  // Takes an instance of the key from the map, else a spare: the instance,
  // or null.
  BasicHandler* takeFiled(Library& rLibrary, std::string_view key);
  // Files the instance under the key: in its place when that is free, else
  // in the map.
  void file(Library& rLibrary, std::string_view key, BasicHandler* pHandler);

  tesk::LibraryTable<Library> m_Libraries;
};

extern SessionScopeHandlerPool* g_pSessionScopeHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
