/*
 * File: TeskSharedLibrary.h
 * One open shared library (dlopen, dlsym, dlclose), closed when its owner goes.
 * Every library loader of the engine (transport, XML parser, handlers and
 * services) and of the hosts (the engine library, the start-up check of the
 * deployed libraries) opens libraries through it, so that a failure always
 * names the library and the dynamic loader's reason. Header-only, C++17;
 * nothing of it crosses a library boundary.
 *
 *   SharedLibrary lib;
 *   if (!lib.open(pcPath)) report(lib.error());
 *   auto pfnCreate = lib.function<CREATE_OBJECT1>("GetClassInstance");
 *   if (pfnCreate == nullptr) report(lib.error());
 */
#ifndef TESK_SHAREDLIBRARY_H
#define TESK_SHAREDLIBRARY_H

#include <dlfcn.h>

#include <string>
#include <utility>

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary() { close(); }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  SharedLibrary(SharedLibrary&& rOther) noexcept
      : m_pHandle(rOther.m_pHandle),
        m_sPath(std::move(rOther.m_sPath)),
        m_sError(std::move(rOther.m_sError)),
        m_sReason(std::move(rOther.m_sReason)) {
    rOther.m_pHandle = nullptr;
  }
  SharedLibrary& operator=(SharedLibrary&& rOther) noexcept {
    if (this != &rOther) {
      close();
      m_pHandle = rOther.m_pHandle;
      rOther.m_pHandle = nullptr;
      m_sPath = std::move(rOther.m_sPath);
      m_sError = std::move(rOther.m_sError);
      m_sReason = std::move(rOther.m_sReason);
    }
    return *this;
  }

  // Opens the library at pcPath with the dlopen flags (lazy symbol binding by
  // default); a library this object held before is closed first. false when
  // it cannot be opened: error() then tells why. A null or empty path opens
  // nothing (to the dynamic loader it would name the program itself).
  bool open(const char* pcPath, int iFlags = RTLD_LAZY) {
    close();
    m_sPath = pcPath != nullptr ? pcPath : "";
    m_sError.clear();
    m_sReason.clear();
    if (m_sPath.empty()) {
      fail(nullptr, "no library path given");
      return false;
    }
    ::dlerror();
    m_pHandle = ::dlopen(m_sPath.c_str(), iFlags);
    if (m_pHandle == nullptr) {
      fail(::dlerror(), "the library cannot be opened");
      return false;
    }
    return true;
  }

  // The address of the symbol, or null: error() then names the symbol, the
  // library and the reason. Null also when the library is not open.
  void* symbol(const char* pcName) {
    const std::string sName = pcName != nullptr ? pcName : "";
    if (m_pHandle == nullptr) {
      fail(nullptr, "not open, so '" + sName + "' cannot be looked up");
      return nullptr;
    }
    ::dlerror();
    void* pSymbol = ::dlsym(m_pHandle, sName.c_str());
    if (pSymbol == nullptr) fail(::dlerror(), "the symbol '" + sName + "' is null");
    return pSymbol;
  }
  // symbol() as a function pointer of type F.
  template <class F>
  F function(const char* pcName) {
    return reinterpret_cast<F>(symbol(pcName));
  }

  // Closes the library; nothing when none is open. The path and the last
  // error stay readable.
  void close() {
    if (m_pHandle != nullptr) ::dlclose(m_pHandle);
    m_pHandle = nullptr;
  }
  // Leaves the library loaded for good: the handle is handed back and this
  // object forgets it, so that neither close() nor the destructor closes it.
  void* release() {
    void* pHandle = m_pHandle;
    m_pHandle = nullptr;
    return pHandle;
  }

  bool isOpen() const { return m_pHandle != nullptr; }
  void* handle() const { return m_pHandle; }
  // The path given to the last open().
  const std::string& path() const { return m_sPath; }
  // Why the last open() or symbol() failed, the library's path in quotes
  // first, for example "'/x/libcalc.so': cannot open shared object file: No
  // such file or directory" or "'/x/libcalc.so': undefined symbol:
  // DestroyInstance"; empty while nothing failed.
  const std::string& error() const { return m_sError; }
  // The same without the path: "cannot open shared object file: ...".
  const std::string& reason() const { return m_sReason; }

 private:
  // The reason without the path that the loader's own text often begins with,
  // and the error as "'<path>': <reason>".
  void fail(const char* pcWhy, const std::string& sFallback) {
    m_sReason = pcWhy != nullptr && *pcWhy != '\0' ? std::string(pcWhy) : sFallback;
    const std::string sLead = m_sPath + ": ";
    if (m_sReason.compare(0, sLead.size(), sLead) == 0) m_sReason.erase(0, sLead.size());
    m_sError = "'" + m_sPath + "': " + m_sReason;
  }

  void* m_pHandle = nullptr;  // from dlopen; closed by close() unless released
  std::string m_sPath;
  std::string m_sError;
  std::string m_sReason;
};

#endif
