// The observer list of document objects: views, parameters and tests
// subscribe and are told numeric codes (9 selection, 14 plugs changed, 16
// deleted, 17 child added, 28 programs, 31 value, 35 rectangle, ...).
// Broadcasts go over a copy of the list, so an observer may unsubscribe
// while it is told. On destruction the head observer is told 8 (going away)
// until the list is empty. GUI thread only.
#pragma once

#include <algorithm>
#include <list>

class DocNotifier;

class DocObserver {
public:
  virtual ~DocObserver() = default;
  virtual void OnNotify(DocNotifier* from, int code, void* data) = 0;
};

class DocNotifier {
public:
  DocNotifier() = default;
  DocNotifier(const DocNotifier&) = delete;
  DocNotifier& operator=(const DocNotifier&) = delete;
  virtual ~DocNotifier() { DetachAll(8); }

  void AddListener(DocObserver* o) { listeners_.push_back(o); }
  void RemoveListener(DocObserver* o) {
    auto it = std::find(listeners_.begin(), listeners_.end(), o);
    if (it != listeners_.end()) listeners_.erase(it);
  }
  bool HasListeners() const { return !listeners_.empty(); }

  // Over a copy: each copied observer still subscribed is told.
  void NotifySafe(int code, void* data = nullptr) {
    const std::list<DocObserver*> copy = listeners_;
    for (DocObserver* o : copy) {
      if (std::find(listeners_.begin(), listeners_.end(), o) != listeners_.end())
        o->OnNotify(this, code, data);
    }
  }
  // Tells the head observer `code` until the list is empty; an observer
  // that does not unsubscribe in answer is taken out, so this ends.
  void DetachAll(int code) {
    while (!listeners_.empty()) {
      DocObserver* head = listeners_.front();
      head->OnNotify(this, code, nullptr);
      if (!listeners_.empty() && listeners_.front() == head) listeners_.pop_front();
    }
  }

private:
  std::list<DocObserver*> listeners_;
};
