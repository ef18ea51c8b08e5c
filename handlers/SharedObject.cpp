// File: SharedObject.cpp
#include "handlers/SharedObject.h"

// Wraps one mutex; lock and unlock change the flag only while it is held, after locking and before
// unlocking.
SharedObject::SharedObject() : m_bLocked(false) { pthread_mutex_init(&m_Mutex, nullptr); }

SharedObject::~SharedObject() { pthread_mutex_destroy(&m_Mutex); }

int SharedObject::lock() {
  pthread_mutex_lock(&m_Mutex);
  m_bLocked = true;
  return 0;
}

int SharedObject::unlock() {
  m_bLocked = false;
  pthread_mutex_unlock(&m_Mutex);
  return 0;
}
