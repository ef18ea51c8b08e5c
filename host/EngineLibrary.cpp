// File: EngineLibrary.cpp
#include "EngineLibrary.h"

#include <cxxabi.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <type_traits>
#include <typeinfo>

#include "TeskException.h"
#include "TeskDeployedItems.h"
#include "TeskServer.h"
#include "TeskSession.h"

namespace teskhost {

// The entry points are looked up by name; their types are those of the header.
static_assert(std::is_same_v<EngineLibrary::InitializeFn, decltype(&initialize_module)>);
static_assert(std::is_same_v<EngineLibrary::ProcessFn, decltype(&process_request)>);
static_assert(std::is_same_v<EngineLibrary::UninitializeFn, decltype(&uninitialize_module)>);
static_assert(std::is_same_v<EndSessionHook, decltype(&tesk_end_session)>);
static_assert(std::is_same_v<EngineLibrary::VisitDeploymentFn, decltype(&tesk_visit_deployment)>);

namespace {

// process_request has C++ linkage: its symbol is the ordinary mangled name of
// int process_request(SOAPTransport*).
constexpr const char* kProcessSymbol = "_Z15process_requestP13SOAPTransport";
constexpr const char* kEndSessionSymbol = "tesk_end_session";
constexpr const char* kVisitDeploymentSymbol = "tesk_visit_deployment";

// The type names of the engine's exception families; the host does not link
// the engine, so it recognises them by name rather than by catching them.
constexpr const char* kEngineExceptionTypes[] = {"19TeskEngineException", "19TeskConfigException",
                                                 "17TeskSoapException", "17TeskWsddException", "16TeskGenException"};

bool isEngineException(const std::type_info* type) {
  if (type == nullptr) return false;
  for (const char* name : kEngineExceptionTypes) {
    if (std::strcmp(type->name(), name) == 0) return true;
  }
  return false;
}

}  // namespace

// The engine keeps libraries of its own open, which need its symbols.
EngineLibrary::~EngineLibrary() { m_Library.release(); }

bool EngineLibrary::open(const std::string& path, std::string* error) {
  if (!m_Library.open(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
    *error = "library missing: the engine library '" + path + "' cannot be opened: " + m_Library.reason();
    return false;
  }
  m_pInitialize = m_Library.function<InitializeFn>("initialize_module");
  m_pProcess = m_Library.function<ProcessFn>(kProcessSymbol);
  m_pUninitialize = m_Library.function<UninitializeFn>("uninitialize_module");
  // The optional ones: an older engine lacks them.
  m_pEndSession = m_Library.function<EndSessionHook>(kEndSessionSymbol);
  m_pVisitDeployment = m_Library.function<VisitDeploymentFn>(kVisitDeploymentSymbol);
  if (m_pInitialize == nullptr || m_pProcess == nullptr || m_pUninitialize == nullptr) {
    *error = "library missing: '" + path +
             "' is not a Tesk engine (initialize_module, process_request or uninitialize_module "
             "not exported)";
    return false;
  }
  return true;
}

bool EngineLibrary::initialize(std::string* error, bool* pbRaised) {
  *pbRaised = false;
  int rc = -1;
  try {
    rc = m_pInitialize(1);
  } catch (...) {
    *pbRaised = true;
    *error = describeCurrentException();
    return false;
  }
  if (rc != 0) {
    *error = "initialize_module answered " + std::to_string(rc);
    return false;
  }
  m_bInitialized = true;
  return true;
}

void EngineLibrary::uninitialize() {
  if (!m_bInitialized) return;
  m_bInitialized = false;
  m_pUninitialize();
}

std::string defaultEnginePath() {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  std::string dir = ".";
  if (n > 0) {
    exe[n] = '\0';
    std::string self(exe);
    std::size_t slash = self.rfind('/');
    if (slash != std::string::npos) dir = self.substr(0, slash);
  }
  const char* const kCandidates[] = {"/../lib/libserver_engine.so.0", "/../Tesk/libs/libserver_engine.so.0"};
  for (const char* c : kCandidates) {
    std::string path = dir + c;
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return dir + kCandidates[0];
}

// Not checked for the dynamic type: that check needs the engine's type
// information, which only the engine library has.
__attribute__((no_sanitize("vptr"))) std::string describeCurrentException() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  try {
    throw;
  } catch (std::exception& e) {
    if (isEngineException(type)) {
      // The engine's families keep their text behind the non-const what().
      return static_cast<TeskException&>(e).what();
    }
    return std::string(e.what());
  } catch (...) {
  }
  if (type == nullptr) return "an unknown exception";
  int status = 0;
  char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable != nullptr ? readable : type->name();
  std::free(readable);
  return "an exception of type " + name;
}

}  // namespace teskhost
