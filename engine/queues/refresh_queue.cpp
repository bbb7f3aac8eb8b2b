// RefreshQueue: a lock-free stack of intrusive links that the consumer takes
// whole and reverses into arrival order. Producers only push and the
// consumer only takes everything at once, so no node is ever popped singly
// and reused under a producer (no ABA).
#include "engine/queues/refresh_queue.h"

bool RefreshQueue::Push(Refreshable* object) {
  if (object == nullptr || object->queued_.exchange(true, std::memory_order_acq_rel)) return false;
  object->next_ = head_.load(std::memory_order_relaxed);
  while (!head_.compare_exchange_weak(object->next_, object, std::memory_order_release,
                                      std::memory_order_relaxed)) {
  }
  return true;
}

Refreshable* RefreshQueue::TakeAll() {
  Refreshable* newest = head_.exchange(nullptr, std::memory_order_acquire);
  Refreshable* oldest = nullptr;
  while (newest != nullptr) {
    Refreshable* next = newest->next_;
    newest->next_ = oldest;
    oldest = newest;
    newest = next;
  }
  return oldest;
}

void RefreshQueue::Drain() {
  while (Refreshable* entry = TakeAll()) {
    while (entry != nullptr) {
      // Read the link before the mark is cleared: from then on a producer
      // may queue the object again and reuse it.
      Refreshable* next = entry->next_;
      entry->next_ = nullptr;
      entry->queued_.store(false, std::memory_order_release);
      entry->Refresh();
      entry = next;
    }
  }
}

void RefreshQueue::Clear() {
  for (Refreshable* entry = TakeAll(); entry != nullptr;) {
    Refreshable* next = entry->next_;
    entry->next_ = nullptr;
    entry->queued_.store(false, std::memory_order_release);
    entry = next;
  }
}
