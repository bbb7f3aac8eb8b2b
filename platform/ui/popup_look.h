// How popups look and act, the same on every backend: the layout and
// drawing of a popup menu (rows, separators, check marks, greyed items, the
// highlighted row, columns when it is taller than the screen), its answers
// to the pointer and keys, and a tooltip (text wrapped to a maximum width
// in a framed box).
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/ui/menu.h"

namespace ui {

struct MenuLayout {
  CSize size;
  std::vector<CRect> rows;  // one per item, in menu coordinates
};

// Measures the items with `dc`'s text engine (its font is changed). Rows
// that would reach below `max_height` start a new column to the right.
MenuLayout LayOutMenu(gfx::CDC& dc, const Menu& menu, int max_height = gfx::kMaxSurfaceSide);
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
// off the right or bottom edge; above `at.y - anchor_height` when flipped
// upwards, so that it does not cover the control it drops from).
CPoint PlacePopup(CPoint at, CSize size, CSize screen, int anchor_height = 0);

// A showing popup menu's state and its answers to input, in the menu's own
// coordinates. A press outside or Escape cancels; a release over an item
// (after a click, or a press dragged onto it) or Return on the lit item
// chooses; the pointer, Up, Down, Home and End move the light.
class MenuTracker {
 public:
  // Key codes of Key (as the window's key events).
  static constexpr unsigned kReturn = 0x0d;
  static constexpr unsigned kEscape = 0x1b;
  static constexpr unsigned kEnd = 0x23;
  static constexpr unsigned kHome = 0x24;
  static constexpr unsigned kUp = 0x26;
  static constexpr unsigned kDown = 0x28;

  struct Answer {
    bool redraw = false;  // the light moved
    bool done = false;    // the menu ends with `chosen` (0: nothing)
    int chosen = 0;
  };

  // Lays `menu` out for a screen `screen_height` pixels high and lights
  // the menu's own highlight.
  void Start(const Menu& menu, int screen_height);
  const Menu& GetMenu() const { return menu_; }
  const MenuLayout& Layout() const { return layout_; }
  int Highlight() const { return highlight_; }
  void Draw(gfx::CDC& dc) const { DrawMenu(dc, menu_, layout_, highlight_); }

  Answer Move(CPoint p);
  Answer Press(CPoint p);
  Answer Release(CPoint p);
  Answer Key(unsigned key);

 private:
  Answer Light(int item);
  bool Inside(CPoint p) const;

  Menu menu_;
  MenuLayout layout_;
  int highlight_ = -1;
};

// The off-screen stand-in for the real window's popup menus (tests, with
// SetPopupMenuPresenter): keeps the menu showing as an image at its place
// on a screen of the given size and takes pointer and keys the way the
// real popup does (popup coordinates).
class OffscreenMenuPresenter : public PopupMenuPresenter {
 public:
  explicit OffscreenMenuPresenter(CSize screen = CSize(1280, 1024)) : screen_(screen) {}
  void Show(const Menu& menu, CPoint screen, MenuDone done) override;
  void Cancel() override;

  bool IsShowing() const { return image_ != nullptr; }
  CRect ScreenRect() const { return rect_; }
  const MenuTracker& Tracker() const { return tracker_; }
  // The popup as drawn; null while none shows.
  gfx::CDC* Image() { return image_.get(); }
  // The middle of item `i` in popup coordinates.
  CPoint ItemCentre(int i) const;

  void Move(CPoint p) { Act(tracker_.Move(p)); }
  void Press(CPoint p) { Act(tracker_.Press(p)); }
  void Release(CPoint p) { Act(tracker_.Release(p)); }
  void Click(CPoint p) {
    Press(p);
    if (IsShowing()) Release(p);
  }
  void Key(unsigned key) { Act(tracker_.Key(key)); }

 private:
  void Act(const MenuTracker::Answer& answer);

  CSize screen_;
  MenuTracker tracker_;
  std::unique_ptr<gfx::CDC> image_;
  CRect rect_;
  MenuDone done_;
};

}  // namespace ui
