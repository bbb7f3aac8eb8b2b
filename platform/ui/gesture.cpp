#include "platform/ui/gesture.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {

struct GestureState {
  int event_depth = 0;
  std::vector<const void*> held;  // windows with a press held
  std::vector<GestureObserver*> observers;
};

GestureState& State() {
  thread_local GestureState state;
  return state;
}

// Ends the gesture when nothing holds it open any more. An observer may
// start new input (a host callback that re-enters): it sees no gesture.
void EndIfIdle() {
  GestureState& s = State();
  if (s.event_depth > 0 || !s.held.empty()) return;
  while (!s.observers.empty()) {
    GestureObserver* o = s.observers.front();
    s.observers.erase(s.observers.begin());
    o->OnGestureEnd();
  }
}

}  // namespace

GestureObserver::~GestureObserver() {
  auto& list = State().observers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

InputEventScope::InputEventScope() { ++State().event_depth; }

InputEventScope::~InputEventScope() {
  --State().event_depth;
  EndIfIdle();
}

void BeginHeldPress(const void* window) {
  auto& held = State().held;
  if (std::find(held.begin(), held.end(), window) == held.end()) held.push_back(window);
}

void EndHeldPress(const void* window) {
  auto& held = State().held;
  const auto it = std::find(held.begin(), held.end(), window);
  if (it == held.end()) return;
  held.erase(it);
  EndIfIdle();
}

bool InGesture() { return State().event_depth > 0 || !State().held.empty(); }

bool InInputEvent() { return State().event_depth > 0; }

void NotifyAtGestureEnd(GestureObserver* observer) {
  if (!InGesture()) return;
  auto& list = State().observers;
  if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

}  // namespace ui
