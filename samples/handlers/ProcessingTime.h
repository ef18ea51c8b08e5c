// File: ProcessingTime.h
// What the two processing-time handlers share: the message-context property
// through which the request-flow handler hands its start time to the
// response-flow handler, the clock, and the creation of handler records.
#ifndef TESK_SAMPLES_PROCESSINGTIME_H
#define TESK_SAMPLES_PROCESSINGTIME_H

#include <time.h>

#include <new>

#include "BasicHandler.h"
#include "HandlerBase.h"

namespace processingtime {

// The property holding the start time: microseconds of the monotonic clock,
// as decimal text.
const char kStartProperty[] = "tesk.processingTime.start";

inline long long nowMicros() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

// GetClassInstance and DestroyInstance for a handler class H.
template <class H>
int createRecord(BasicHandler** ppOut) {
  if (ppOut == nullptr) return -1;
  *ppOut = nullptr;
  BasicHandler* pRecord = new (std::nothrow) BasicHandler;
  H* pHandler = new (std::nothrow) H;
  if (pRecord == nullptr || pHandler == nullptr) {
    delete pRecord;
    delete pHandler;
    return -1;
  }
  pRecord->instance = static_cast<HandlerBase*>(pHandler);
  pRecord->cTable = nullptr;
  *ppOut = pRecord;
  return 0;
}

inline int destroyRecord(BasicHandler* pRecord) {
  if (pRecord == nullptr) return -1;
  delete static_cast<HandlerBase*>(pRecord->instance);
  delete pRecord;
  return 0;
}

}  // namespace processingtime

#endif
