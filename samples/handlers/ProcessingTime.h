// File: ProcessingTime.h
// What the two processing-time handlers share: the message-context property
// through which the request-flow handler hands its start time to the
// response-flow handler, and the clock.
#ifndef TESK_SAMPLES_PROCESSINGTIME_H
#define TESK_SAMPLES_PROCESSINGTIME_H

#include <time.h>

namespace processingtime {

// The property holding the start time: microseconds of the monotonic clock,
// as decimal text.
const char kStartProperty[] = "tesk.processingTime.start";

inline long long nowMicros() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

}  // namespace processingtime

#endif
