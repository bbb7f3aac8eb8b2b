// Which modifier keys are held, for code that asks while it handles an
// event (Shift reverses the tab order). The X11 backend keeps it from the
// events it reads, as of the event being handled; off-screen, the code that
// injects events (tests) sets it.
//
// GUI thread only.
#pragma once

namespace ui {

bool IsShiftDown();
bool IsControlDown();
void SetModifierKeys(bool shift, bool control);

}  // namespace ui
