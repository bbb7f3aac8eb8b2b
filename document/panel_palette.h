// The default skin's colours: tools/make_skin draws the skin's images and
// writes its font colours from them, and the built-in displays (analyser,
// envelope and curve editors, sequencers, keyboard, SoundFont boxes) draw
// with them. One accent colour; every text pair keeps a contrast of at
// least 4.5:1 (tests/gui/contrast_test.cpp checks each).
#pragma once

#include "platform/gfx/device_context.h"

namespace palette {

// The panel.
constexpr COLORREF kPanel = RGB(0xE3, 0xE5, 0xE8);      // background
constexpr COLORREF kPanelText = RGB(0x1E, 0x22, 0x28);  // labels and values
constexpr COLORREF kFrame = RGB(0x4E, 0x55, 0x5F);      // group frames, borders, titles
constexpr COLORREF kField = RGB(0xFF, 0xFF, 0xFF);      // edit fields, drop-downs, buttons
constexpr COLORREF kFieldHeld = RGB(0xC6, 0xCB, 0xD2);  // a button while held
constexpr COLORREF kAccent = RGB(0xE0, 0x66, 0x1A);     // values, lit states
constexpr COLORREF kTrack = RGB(0xB4, 0xBA, 0xC2);      // unlit scales and tracks
constexpr COLORREF kBody = RGB(0x3A, 0x40, 0x48);       // knob bodies and thumbs

// The displays' screens.
constexpr COLORREF kScreen = RGB(0x1B, 0x20, 0x27);
constexpr COLORREF kScreenGrid = RGB(0x2F, 0x37, 0x42);
constexpr COLORREF kScreenAxis = RGB(0x56, 0x61, 0x6F);
constexpr COLORREF kScreenText = RGB(0xC8, 0xD0, 0xDA);
constexpr COLORREF kScreenTrace = RGB(0xFF, 0x8C, 0x40);  // the accent, lit on a screen
constexpr COLORREF kScreenSelected = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kScreenWarning = RGB(0xFF, 0x6B, 0x6B);
constexpr COLORREF kScreenButton = RGB(0x33, 0x3C, 0x48);  // a button's face on a screen

}  // namespace palette
