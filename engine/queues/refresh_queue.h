// RefreshQueue: how engine code asks the GUI thread to refresh document
// objects. The application owns one queue; a module's document twin, asked
// by its DSP half, puts itself on it, and the GUI pump drains it (before it
// reads the DSP-to-GUI queue); engine teardown clears it.
//
// An object is on the queue at most once: its queued mark is set by the
// request that queues it and cleared just before its Refresh runs, so two
// requests before a drain give one Refresh, and a request made during or
// after that Refresh queues it again.
//
// Threads: Push from any thread (the audio thread, and the GUI thread while
// the engine runs in immediate mode); Drain and Clear on the GUI thread.
// Push never blocks and never allocates: the links live in the objects and
// the list head is one atomic pointer, so the audio thread never waits for
// the GUI thread, whose Refresh calls may take long. Queued objects must
// outlive their entries (teardown clears the queue before they go).
#pragma once

#include <atomic>

class RefreshQueue;

class Refreshable {
 public:
  Refreshable() = default;
  Refreshable(const Refreshable&) = delete;
  Refreshable& operator=(const Refreshable&) = delete;
  virtual ~Refreshable() = default;

  // GUI thread, from RefreshQueue::Drain.
  virtual void Refresh() = 0;

  bool IsQueued() const { return queued_.load(std::memory_order_acquire); }

 private:
  friend class RefreshQueue;
  std::atomic<bool> queued_{false};
  Refreshable* next_ = nullptr;  // link while queued
};

class RefreshQueue {
 public:
  RefreshQueue() = default;
  RefreshQueue(const RefreshQueue&) = delete;
  RefreshQueue& operator=(const RefreshQueue&) = delete;

  // Any thread; lock-free. Queues the object unless it is queued already;
  // answers whether this call queued it.
  bool Push(Refreshable* object);
  // GUI thread: until the queue is empty, takes the entries in arrival
  // order, clears each one's mark and calls its Refresh. Objects queued
  // again by a Refresh are handled in the same pass.
  void Drain();
  // GUI thread: empties the queue and clears the marks without refreshing.
  void Clear();
  bool Empty() const { return head_.load(std::memory_order_acquire) == nullptr; }

 private:
  // Takes the whole list, oldest first.
  Refreshable* TakeAll();

  std::atomic<Refreshable*> head_{nullptr};  // newest first
};
