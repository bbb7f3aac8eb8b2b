/*
 * Keeps the two modifier flags as SetModifierKeys last set them; both are false before that.
 */
#include "platform/ui/keyboard.h"

namespace ui {

namespace {
bool g_shift = false;
bool g_control = false;
}  // namespace

bool IsShiftDown() { return g_shift; }
bool IsControlDown() { return g_control; }

void SetModifierKeys(bool shift, bool control) {
  g_shift = shift;
  g_control = control;
}

}  // namespace ui
