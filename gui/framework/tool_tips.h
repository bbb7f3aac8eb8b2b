// Tooltips of the visual objects: when the pointer rests over an object
// with the tooltip style for kDelayMs, the object's GetToolTipText shows in
// a tip below the pointer (through the native window, which may place it
// outside the window). Moving the pointer, leaving the window, a press, a
// key or the wheel takes the tip down; the delay starts again from the next
// rest. The delay is measured on the visual objects' clock, at the idle
// calls the host gives the editor.
//
// GUI thread only; one tip for the process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mfc/types.h"

class CWndOb;

class CToolTips {
 public:
  // The tooltip control's initial delay.
  static constexpr std::uint32_t kDelayMs = 500;

  // The pointer moved to `client` in the native window of `window`.
  static void MouseMoved(CWndOb* window, CPoint client);
  // A press, key, wheel turn or the pointer leaving: the tip goes and
  // nothing shows until the pointer moves again.
  static void Hide();
  // The window object is closing: forget it.
  static void Forget(CWndOb* window);
  // Idle time: shows the tip once the pointer has rested long enough.
  static void Idle();
  // The text showing, empty when no tip shows.
  static const std::string& ShowingText();
};
