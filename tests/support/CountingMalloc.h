// File: CountingMalloc.h
// Replaces malloc, calloc and realloc of a benchmark program with ones that
// count every call on the calling thread, so that allocations made inside the
// engine and the parser library (which allocate with malloc as well as new)
// are counted too. Not for sanitizer builds: the sanitizers bring allocators
// of their own. Include this header in exactly one source file of the program.
#ifndef TESK_TESTS_COUNTINGMALLOC_H
#define TESK_TESTS_COUNTINGMALLOC_H

#include <cstddef>

namespace tesk_counting {
inline thread_local long t_lAllocations = 0;
// The allocations made so far by the calling thread.
inline long threadAllocations() { return t_lAllocations; }
}  // namespace tesk_counting

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  ++tesk_counting::t_lAllocations;
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  ++tesk_counting::t_lAllocations;
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  ++tesk_counting::t_lAllocations;
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

#endif
