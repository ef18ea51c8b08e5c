// File: CountingLocks.h
// Replaces the lock calls of the C library's threads (mutexes, as std::mutex
// uses them, and read-write locks, as std::shared_mutex does) in a benchmark
// program with ones that count every call on the calling thread, so that the
// benchmark can say how many locks a request takes. Include this header in
// exactly one source file of the program; not for sanitizer builds.
#ifndef TESK_BENCH_ENGINE_COUNTINGLOCKS_H
#define TESK_BENCH_ENGINE_COUNTINGLOCKS_H

#include <pthread.h>

namespace tesk_counting {
inline thread_local long t_lLocks = 0;
// The locks taken so far by the calling thread.
inline long threadLocks() { return t_lLocks; }
}  // namespace tesk_counting

// The C library's own entries, under the names it keeps for compatibility.
extern "C" {
int tesk_real_mutex_lock(pthread_mutex_t*);
int tesk_real_mutex_trylock(pthread_mutex_t*);
int tesk_real_rwlock_rdlock(pthread_rwlock_t*);
int tesk_real_rwlock_wrlock(pthread_rwlock_t*);
}
__asm__(".symver tesk_real_mutex_lock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver tesk_real_mutex_trylock,__pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver tesk_real_rwlock_rdlock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver tesk_real_rwlock_wrlock,__pthread_rwlock_wrlock@GLIBC_2.2.5");

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* p) {
  ++tesk_counting::t_lLocks;
  return tesk_real_mutex_lock(p);
}
int pthread_mutex_trylock(pthread_mutex_t* p) {
  ++tesk_counting::t_lLocks;
  return tesk_real_mutex_trylock(p);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* p) {
  ++tesk_counting::t_lLocks;
  return tesk_real_rwlock_rdlock(p);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* p) {
  ++tesk_counting::t_lLocks;
  return tesk_real_rwlock_wrlock(p);
}
}

#endif
