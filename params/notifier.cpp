/*
 * Keeps an ordered listener list and offers three ways to call it: directly, from a copy, or by
 * draining it until empty.
 */
#include "params/notifier.h"

#include <algorithm>
#include <iterator>
#include <vector>

void Notifier::AddListener(Notifiable* listener) { listeners_.push_back(listener); }

// Takes out one entry per call, so a listener added twice is still called once per notification
// afterwards.
void Notifier::RemoveListener(Notifiable* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

bool Notifier::Contains(const Notifiable* listener) const {
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void Notifier::Notify(int code, void* data) {
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    Notifiable* listener = *it;
    // Steps on before the call, so a callback must not remove the listener that comes next;
    // NotifySafe allows that.
    ++it;
    listener->OnNotify(this, code, data);
  }
}

void Notifier::NotifySafe(int code, void* data) {
  const std::vector<Notifiable*> copy(listeners_.begin(), listeners_.end());
  for (Notifiable* listener : copy) {
    // Skips listeners removed earlier in this round. Those added during it are not in the copy and
    // wait for the next.
    if (Contains(listener)) listener->OnNotify(this, code, data);
  }
}

void Notifier::DrainWith(int code) {
  while (!listeners_.empty()) {
    Notifiable* head = listeners_.front();
    // A listener is expected to unsubscribe when called; the size taken beforehand shows whether
    // the list changed.
    const std::size_t before = listeners_.size();
    head->OnNotify(this, code, nullptr);
    // A listener that stayed at the head without unsubscribing would make
    // this loop endless: take it out.
    if (listeners_.size() == before && !listeners_.empty() && listeners_.front() == head)
      listeners_.pop_front();
  }
}

void Notifier::DetachAll(int code) { DrainWith(code); }

Notifier2::~Notifier2() { DrainWith(notify::kGoingAway); }
