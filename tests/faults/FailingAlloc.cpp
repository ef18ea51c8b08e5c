// File: FailingAlloc.cpp
// The program's allocation functions, counting on each thread and failing
// the one chosen by failAllocation. Blocks come from the C library's
// allocator, or from AddressSanitizer's when the program is built with it, so
// that the sanitizer still sees every block. free is not replaced; operator
// delete hands its block to the same allocator as free, since every block
// here, operator new's too, is a malloc'ed one.
#include "FailingAlloc.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
// AddressSanitizer's own functions, present only in its builds.
void* __interceptor_malloc(size_t) __attribute__((weak));
void* __interceptor_calloc(size_t, size_t) __attribute__((weak));
void* __interceptor_realloc(void*, size_t) __attribute__((weak));
int __interceptor_posix_memalign(void**, size_t, size_t) __attribute__((weak));
void __interceptor_free(void*) __attribute__((weak));
}

namespace {

// Constant-initialised, so that reading them needs no initialisation of its
// own on a thread's first allocation.
thread_local long t_iFailAt = 0;  // 0: not counting
thread_local long t_iCount = 0;
thread_local bool t_bFailed = false;
thread_local int t_iPaused = 0;  // inside NoFailures: not counted, never failed

thread_local void* t_apStack[48];  // where the failed allocation was asked for
thread_local int t_iStack = 0;

// True for the one allocation chosen to fail.
bool failNow() {
  if (t_iFailAt == 0 || t_iPaused != 0) return false;
  if (++t_iCount != t_iFailAt) return false;
  t_bFailed = true;
  ++t_iPaused;
  t_iStack = backtrace(t_apStack, 48);
  --t_iPaused;
  return true;
}

void* realMalloc(size_t n) { return __interceptor_malloc ? __interceptor_malloc(n) : __libc_malloc(n); }
void* realCalloc(size_t n, size_t m) { return __interceptor_calloc ? __interceptor_calloc(n, m) : __libc_calloc(n, m); }
void* realRealloc(void* p, size_t n) {
  return __interceptor_realloc ? __interceptor_realloc(p, n) : __libc_realloc(p, n);
}
int realMemalign(void** pp, size_t align, size_t n) {
  if (__interceptor_posix_memalign) return __interceptor_posix_memalign(pp, align, n);
  *pp = __libc_memalign(align, n);
  return *pp != nullptr ? 0 : ENOMEM;
}

void* newBlock(size_t n, bool bThrow) {
  void* p = failNow() ? nullptr : realMalloc(n != 0 ? n : 1);
  if (p == nullptr && bThrow) throw std::bad_alloc();
  return p;
}
void* newAligned(size_t n, size_t align, bool bThrow) {
  void* p = nullptr;
  if (failNow() || realMemalign(&p, align, n != 0 ? n : 1) != 0) p = nullptr;
  if (p == nullptr && bThrow) throw std::bad_alloc();
  return p;
}

// The first backtrace loads the unwinder: done once as the program starts,
// not inside a counted stretch nor anew in every child process.
const int g_iUnwinderLoaded = backtrace(t_apStack, 1);

}  // namespace

namespace faults {

void failAllocation(long iNth) {
  if (iNth != 0) {
    t_iCount = 0;
    t_bFailed = false;
    t_iStack = 0;
  }
  t_iFailAt = iNth;  // 0: the count and the result stay readable
}
std::string failureStack() {
  std::string s;
  char ac[64];
  for (int i = 1; i < t_iStack; ++i) {
    Dl_info info;
    if (dladdr(t_apStack[i], &info) == 0 || info.dli_fname == nullptr) continue;
    // The return address less one lies inside the call.
    const unsigned long iOffset =
        reinterpret_cast<unsigned long>(t_apStack[i]) - 1 - reinterpret_cast<unsigned long>(info.dli_fbase);
    snprintf(ac, sizeof ac, " 0x%lx\n", iOffset);
    s += info.dli_fname;
    s += ac;
  }
  return s;
}
long allocationsCounted() { return t_iCount; }
NoFailures::NoFailures() { ++t_iPaused; }
NoFailures::~NoFailures() { --t_iPaused; }
bool allocationFailed() { return t_bFailed; }

}  // namespace faults

extern "C" {

void* malloc(size_t n) {
  if (failNow()) {
    errno = ENOMEM;
    return nullptr;
  }
  return realMalloc(n);
}
void* calloc(size_t n, size_t m) {
  if (failNow()) {
    errno = ENOMEM;
    return nullptr;
  }
  return realCalloc(n, m);
}
void* realloc(void* p, size_t n) {
  if (p != nullptr && n == 0) return realRealloc(p, n);  // a release, not an allocation
  if (failNow()) {
    errno = ENOMEM;
    return nullptr;
  }
  return realRealloc(p, n);
}
int posix_memalign(void** pp, size_t align, size_t n) {
  if (failNow()) return ENOMEM;
  return realMemalign(pp, align, n);
}
void* aligned_alloc(size_t align, size_t n) {
  void* p = nullptr;
  if (failNow() || realMemalign(&p, align, n) != 0) {
    errno = ENOMEM;
    return nullptr;
  }
  return p;
}
void* memalign(size_t align, size_t n) { return aligned_alloc(align, n); }
char* strdup(const char* pc) {
  const size_t n = strlen(pc) + 1;
  char* p = static_cast<char*>(malloc(n));
  if (p != nullptr) memcpy(p, pc, n);
  return p;
}
char* strndup(const char* pc, size_t iMax) {
  const size_t n = strnlen(pc, iMax);
  char* p = static_cast<char*>(malloc(n + 1));
  if (p != nullptr) {
    memcpy(p, pc, n);
    p[n] = '\0';
  }
  return p;
}

// LeakSanitizer takes the dynamic loader's own blocks for reachable by
// looking at who called the allocator; through these functions the caller
// is this program, so the loader's bookkeeping while it opens a library
// (not the library's constructors, which run after) is named here instead.
const char* __lsan_default_suppressions() { return "leak:dl_open_worker_begin\n"; }

}  // extern "C"

void* operator new(size_t n) { return newBlock(n, true); }
void* operator new[](size_t n) { return newBlock(n, true); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return newBlock(n, false); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return newBlock(n, false); }
void* operator new(size_t n, std::align_val_t a) { return newAligned(n, static_cast<size_t>(a), true); }
void* operator new[](size_t n, std::align_val_t a) { return newAligned(n, static_cast<size_t>(a), true); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return newAligned(n, static_cast<size_t>(a), false);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return newAligned(n, static_cast<size_t>(a), false);
}

namespace {
void release(void* p) {
  if (__interceptor_free) {
    __interceptor_free(p);
  } else {
    __libc_free(p);
  }
}
}  // namespace

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
