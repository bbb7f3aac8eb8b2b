// User gestures: the span of one press-drag-release on a window, or of one
// key, wheel or menu event. The window objects open and close them; code
// that tells others about the user's changes (host automation) asks whether
// one is open and is told when it closes, so that it can bracket everything
// one gesture changed.
//
// A press held on a window is a gesture until its release, until the window
// loses its capture or focus, or until the window goes away: whichever
// comes first ends it, so a drag cut short still ends.
//
// GUI thread only (the state is per thread).
#pragma once

namespace ui {

class GestureObserver {
 public:
  virtual ~GestureObserver();
  // The gesture this observer asked about has ended.
  virtual void OnGestureEnd() = 0;
};

// The dispatch of one input event (nested scopes count once).
class InputEventScope {
 public:
  InputEventScope();
  ~InputEventScope();
  InputEventScope(const InputEventScope&) = delete;
  InputEventScope& operator=(const InputEventScope&) = delete;
};

// A press held on `window` begins and ends. Ending a press that is not held
// does nothing.
void BeginHeldPress(const void* window);
void EndHeldPress(const void* window);
// The pointer has gone to a popup that grabs it: the windows will not see
// the releases of their presses, which end here.
void EndHeldPresses();

// An input event is being handled or a press is held.
bool InGesture();
// An input event is being handled (the user's own action, not an idle
// call that happens while a press is held).
bool InInputEvent();

// Calls the observer's OnGestureEnd once when the open gesture ends;
// asking twice within one gesture counts once. Outside a gesture: nothing.
void NotifyAtGestureEnd(GestureObserver* observer);

}  // namespace ui
