// MyThreadSafeString: a text value that several threads read and write.
// Get answers a copy that later Set calls do not change; a reader never
// sees a mixture of two texts.
//
// Threads: any but the audio thread (Get and Set wait for the lock, and
// copying a text may allocate).
#pragma once

#include <mutex>

#include "platform/mfc/afx.h"

class MyThreadSafeString {
 public:
  MyThreadSafeString() = default;
  MyThreadSafeString(const MyThreadSafeString&) = delete;
  MyThreadSafeString& operator=(const MyThreadSafeString&) = delete;
  virtual ~MyThreadSafeString() = default;

  CString Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void Set(const CString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = text;
  }

 private:
  mutable std::mutex mutex_;
  CString value_;
};
