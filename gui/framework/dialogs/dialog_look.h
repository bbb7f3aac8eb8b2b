// How the dialogs drawn over a panel look: one face, frame, text and
// pressed-button colour, one button size and one font for all of them.
#pragma once

#include "platform/gfx/device_context.h"

namespace dialog_look {

constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 20;
constexpr COLORREF kFaceColour = RGB(236, 236, 236);
constexpr COLORREF kFrameColour = RGB(0, 0, 0);
constexpr COLORREF kTextColour = RGB(0, 0, 0);
constexpr COLORREF kPressedColour = RGB(200, 200, 200);
constexpr const char* kFontCategory = "control_edit";

}  // namespace dialog_look
