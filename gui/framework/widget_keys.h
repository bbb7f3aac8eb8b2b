// Key codes the widgets react to, as the window layer delivers them
// (Windows virtual-key numbers).
#pragma once

namespace widget_keys {
constexpr unsigned kBackspace = 0x08;
constexpr unsigned kTab = 0x09;
constexpr unsigned kReturn = 0x0d;
constexpr unsigned kEscape = 0x1b;
constexpr unsigned kSpace = 0x20;
constexpr unsigned kPageUp = 0x21;
constexpr unsigned kPageDown = 0x22;
constexpr unsigned kEnd = 0x23;
constexpr unsigned kHome = 0x24;
constexpr unsigned kLeft = 0x25;
constexpr unsigned kUp = 0x26;
constexpr unsigned kRight = 0x27;
constexpr unsigned kDown = 0x28;
constexpr unsigned kDelete = 0x2e;
}  // namespace widget_keys
