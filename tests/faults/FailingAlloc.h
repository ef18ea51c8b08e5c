// File: FailingAlloc.h
// The allocation functions of the test program (FailingAlloc.cpp) can make
// one chosen allocation of the calling thread fail: malloc, calloc, realloc,
// the aligned forms, strdup, strndup and every operator new. The engine, the
// parser library and the services allocate through these, since the program's
// own definitions come first in the dynamic loader's lookup.
#ifndef TESK_TESTS_FAULTS_FAILINGALLOC_H
#define TESK_TESTS_FAULTS_FAILINGALLOC_H

#include <string>

namespace faults {

// From now on, the calling thread's iNth allocation (1 the next one) fails,
// once; the allocations after it succeed again. 0 stops counting and failing
// (what allocationsCounted and allocationFailed say stays).
void failAllocation(long iNth);
// The allocations counted on this thread since failAllocation.
long allocationsCounted();
// Whether the chosen allocation has come and failed.
bool allocationFailed();
// Where the failed allocation was asked for: one line per frame, the
// object's path and the offset in it (for addr2line), innermost first.
std::string failureStack();

// While one lives, the calling thread's allocations are neither counted nor
// failed: for the test's own work inside a counted stretch (the in-memory
// transport's bookkeeping).
class NoFailures {
 public:
  NoFailures();
  ~NoFailures();
  NoFailures(const NoFailures&) = delete;
  NoFailures& operator=(const NoFailures&) = delete;
};

}  // namespace faults

#endif
