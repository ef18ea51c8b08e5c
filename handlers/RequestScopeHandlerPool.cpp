// File: RequestScopeHandlerPool.cpp
#include "handlers/RequestScopeHandlerPool.h"

#include "handlers/HandlerLoader.h"
#include "handlers/HandlerPool.h"
#include "handlers/PoolMarks.h"

// Keeps idle instances in one list per library id and turns to the loader only when that list is
// missing or empty. getInstance takes from the front and putInstance appends, so the instance that
// has been idle longest goes out next.
RequestScopeHandlerPool* g_pRequestScopeHandlerPool = nullptr;

RequestScopeHandlerPool::RequestScopeHandlerPool() {}

RequestScopeHandlerPool::~RequestScopeHandlerPool() {
  // The handler pool's built chains keep request-scope instances between
  // requests: they come back first, to be destroyed with the others.
  if (g_pHandlerPool != nullptr && g_pRequestScopeHandlerPool == this) g_pHandlerPool->releaseBuiltChains();
  m_Handlers.forEach([](int iLibId, HandlerQueue& rQueue) {
    rQueue.drain([iLibId](BasicHandler* pHandler) {
      try {
        if (g_pHandlerLoader != nullptr) g_pHandlerLoader->deleteHandler(pHandler, iLibId);
      } catch (...) {
        // Shutdown goes on with the other instances.
      }
    });
  });
}

int RequestScopeHandlerPool::getInstance(BasicHandler** ppOut, int iLibId) {
  *ppOut = m_Handlers.get(iLibId).pop();
  if (*ppOut != nullptr) {
    TESK_POOL_TAKEN(g_IdleInstances, *ppOut);
    return 0;
  }
  g_pHandlerLoader->createHandler(ppOut, iLibId);
  return 0;
}

int RequestScopeHandlerPool::putInstance(BasicHandler* pHandler, int iLibId) {
  TESK_POOL_FILING(g_IdleInstances, pHandler);
  m_Handlers.get(iLibId).push(pHandler);
  return 0;
}
