// CMutex and CSingleLock over std::recursive_mutex (the class library's
// mutex may be taken again by the thread that holds it). Never used on the
// audio thread: a lock the GUI thread holds could block it.
#pragma once

#include <mutex>

#include "platform/mfc/types.h"

class CSyncObject {
 public:
  virtual ~CSyncObject() = default;
  virtual bool Lock() = 0;
  virtual bool Unlock() = 0;
};

class CMutex : public CSyncObject {
 public:
  explicit CMutex(BOOL initiallyOwn = FALSE, const char* /*name*/ = nullptr) {
    if (initiallyOwn) m_mutex.lock();
  }
  bool Lock() override {
    m_mutex.lock();
    return true;
  }
  bool Unlock() override {
    m_mutex.unlock();
    return true;
  }

 private:
  std::recursive_mutex m_mutex;
};

class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE) : m_object(object) {
    if (initialLock) Lock();
  }
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  bool Lock() {
    if (!m_locked) m_locked = m_object->Lock();
    return m_locked;
  }
  bool Unlock() {
    if (m_locked) {
      m_object->Unlock();
      m_locked = false;
    }
    return true;
  }
  bool IsLocked() const { return m_locked; }

 private:
  CSyncObject* m_object;
  bool m_locked = false;
};
