// ReferenceCounted: a count of holders for objects shared by several owners
// (a skin and the widgets that show one of its images). Each holder adds one
// when it takes the object and releases one when it lets go; the release
// that brings the count from 1 to 0 deletes the object. GUI thread only:
// the count is a plain integer.
#pragma once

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

  void AddRef() { ++refs_; }
  // Deletes the object when this was the last reference.
  void Release() {
    if (--refs_ <= 0) delete this;
  }
  int RefCount() const { return refs_; }

 protected:
  virtual ~ReferenceCounted() = default;

 private:
  int refs_ = 0;
};
#pragma GCC diagnostic pop
