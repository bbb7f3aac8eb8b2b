// How popups look, the same on every backend: the layout and drawing of a
// popup menu (rows, separators, check marks, greyed items, the highlighted
// row) and of a tooltip (text wrapped to a maximum width in a framed box).
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/ui/menu.h"

namespace ui {

struct MenuLayout {
  CSize size;
  std::vector<CRect> rows;  // one per item, in menu coordinates
};

// Measures the items with `dc`'s text engine (its font is changed).
MenuLayout LayOutMenu(gfx::CDC& dc, const Menu& menu);
// Draws the menu at the origin of `dc`; `highlight` is an item index or -1.
void DrawMenu(gfx::CDC& dc, const Menu& menu, const MenuLayout& layout, int highlight);
// The enabled, non-separator item under `p`, or -1.
int MenuItemAt(const Menu& menu, const MenuLayout& layout, CPoint p);
// The next enabled item from `from` in direction `step` (+1/-1), wrapping;
// -1 when the menu has none.
int NextMenuItem(const Menu& menu, int from, int step);

// Tips wrap onto several lines at this width.
constexpr int kMaxTipWidth = 128;

struct ToolTipLayout {
  CSize size;
  std::vector<std::string> lines;
};
ToolTipLayout LayOutToolTip(gfx::CDC& dc, const std::string& text);
void DrawToolTip(gfx::CDC& dc, const ToolTipLayout& layout);

// The top-left that keeps a popup of `size` wanted at `at` on a screen of
// `screen` size (flipped to the other side of the point when it would run
// off the right or bottom edge).
CPoint PlacePopup(CPoint at, CSize size, CSize screen);

}  // namespace ui
