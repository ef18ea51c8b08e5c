// File: SharedObject.h
// Base of the handler loader, the handler pool and the five pools: each guards
// itself with its own non-recursive mutex. Lock only through ScopedLock, so
// that every way out (an exception included) releases the lock.
//
// Lock order across handlers/: the handler pool, then a scope pool, then the
// loader. On the way of a request none of these locks is taken: the pools
// keep their idle objects in lock-free stores and lock only to wait for an
// application-scope instance, to file what their lock-free part cannot hold,
// and (the loader) to make a new instance.
#ifndef TESK_HANDLERS_SHAREDOBJECT_H
#define TESK_HANDLERS_SHAREDOBJECT_H

#include <pthread.h>

class SharedObject {
 public:
  SharedObject();  // a mutex with default attributes (not recursive)
  virtual ~SharedObject();
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;

  // Each returns 0.
  int lock();
  int unlock();

 private:
  bool m_bLocked;           // set while the lock is held; informational only
  pthread_mutex_t m_Mutex;  // owned; created here, destroyed in the destructor
};

// Holds the object's lock for one scope; neither copyable nor movable.
class ScopedLock {
 public:
  explicit ScopedLock(SharedObject& rObject) : m_rObject(rObject) { m_rObject.lock(); }
  ~ScopedLock() { m_rObject.unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  SharedObject& m_rObject;
};

#endif
