// File: DebugAssert.cpp
#include "common/DebugAssert.h"

#if TESK_DEBUG_ASSERTS

#include <cstdio>
#include <cstdlib>

namespace tesk {

void debugAssertFailed(const char* pcCondition, const char* pcWhat, const char* pcFile, int iLine) {
  std::fprintf(stderr, "Tesk debug assert failed: %s (%s:%d): %s\n", pcCondition, pcFile, iLine, pcWhat);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tesk

#endif
