// File: EngineLibrary.h
// tesk-server opens the engine library at run time instead of linking it, so
// that it starts with a clear message when the library is missing and can be
// pointed at another build with --engine. The library is opened with global
// symbol binding: service and handler libraries that the engine opens later
// resolve the engine's exported symbols against it.
#ifndef TESK_HOST_ENGINELIBRARY_H
#define TESK_HOST_ENGINELIBRARY_H

#include <string>

#include "SOAPTransport.h"
#include "SessionRegistry.h"
#include "TeskDeployedItems.h"
#include "TeskSharedLibrary.h"

namespace teskhost {

class EngineLibrary {
 public:
  using InitializeFn = int (*)(int bServer);
  using ProcessFn = int (*)(SOAPTransport* pTransport);
  using UninitializeFn = int (*)();

  EngineLibrary() = default;
  ~EngineLibrary();  // the library stays loaded: the engine keeps libraries of its own open
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  // Opens the library and finds its entry points; false with a message.
  bool open(const std::string& path, std::string* error);

  // initialize_module(1). false with a message when it answers -1 or raises;
  // *pbRaised tells which.
  bool initialize(std::string* error, bool* pbRaised);
  int process(SOAPTransport* pTransport) const { return m_pProcess(pTransport); }
  void uninitialize();

  // The hook that ends an idle session; null while the engine exports none.
  EndSessionHook endSessionHook() const { return m_pEndSession; }
  // tesk_visit_deployment; null while the engine exports none.
  using VisitDeploymentFn = int (*)(TESK_DEPLOYED_ITEM_VISITOR visit, void* context);
  VisitDeploymentFn visitDeployment() const { return m_pVisitDeployment; }

 private:
  SharedLibrary m_Library;  // never closed (released when this object goes)
  InitializeFn m_pInitialize = nullptr;
  ProcessFn m_pProcess = nullptr;
  UninitializeFn m_pUninitialize = nullptr;
  EndSessionHook m_pEndSession = nullptr;
  VisitDeploymentFn m_pVisitDeployment = nullptr;
  bool m_bInitialized = false;
};

// The engine library next to the executable: ../lib/libserver_engine.so.0 in a
// build tree, else ../Tesk/libs/libserver_engine.so.0 in an installation.
std::string defaultEnginePath();

// The text of an exception that left initialize_module; call it inside the
// catch block only.
std::string describeCurrentException();

}  // namespace teskhost

#endif
