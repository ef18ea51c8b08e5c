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

#endif
