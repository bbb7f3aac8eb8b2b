/*
 * Turns a menu or a tip text into a layout of rectangles or lines, draws from that layout, and
 * translates pointer and key input into menu choices. MenuTracker holds a copy of the menu with
 * its layout and lit item; its input methods return an Answer and leave redrawing and closing to
 * the caller. OffscreenMenuPresenter is such a caller: it passes input to the tracker, and Act
 * then redraws the image or closes the menu and runs the callback. Start has to come before other
 * tracker calls, as they read the layout it makes.
 */
#include "platform/ui/popup_look.h"

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kFont = "DejaVu Sans";
constexpr int kFontHeight = 12;
constexpr int kRowHeight = 20;
constexpr int kSeparatorHeight = 7;
constexpr int kBorder = 1;
constexpr int kCheckColumn = 18;  // room for the check mark left of the text
constexpr int kRightMargin = 16;
constexpr int kMinMenuWidth = 80;
constexpr COLORREF kMenuColour = RGB(240, 240, 240);
constexpr COLORREF kFrameColour = RGB(120, 120, 120);
constexpr COLORREF kTextColour = RGB(0, 0, 0);
constexpr COLORREF kGreyColour = RGB(150, 150, 150);
constexpr COLORREF kHighlightColour = RGB(51, 102, 204);
constexpr COLORREF kHighlightTextColour = RGB(255, 255, 255);
constexpr COLORREF kTipColour = RGB(255, 255, 225);
constexpr int kTipPadding = 3;
constexpr int kTipLineHeight = 15;

bool Selectable(const MenuItem& item) { return item.id != 0 && item.enabled; }

}  // namespace

MenuLayout LayOutMenu(gfx::CDC& dc, const Menu& menu, int max_height) {
  dc.SetFont(kFont, kFontHeight);
  MenuLayout layout;
  // MinWidth counts the frame but row widths do not: a least width of 100 gives rows of at least
  // 98.
  int width = std::max(kMinMenuWidth, menu.MinWidth() - 2 * kBorder);
  for (const MenuItem& item : menu.Items())
    if (item.id != 0)
      width = std::max(width, kCheckColumn + dc.GetTextExtent(item.text).cx + kRightMargin);
  width = std::min(width, gfx::kMaxSurfaceSide - 2 * kBorder);
  // At least one row fits in a column.
  const int limit = std::clamp(max_height, kRowHeight + 2 * kBorder, gfx::kMaxSurfaceSide);
  int x = kBorder, y = kBorder, bottom = kBorder;
  for (const MenuItem& item : menu.Items()) {
    const int h = item.id == 0 ? kSeparatorHeight : kRowHeight;
    // The first test keeps a column from being left empty. With a limit of 62, three rows of 20
    // fill 1 to 61 and still fit, as 61 plus the border is 62; a fourth would need 82 and starts
    // the next column.
    if (y > kBorder && y + h + kBorder > limit) {
      x += width;
      y = kBorder;
    }
    layout.rows.emplace_back(x, y, x + width, y + h);
    y += h;
    // The last column may be shorter than an earlier one, so the height comes from the lowest row
    // of all.
    bottom = std::max(bottom, y);
  }
  layout.size = CSize(std::min(x + width + kBorder, gfx::kMaxSurfaceSide),
                      std::min(bottom + kBorder, gfx::kMaxSurfaceSide));
  return layout;
}

void DrawMenu(gfx::CDC& dc, const Menu& menu, const MenuLayout& layout, int highlight) {
  const CRect all(0, 0, layout.size.cx, layout.size.cy);
  dc.FillSolidRect(all, kMenuColour);
  dc.FrameRect(all, kFrameColour);
  dc.SetFont(kFont, kFontHeight);
  const auto& items = menu.Items();
  // Items and rows are matched by index; the second bound protects against a layout made for a
  // shorter menu.
  for (std::size_t i = 0; i < items.size() && i < layout.rows.size(); ++i) {
    const MenuItem& item = items[i];
    const CRect& row = layout.rows[i];
    if (item.id == 0) {
      const int mid = (row.top + row.bottom) / 2;
      dc.FillSolidRect(CRect(row.left + 4, mid, row.right - 4, mid + 1), kFrameColour);
      continue;
    }
    const bool lit = static_cast<int>(i) == highlight && Selectable(item);
    if (lit) dc.FillSolidRect(row, kHighlightColour);
    const COLORREF ink = lit ? kHighlightTextColour : item.enabled ? kTextColour : kGreyColour;
    dc.SetTextColor(ink);
    if (item.checked) {
      // A tick drawn with two strokes.
      const int cx = row.left + kCheckColumn / 2, cy = (row.top + row.bottom) / 2;
      dc.SetPen(ink, 2);
      dc.MoveTo(cx - 4, cy);
      dc.LineTo(cx - 1, cy + 3);
      dc.LineTo(cx + 4, cy - 4);
    }
    // The text starts after the check column whether or not the item is checked, so that all texts
    // line up.
    dc.DrawText(item.text, CRect(row.left + kCheckColumn, row.top, row.right, row.bottom),
                gfx::CDC::kVCentre);
  }
}

