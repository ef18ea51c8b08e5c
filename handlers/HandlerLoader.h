// File: HandlerLoader.h
// Opens the shared libraries that hold handlers and web services, keeps them
// open until shutdown, and creates and destroys instances through the two
// functions every such library exports ("GetClassInstance",
// "DestroyInstance"). Libraries are known by the library id that the
// deployment gives each distinct library path. Only the scope pools call it,
// with their own lock held (lock order: scope pool, then loader).
#ifndef TESK_HANDLERS_HANDLER_LOADER_H
#define TESK_HANDLERS_HANDLER_LOADER_H

#include <map>
#include <memory>
#include <string>

#include "BasicHandler.h"
#include "TeskSharedLibrary.h"
#include "handlers/SharedObject.h"

class HandlerLoader : public SharedObject {
 public:
  struct HandlerInformation {
    std::string m_sLib;       // the library path, from the deployment
    SharedLibrary m_Handler;  // the library, opened with lazy symbol binding
    CREATE_OBJECT1 m_Create;  // "GetClassInstance"
    DELETE_OBJECT1 m_Delete;  // "DestroyInstance"
    int m_nObjCount;          // live instances made from the library
  };

  HandlerLoader();
  // Closes every library; one that still has live instances is reported to the
  // trace log.
  ~HandlerLoader() override;

  // A new, initialised instance of the library's handler or service in *ppOut:
  // 0. Every failure is raised (TeskConfigException, TeskEngineException) with
  // *ppOut null; an exception thrown by the library's own code passes through
  // after the half-made instance is destroyed.
  int createHandler(BasicHandler** ppOut, int iLibId);
  // Destroys an instance through its library ("DestroyInstance"; no fini): 0.
  // Raises SERVER_ENGINE_HANDLER_NOT_LOADED when the id was never loaded.
  int deleteHandler(BasicHandler* pHandler, int iLibId);
  // Opens the library at pInfo->m_sLib and finds both entry points: 0. Raises
  // SERVER_ENGINE_LIBRARY_LOADING_FAILED (the library closed again) after
  // tracing "DLOPEN FAILED" or, for a missing entry point, "Library loading
  // failed", each followed by the path and the reason.
  int loadLib(HandlerInformation* pInfo);
  // Closes the library: 0.
  int unloadLib(HandlerInformation* pInfo);

  // The live instance count of a loaded library, or -1 when the id is not
  // loaded.
  int getInstanceCount(int iLibId);

 private:
  // Opens the library of the id and enters it in the table.
  HandlerInformation* loadLibrary(int iLibId);
  // Destroys an instance whose init failed or threw: its fini, then
  // "DestroyInstance". Exceptions of the library's code are dropped here.
  static void discard(HandlerInformation* pInfo, BasicHandler* pHandler);

  std::map<int, std::unique_ptr<HandlerInformation>> m_HandlerInfoList;  // owned records, by library id
};

extern HandlerLoader* g_pHandlerLoader;  // owned by the module; made by ModuleInitialize

#endif
