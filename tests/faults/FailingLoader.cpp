// File: FailingLoader.cpp
// dlopen, dlsym and dlerror of the test program: the program's definitions
// come first in the dynamic loader's lookup, so the engine library's calls
// arrive here; the real functions are the next definitions after the
// program's (AddressSanitizer's dlopen in its builds, then the C library's).
#include "FailingLoader.h"

#include <dlfcn.h>
#include <link.h>
#include <string.h>

// AddressSanitizer looks its real functions up through dlsym while it starts,
// before its shadow memory exists: the functions on that path must not be
// instrumented.
#define TESK_UNINSTRUMENTED __attribute__((no_sanitize("address")))

namespace {

using DlopenFn = void* (*)(const char*, int);
using DlsymFn = void* (*)(void*, const char*);
using DlerrorFn = char* (*)();

// The C library's dlsym: a plain pointer, filled on first use (a guarded
// static would need the C++ runtime before it has started).
DlsymFn g_pfnRealDlsym = nullptr;
TESK_UNINSTRUMENTED DlsymFn realDlsym() {
  if (g_pfnRealDlsym == nullptr) g_pfnRealDlsym = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
  return g_pfnRealDlsym;
}
DlopenFn realDlopen() {
  static const DlopenFn s_pfn = reinterpret_cast<DlopenFn>(realDlsym()(RTLD_NEXT, "dlopen"));
  return s_pfn;
}
DlerrorFn realDlerror() {
  static const DlerrorFn s_pfn = reinterpret_cast<DlerrorFn>(realDlsym()(RTLD_NEXT, "dlerror"));
  return s_pfn;
}

thread_local int t_iFailAt = 0;
thread_local int t_iCount = 0;
thread_local bool t_bFailed = false;
thread_local bool t_bErrorPending = false;  // the next dlerror reports the injected failure
std::string g_sCall, g_sLibrary;

char g_acReason[] = "injected failure of the dynamic loader";

// Whether the caller's code lies in the engine library.
bool fromEngine(const void* pCaller) {
  Dl_info info;
  return dladdr(pCaller, &info) != 0 && info.dli_fname != nullptr &&
         strstr(info.dli_fname, "libserver_engine") != nullptr;
}

TESK_UNINSTRUMENTED bool failNow(const void* pCaller) {
  if (t_iFailAt == 0 || !fromEngine(pCaller)) return false;
  if (++t_iCount != t_iFailAt) return false;
  t_bFailed = true;
  t_bErrorPending = true;
  return true;
}

std::string pathOf(void* pHandle) {
  link_map* pMap = nullptr;
  if (pHandle == nullptr || dlinfo(pHandle, RTLD_DI_LINKMAP, &pMap) != 0 || pMap == nullptr) return "";
  return pMap->l_name != nullptr ? pMap->l_name : "";
}

}  // namespace

namespace faults {

void failLoaderCall(int iNth) {
  if (iNth != 0) {
    t_iCount = 0;
    t_bFailed = false;
    g_sCall.clear();
    g_sLibrary.clear();
  }
  t_iFailAt = iNth;
}
int loaderCallsCounted() { return t_iCount; }
bool loaderCallFailed() { return t_bFailed; }
const std::string& failedCall() { return g_sCall; }
const std::string& failedLibrary() { return g_sLibrary; }
const char* injectedReason() { return g_acReason; }

}  // namespace faults

extern "C" {

void* dlopen(const char* pcPath, int iFlags) {
  if (failNow(__builtin_return_address(0))) {
    g_sCall = "dlopen";
    g_sLibrary = pcPath != nullptr ? pcPath : "";
    return nullptr;
  }
  return realDlopen()(pcPath, iFlags);
}

// Looks a symbol up in a library handle, failing the chosen call.
TESK_UNINSTRUMENTED void* tesk_faults_dlsym(void* pHandle, const char* pcName, void* pCaller) {
  if (failNow(pCaller)) {
    g_sCall = std::string("dlsym '") + pcName + "'";
    g_sLibrary = pathOf(pHandle);
    return nullptr;
  }
  return realDlsym()(pHandle, pcName);
}
TESK_UNINSTRUMENTED void* tesk_faults_real_dlsym() { return reinterpret_cast<void*>(realDlsym()); }

// dlsym itself. RTLD_NEXT and RTLD_DEFAULT are resolved from the caller's
// place, so those calls jump straight into the C library's dlsym with the
// caller's return address still on the stack; a handle's lookup goes to
// tesk_faults_dlsym with the caller's address as third argument.
__asm__(
    ".text\n"
    ".globl dlsym\n"
    ".type dlsym, @function\n"
    "dlsym:\n"
    "  cmpq $-1, %rdi\n"
    "  je 1f\n"
    "  testq %rdi, %rdi\n"
    "  je 1f\n"
    "  movq (%rsp), %rdx\n"
    "  jmp tesk_faults_dlsym@PLT\n"
    "1:\n"
    "  pushq %rdi\n"
    "  pushq %rsi\n"
    "  subq $8, %rsp\n"
    "  call tesk_faults_real_dlsym@PLT\n"
    "  addq $8, %rsp\n"
    "  popq %rsi\n"
    "  popq %rdi\n"
    "  jmp *%rax\n"
    ".size dlsym, .-dlsym\n");

char* dlerror() {
  if (t_bErrorPending) {
    t_bErrorPending = false;
    realDlerror()();  // the loader's own state is cleared as well
    return g_acReason;
  }
  return realDlerror()();
}

}  // extern "C"