int MenuItemAt(const Menu& menu, const MenuLayout& layout, CPoint p) {
  const auto& items = menu.Items();
  // The first row under the point decides: a separator or disabled item there gives -1, the same
  // as no row.
  for (std::size_t i = 0; i < items.size() && i < layout.rows.size(); ++i)
    if (layout.rows[i].PtInRect(p)) return Selectable(items[i]) ? static_cast<int>(i) : -1;
  return -1;
}

int NextMenuItem(const Menu& menu, int from, int step) {
  const int n = static_cast<int>(menu.Items().size());
  if (n == 0) return -1;
  // With no starting item, the search begins just outside the list, so the first one tried is item
  // 0 going down or item n - 1 going up.
  int i = from < 0 ? (step > 0 ? -1 : n) : from;
  // After n steps the search is back at its start, so a sole enabled item is found again from
  // itself.
  for (int tries = 0; tries < n; ++tries) {
    // The remainder of a negative number is negative in C++, hence the added n: from item 0 of 5
    // going up, -1 becomes 4.
    i = ((i + step) % n + n) % n;
    if (Selectable(menu.Items()[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

ToolTipLayout LayOutToolTip(gfx::CDC& dc, const std::string& text) {
  dc.SetFont(kFont, kFontHeight);
  ToolTipLayout layout;
  // Greedy word wrap; a word longer than the width stays on its own line.
  std::string line;
  std::size_t pos = 0;
  // The position may equal the length, which gives one last empty word; it adds no line after a
  // closing newline. An empty text yields no lines at all.
  while (pos <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \n", pos), text.size());
    const std::string word = text.substr(pos, end - pos);
    const std::string joined = line.empty() ? word : line + " " + word;
    // A word is measured together with the line before it; an empty line takes its word whatever
    // the width.
    if (!line.empty() && dc.GetTextExtent(joined).cx > kMaxTipWidth) {
      layout.lines.push_back(line);
      line = word;
    } else {
      line = joined;
    }
    if (end < text.size() && text[end] == '\n') {
      // Pushed even when empty, so two newlines in a row leave a blank line in the tip.
      layout.lines.push_back(line);
      line.clear();
    }
    pos = end + 1;
  }
  if (!line.empty()) layout.lines.push_back(line);
  int width = 0;
  for (const std::string& l : layout.lines) width = std::max(width, dc.GetTextExtent(l).cx);
  // The 2 extra pixels are the frame's left and right sides. Two lines, the wider 100 pixels, give
  // a tip of 108 by 36.
  layout.size = CSize(std::min(width, gfx::kMaxSurfaceSide) + 2 * kTipPadding + 2,
                      static_cast<int>(layout.lines.size()) * kTipLineHeight + 2 * kTipPadding);
  return layout;
}

void DrawToolTip(gfx::CDC& dc, const ToolTipLayout& layout) {
  const CRect all(0, 0, layout.size.cx, layout.size.cy);
  dc.FillSolidRect(all, kTipColour);
  dc.FrameRect(all, kTextColour);
  dc.SetFont(kFont, kFontHeight);
  dc.SetTextColor(kTextColour);
  int y = kTipPadding;
  for (const std::string& l : layout.lines) {
    dc.TextOut(kTipPadding + 1, y, l);
    y += kTipLineHeight;
  }
}

// On a 1280 by 1024 screen, a 200 by 100 popup wanted at (1200, 1000) with anchor height 20 goes
// to (1000, 880). The floor of 0 keeps the top-left on screen when the flipped popup would not fit
// either.
CPoint PlacePopup(CPoint at, CSize size, CSize screen, int anchor_height) {
  CPoint p = at;
  if (p.x + size.cx > screen.cx) p.x = std::max(0, p.x - size.cx);
  if (p.y + size.cy > screen.cy) p.y = std::max(0, p.y - anchor_height - size.cy);
  return p;
}

void MenuTracker::Start(const Menu& menu, int screen_height) {
  menu_ = menu;
  {
    auto measure = gfx::CDC::CreateImage(1, 1);
    layout_ = LayOutMenu(*measure, menu_, screen_height);
  }
  const int n = static_cast<int>(menu_.Items().size());
  const int lit = menu_.Highlight();
  // A highlight that is out of range, a separator or disabled becomes -1. Light is also given only
  // selectable items or -1, so Key can use any highlight_ from 0 up as an index unchecked.
  highlight_ =
      lit >= 0 && lit < n && Selectable(menu_.Items()[static_cast<std::size_t>(lit)]) ? lit : -1;
}

// Covers the frame, separators and disabled items too, so a press on those does not cancel the
// menu.
bool MenuTracker::Inside(CPoint p) const {
  return p.x >= 0 && p.y >= 0 && p.x < layout_.size.cx && p.y < layout_.size.cy;
}

MenuTracker::Answer MenuTracker::Light(int item) {
  Answer a;
  if (item == highlight_) return a;
  highlight_ = item;
  a.redraw = true;
  return a;
}

MenuTracker::Answer MenuTracker::Move(CPoint p) {
  // Off the items the light stays where it was, so that keys go on from it.
  const int item = MenuItemAt(menu_, layout_, p);
  return item >= 0 ? Light(item) : Answer{};
}

MenuTracker::Answer MenuTracker::Press(CPoint p) {
  Answer a;
  if (!Inside(p)) a.done = true;
  return a;
}

MenuTracker::Answer MenuTracker::Release(CPoint p) {
  Answer a;
  // A release anywhere but on an enabled item leaves the menu up.
  if (const int i = MenuItemAt(menu_, layout_, p); i >= 0) {
    a.done = true;
    a.chosen = menu_.Items()[static_cast<std::size_t>(i)].id;
  }
  return a;
}

MenuTracker::Answer MenuTracker::Key(unsigned key) {
  Answer a;
  switch (key) {
    case kEscape:
      a.done = true;
      return a;
    case kDown:
      return Light(NextMenuItem(menu_, highlight_, 1));
    case kUp:
      return Light(NextMenuItem(menu_, highlight_, -1));
    case kHome:
      // Starting from -1 rather than the lit item makes this the first enabled item, and End below
      // the last.
      return Light(NextMenuItem(menu_, -1, 1));
    case kEnd:
      return Light(NextMenuItem(menu_, -1, -1));
    case kReturn:
      // Return with nothing lit is ignored and the menu stays up.
      if (highlight_ >= 0) {
        a.done = true;
        a.chosen = menu_.Items()[static_cast<std::size_t>(highlight_)].id;
      }
      return a;
    default:
      return a;
  }
}

void OffscreenMenuPresenter::Show(const Menu& menu, CPoint screen, MenuDone done) {
  // Drops an earlier menu's callback without running it.
  Cancel();
  tracker_.Start(menu, screen_.cy);
  const CSize size = tracker_.Layout().size;
  image_ = gfx::CDC::CreateImage(size.cx, size.cy);
  if (image_ == nullptr) {
    // done_ is still null here, so the callback cannot run a second time.
    done(0);
    return;
  }
  const CPoint p = PlacePopup(screen, size, screen_, menu.AnchorHeight());
  rect_ = CRect(p.x, p.y, p.x + size.cx, p.y + size.cy);
  done_ = std::move(done);
  tracker_.Draw(*image_);
}

void OffscreenMenuPresenter::Cancel() {
  // IsShowing tests the image alone; the tracker and rect_ keep the values of the menu just
  // closed.
  done_ = nullptr;
  image_.reset();
}

CPoint OffscreenMenuPresenter::ItemCentre(int i) const {
  // at() throws for an index outside the menu, including a negative one, which converts to a huge
  // value.
  const CRect& r = tracker_.Layout().rows.at(static_cast<std::size_t>(i));
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void OffscreenMenuPresenter::Act(const MenuTracker::Answer& answer) {
  // The tracker still answers for its last menu after closing, so late input has to be dropped
  // here.
  if (!IsShowing()) return;
  if (answer.done) {
    // The callback is taken out before Cancel clears it and run after the menu is down, so it may
    // show another menu at once.
    MenuDone done = std::move(done_);
    Cancel();
    if (done) done(answer.chosen);
  } else if (answer.redraw) {
    tracker_.Draw(*image_);
  }
}

}  // namespace ui
