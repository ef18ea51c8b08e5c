// File: TeskPluginLibrary.h
// The one way the engine opens a library that makes objects through two
// exported functions: the transport and XML parser libraries
// ("CreateInstance", "DestroyInstance") and the handler and service libraries
// ("GetClassInstance", "DestroyInstance"). A failure is traced with the
// library's path and the dynamic loader's reason after the loader's own text,
// and raised with that path and reason as the exception's detail.
#ifndef TESK_FRAME_TESKPLUGINLIBRARY_H
#define TESK_FRAME_TESKPLUGINLIBRARY_H

#include <string.h>

#include "TeskException.h"
#include "TeskSharedLibrary.h"
#include "frame/TeskTrace.h"

struct TeskPluginEntryPoints {
  const char* pcCreate;      // the creation function's symbol
  const char* pcDestroy;     // the destruction function's symbol
  int iCode;                 // raised as TeskEngineException on any failure
  const char* pcOpenTrace;   // traced when the library cannot be opened
  const char* pcEntryTrace;  // traced when an entry point is missing
};

// Opens pcPath into rLibrary (lazy symbol binding) and finds both functions.
// On failure the library is closed again, the trace text is written at the
// critical level followed by the path and the reason, and TeskEngineException
// is raised with the code and that path and reason as its detail; *pCreate
// and *pDestroy are then null.
template <class CreateFn, class DestroyFn>
void teskOpenPluginLibrary(SharedLibrary& rLibrary, const char* pcPath, const TeskPluginEntryPoints& entries,
                           CreateFn* pCreate, DestroyFn* pDestroy) {
  *pCreate = nullptr;
  *pDestroy = nullptr;
  const char* pcTrace = entries.pcOpenTrace;
  if (rLibrary.open(pcPath)) {
    *pCreate = rLibrary.function<CreateFn>(entries.pcCreate);
    if (*pCreate != nullptr) *pDestroy = rLibrary.function<DestroyFn>(entries.pcDestroy);
    if (*pDestroy != nullptr) return;
    *pCreate = nullptr;
    rLibrary.close();
    pcTrace = entries.pcEntryTrace;
  }
  TESK_TRACE_VALUE(pcTrace, rLibrary.error().c_str(), TESK_TRACE_CRITICAL);
  throw TeskEngineException(entries.iCode, strdup(rLibrary.error().c_str()));
}

// The class-wide library of a factory whose objects come from a library's
// "CreateInstance" and "DestroyInstance" (the transport and XML parser
// libraries). One per instantiation, never destroyed: a library still open at
// the process's end stays loaded while other threads may use its objects.
// After load() it is only read, so making objects on several threads needs no
// lock.
template <class CreateFn, class DestroyFn>
class TeskPluginFactory {
 public:
  static TeskPluginFactory& instance() {
    static TeskPluginFactory* const s_pInstance = new TeskPluginFactory();
    return *s_pInstance;
  }
  // teskOpenPluginLibrary: raises on failure.
  void load(const char* pcPath, const TeskPluginEntryPoints& entries) {
    teskOpenPluginLibrary(m_Library, pcPath, entries, &m_Create, &m_Destroy);
  }
  void unload() {
    m_Create = nullptr;
    m_Destroy = nullptr;
    m_Library.close();
  }
  // A new object, or null when the library made none or is not loaded.
  template <class T>
  T* make() const {
    T* pObject = nullptr;
    if (m_Create != nullptr) m_Create(&pObject);
    return pObject;
  }
  // What "DestroyInstance" answers; -1 when the library is not loaded.
  template <class T>
  int destroy(T* pObject) const {
    return m_Destroy != nullptr ? m_Destroy(pObject) : -1;
  }

 private:
  TeskPluginFactory() = default;
  SharedLibrary m_Library;
  CreateFn m_Create = nullptr;
  DestroyFn m_Destroy = nullptr;
};

#endif
