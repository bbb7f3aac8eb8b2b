// ReferenceCounted: a count of holders for objects shared by several owners
// (a skin and the widgets that show one of its images). Each holder adds one
// when it takes the object and releases one when it lets go; the release
// that brings the count from 1 to 0 deletes the object. The count is atomic:
// the skin registry is shared by instances whose GUIs run on different
// threads, and their widgets take and release the same images.
#pragma once

#include <atomic>

// The count may not be the object's first base; the virtual destructor
// deletes the whole object, which g++ 12's optimiser does not see when it
// inlines a release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
class ReferenceCounted {
 public:
  ReferenceCounted() = default;
  ReferenceCounted(const ReferenceCounted&) = delete;
  ReferenceCounted& operator=(const ReferenceCounted&) = delete;

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the object when this was the last reference.
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
  }
  int RefCount() const { return refs_.load(std::memory_order_acquire); }

 protected:
  virtual ~ReferenceCounted() = default;

 private:
  std::atomic<int> refs_{0};
};
#pragma GCC diagnostic pop
