#include "platform/ui/gesture.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {

struct GestureState {
  int event_depth = 0;
  std::vector<const void*> held;  // windows with a press held
  std::vector<GestureObserver*> observers;

  bool Empty() const { return event_depth == 0 && held.empty() && observers.empty(); }
};

// Held through a plain pointer and freed whenever it empties: a thread-local
// object with a destructor would keep the library loaded until the host's
// thread ends (the C++ runtime pins it), and the host could never unload it.
thread_local GestureState* t_state = nullptr;

GestureState& State() {
  if (t_state == nullptr) t_state = new GestureState;
  return *t_state;
}

void ReleaseIfEmpty() {
  if (t_state != nullptr && t_state->Empty()) {
    delete t_state;
    t_state = nullptr;
  }
}

// Ends the gesture when nothing holds it open any more. An observer may
// start new input (a host callback that re-enters): it sees no gesture. The
// state is looked up afresh after each call, as the observer may free it.
void EndIfIdle() {
  for (;;) {
    GestureState* s = t_state;
    if (s == nullptr || s->event_depth > 0 || !s->held.empty() || s->observers.empty()) return;
    GestureObserver* o = s->observers.front();
    s->observers.erase(s->observers.begin());
    o->OnGestureEnd();
  }
}

}  // namespace

GestureObserver::~GestureObserver() {
  if (t_state == nullptr) return;
  auto& list = t_state->observers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  ReleaseIfEmpty();
}

InputEventScope::InputEventScope() { ++State().event_depth; }

InputEventScope::~InputEventScope() {
  --State().event_depth;
  EndIfIdle();
  ReleaseIfEmpty();
}

void BeginHeldPress(const void* window) {
  auto& held = State().held;
  if (std::find(held.begin(), held.end(), window) == held.end()) held.push_back(window);
}

void EndHeldPress(const void* window) {
  if (t_state == nullptr) return;
  auto& held = t_state->held;
  const auto it = std::find(held.begin(), held.end(), window);
  if (it == held.end()) return;
  held.erase(it);
  EndIfIdle();
  ReleaseIfEmpty();
}

void EndHeldPresses() {
  if (t_state == nullptr) return;
  t_state->held.clear();
  EndIfIdle();
  ReleaseIfEmpty();
}

bool InGesture() {
  return t_state != nullptr && (t_state->event_depth > 0 || !t_state->held.empty());
}

bool InInputEvent() { return t_state != nullptr && t_state->event_depth > 0; }

void NotifyAtGestureEnd(GestureObserver* observer) {
  if (!InGesture()) return;
  auto& list = t_state->observers;
  if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

}  // namespace ui
