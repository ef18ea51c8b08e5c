// File: TeskDiagnostics.cpp
#include "frame/TeskDiagnostics.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "TeskConfigFile.h"
#include "TeskException.h"
#include "frame/TeskConfig.h"
#include "frame/TeskRequestContext.h"
#include "frame/TeskTrace.h"

std::string TeskDiagnostics::typeName(const char* pcMangled) {
  if (pcMangled == nullptr) return "an unknown type";
  int iStatus = 0;
  std::unique_ptr<char, void (*)(void*)> pReadable(abi::__cxa_demangle(pcMangled, nullptr, nullptr, &iStatus),
                                                   std::free);
  return iStatus == 0 && pReadable ? std::string(pReadable.get()) : std::string(pcMangled);
}

bool TeskDiagnostics::exposeErrors() {
  return g_pConfig != nullptr && TeskConfigFile::onOff(g_pConfig->getTeskConfProperty(CONF_EXPOSE_ERRORS)) == 1;
}

// The type information comes from whichever library threw: the dynamic type
// check has nothing to check it against.
__attribute__((no_sanitize("vptr"))) void TeskDiagnostics::traceServiceException(const char* pcService,
                                                                                 const char* pcOperation) {
  const std::type_info* pType = abi::__cxa_current_exception_type();
  const std::string sType = typeName(pType != nullptr ? pType->name() : nullptr);
  std::string sWhat;
  bool bHasText = false;
  bool bOurs = false;
  try {
    throw;
  } catch (TeskException& e) {
    sWhat = e.what();
    bHasText = true;
    bOurs = true;
  } catch (const std::exception& e) {
    sWhat = e.what();
    bHasText = true;
  } catch (...) {
  }

  TeskRequestContext* pRequest = TeskRequestScope::current();
  if (pRequest != nullptr && exposeErrors()) {
    pRequest->sExposedError = bHasText && !sWhat.empty() ? sWhat : "an exception of type " + sType;
  }
  // The engine's families were traced with their code where they were
  // raised, and again where the request ends.
  if (bOurs) return;
  // A request without a context of its own (the engine driven directly) is
  // named from what the engine knows.
  std::unique_ptr<TeskRequestScope> pScope;
  if (pRequest == nullptr) pScope.reset(new TeskRequestScope(pcService, pcOperation, nullptr));
  const std::string sEntry = bHasText ? sType + ": " + sWhat : sType;
  TESK_TRACE_VALUE("Service threw an exception", sEntry.c_str(), TESK_TRACE_CRITICAL);
}

bool TeskDiagnostics::takeExposedError(std::string* pDetail) {
  TeskRequestContext* pRequest = TeskRequestScope::current();
  if (pRequest == nullptr || pRequest->sExposedError.empty()) return false;
  *pDetail = std::move(pRequest->sExposedError);
  pRequest->sExposedError.clear();
  return true;
}
