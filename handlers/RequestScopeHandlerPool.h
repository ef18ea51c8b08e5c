// File: RequestScopeHandlerPool.h
// Request-scope handlers and web services: any number of instances per library
// id, recycled from request to request in the order they came back. A library
// has as many instances as requests ever used it at once; they are destroyed
// only at shutdown.
//
// Taking and giving back take no lock: each library's idle instances wait in
// a lock-free first-in, first-out queue. Only making a new instance takes a
// lock (the loader's).
#ifndef TESK_HANDLERS_REQUEST_SCOPE_HANDLER_POOL_H
#define TESK_HANDLERS_REQUEST_SCOPE_HANDLER_POOL_H

#include "BasicHandler.h"
#include "handlers/IdleQueue.h"
#include "handlers/LibraryTable.h"
#include "handlers/SharedObject.h"

class RequestScopeHandlerPool : public SharedObject {
 public:
  RequestScopeHandlerPool();
  // Hands every idle instance to the loader for destruction, also those that
  // wait in the handler pool's built chains.
  ~RequestScopeHandlerPool() override;

  // The first idle instance of the library, or a new one (loader exceptions
  // pass through, nothing is filed): 0.
  int getInstance(BasicHandler** ppOut, int iLibId);
  // Files the instance at the end of the library's idle list: 0.
  int putInstance(BasicHandler* pHandler, int iLibId);

 private:
  typedef tesk::IdleQueue<BasicHandler> HandlerQueue;
  tesk::LibraryTable<HandlerQueue> m_Handlers;  // idle instances by library id (owned)
};

extern RequestScopeHandlerPool* g_pRequestScopeHandlerPool;  // owned by the module; made by ModuleInitialize

#endif
