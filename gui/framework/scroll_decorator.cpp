/*
 * Shows one child through a window with scroll bars that it draws itself. Open and SetRect lead to
 * UpdateScrollBars, which derives the visible bars, the client area and the ranges from the
 * content size. Mouse, wheel and key input ends in ScrollTo, which stores the position and tells
 * the child. GetDesiredSize also stores the mode that UpdateScrollBars reads, so the mode is only
 * as fresh as the last size query. A typed space is taken out of the input to start or stop the
 * sound engine.
 */
#include "gui/framework/scroll_decorator.h"

#include <algorithm>

#include "document/doc_ob.h"
#include "document/document_services.h"
#include "platform/gfx/device_context.h"

namespace {

// Windows virtual-key codes. The one for space equals the character code of a space, so
// InterceptChar can compare characters with it.
constexpr UINT kKeySpace = 0x20;
constexpr UINT kKeyPageUp = 0x21;
constexpr UINT kKeyPageDown = 0x22;
constexpr UINT kKeyEnd = 0x23;
constexpr UINT kKeyHome = 0x24;
constexpr UINT kKeyLeft = 0x25;
constexpr UINT kKeyUp = 0x26;
constexpr UINT kKeyRight = 0x27;
constexpr UINT kKeyDown = 0x28;
// Shortest thumb drawn.
constexpr int kMinThumb = 8;

}  // namespace

ScrollDecorator::ScrollDecorator(CVisualOb* child, CDocOb* owner) : owner_(owner) {
  SetStyle(vstyle::kFillColumn | vstyle::kOwned | vstyle::kFillRow, true);
  if (child != nullptr) AddChild(child, true);
}

ScrollDecorator::~ScrollDecorator() {
  Close();
  if (child_ != nullptr) {
    CVisualOb* child = child_;
    CVisualOb::RemoveChild(child);
    // A child without the owned style is only detached, not deleted.
    if (child->TestStyle(vstyle::kOwned)) delete child;
  }
}

void ScrollDecorator::Open() {
  CWndOb::Open();
  UpdateScrollBars();
}

void ScrollDecorator::SetRect(const CRect& rect) {
  if (child_ != nullptr) {
    // The child gets its full desired size; the decorator's own rectangle limits only how much of
    // it shows.
    const CSize s = child_->GetDesiredSize();
    child_->SetRect(CRect(0, 0, s.cx, s.cy));
  }
  CWndOb::SetRect(rect);
  UpdateScrollBars();
}

CSize ScrollDecorator::GetDesiredSize() {
  // The nearest sub-panel view above sets the mode.
  for (CVisualOb* v = GetParent(); v != nullptr; v = v->GetParent())
    if (auto* source = dynamic_cast<ScrollBarsModeSource*>(v)) {
      mode_ = source->GetScrollBarsMode();
      break;
    }
  if (mode_ != kModeChildSize) return {kBarSize, kBarSize};
  CSize s = child_ != nullptr ? child_->GetDesiredSize() : CSize(0, 0);
  const bool width_cut = s.cx > kMaxPanelSide, height_cut = s.cy > kMaxPanelSide;
  s.cx = std::min(s.cx, kMaxPanelSide);
  s.cy = std::min(s.cy, kMaxPanelSide);
  // A cut width calls for a horizontal bar, which needs extra height, and the other way round.
  if (width_cut) s.cy += kBarSize;
  if (height_cut) s.cx += kBarSize;
  return s;
}

// The last position the bar can reach. A content excess of 100 gives a range of 125 and a page of
// 25, hence 125 - 25 + 1 = 101.
int ScrollDecorator::Limit(Bar bar) const {
  const int page = page_[bar];
  const int limit = page > 0 ? range_max_[bar] - page + 1 : range_max_[bar];
  return std::max(0, limit);
}

void ScrollDecorator::UpdateScrollBars() {
  const CRect r = GetRect();
  const int w_win = r.Width(), h_win = r.Height();
  CSize extent(w_win, h_win);
  if (mode_ < 0 && child_ != nullptr) {
    extent = child_->GetDesiredSize();
  } else if (mode_ != kModeNone) {
    const CRect e = child_ != nullptr ? child_->GetChildrenExtent() : CRect(0, 0, 0, 0);
    extent = CSize(e.right, e.bottom);
  }
  bool horizontal = false, vertical = false;
  if (extent.cx > w_win || extent.cy > h_win) {
    // A bar appears only when the content overflows by more than the bar's own thickness. An axis
    // that is already scrolled keeps its bar below, so the user can get back.
    horizontal = extent.cx > w_win + kBarSize;
    vertical = extent.cy > h_win + kBarSize;
  }
  horizontal = horizontal || position_.x != 0;
  vertical = vertical || position_.y != 0;
  bar_shown_[kHorizontal] = horizontal;
  bar_shown_[kVertical] = vertical;
  client_ = CRect(0, 0, std::max(0, w_win - (vertical ? kBarSize : 0)),
                  std::max(0, h_win - (horizontal ? kBarSize : 0)));
  const int excess[2] = {extent.cx - client_.Width(), extent.cy - client_.Height()};
  for (int b = 0; b < 2; ++b) {
    range_max_[b] = excess[b] + excess[b] / 4;
    page_[b] = excess[b] / 4;
  }
  ScrollTo(std::max(position_.x, 0), std::max(position_.y, 0));
  if (IsOpen()) Invalidate(true);
}

// Does not clamp, so callers must pass a position in range. The data sent to the child points to a
// local array, which is valid only during the call.
void ScrollDecorator::ScrollTo(int x, int y) {
  const bool changed = x != position_.x || y != position_.y;
  position_ = {x, y};
  if (child_ == nullptr || !changed) return;
  if (IsOpen()) Invalidate(true);
  int xy[2] = {x, y};
  child_->OnNotify(nullptr, notify::kScrolled, xy);
}

void ScrollDecorator::OnScroll(Bar bar, int code, int track_position) {
  if (!bar_shown_[bar]) return;
  const int limit = Limit(bar);
  const int p = Position(bar);
  // For an excess of 100 this is 125 - 101 = 24 pixels.
  const int page_less_one = range_max_[bar] - limit;
  int step = 0;
  switch (code) {
    case kLineUp:
      step = -kLineStep;
      break;
    case kLineDown:
      step = kLineStep;
      break;
    case kPageUp:
      step = -page_less_one;
      break;
    case kPageDown:
      step = page_less_one;
      break;
    case kThumbTrack:
      step = track_position - p;
      break;
    default:
      return;
  }
  // Keeps the position between 0 and the limit. With a limit of 0 both bounds are -p, so a step of
  // any size returns to the start.
  step = std::clamp(step, -p, std::max(-p, limit - p));
  if (step == 0) return;
  if (bar == kHorizontal)
    ScrollTo(p + step, position_.y);
  else
    ScrollTo(position_.x, p + step);
}

void ScrollDecorator::OnMouseWheel(UINT /*flags*/, int delta, int /*x*/, int /*y*/) {
  // A positive delta scrolls up: 120 at position 200 gives 80. For an excess of 100 the wheel ends
  // at 100, where the bar can reach 101.
  const int p = position_.y;
  // The wheel stops one pixel short of the bar's last position.
  const int step = std::clamp(-delta, -p, std::max(-p, Limit(kVertical) - p - 1));
  if (step != 0) ScrollTo(position_.x, p + step);
}

void ScrollDecorator::OnLButtonDown(UINT flags, int x, int y) {
  // A press on a bar's trough pages towards it.
  const CPoint p(x - position_.x, y - position_.y);
  if (bar_shown_[kVertical] && p.x >= client_.right && p.y < client_.bottom) {
    // The half of the trough decides the direction, not the thumb: with a height of 200, y 99
    // pages up and y 100 pages down.
    OnScroll(kVertical, p.y < client_.Height() / 2 ? kPageUp : kPageDown, 0);
    return;
  }
  if (bar_shown_[kHorizontal] && p.y >= client_.bottom && p.x < client_.right) {
    OnScroll(kHorizontal, p.x < client_.Width() / 2 ? kPageUp : kPageDown, 0);
    return;
  }
  CWndOb::OnLButtonDown(flags, x, y);
}

void ScrollDecorator::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  switch (key) {
    case kKeyUp:
      OnScroll(kVertical, kLineUp, 0);
      return;
    case kKeyDown:
      OnScroll(kVertical, kLineDown, 0);
      return;
    case kKeyPageUp:
      OnScroll(kVertical, kPageUp, 0);
      return;
    case kKeyPageDown:
      OnScroll(kVertical, kPageDown, 0);
      return;
    case kKeyLeft:
      OnScroll(kHorizontal, kLineUp, 0);
      return;
    case kKeyRight:
      OnScroll(kHorizontal, kLineDown, 0);
      return;
    case kKeyHome:
      if (position_.y != 0) ScrollTo(position_.x, 0);
      return;
    case kKeyEnd:
      OnScroll(kVertical, kThumbTrack, Limit(kVertical));
      return;
    default:
      break;
  }
  CWndOb::OnKeyDown(key, repeat, flags);
}

bool ScrollDecorator::InterceptChar(unsigned ch) {
  if (ch != kKeySpace) return false;
  // The space bar starts and stops the engine, whatever has the focus.
  DocumentServices* doc = owner_ != nullptr ? owner_->GetDocument() : nullptr;
  // The space counts as handled even without a document, so it does not reach the base class.
  if (doc == nullptr) return true;
  if (doc->IsSoundEngineRunning())
    doc->StopSoundEngine();
  else
    doc->StartSoundEngine();
  return true;
}

void ScrollDecorator::OnChar(UINT key, UINT repeat, UINT flags) {
  if (!InterceptChar(key)) CWndOb::OnChar(key, repeat, flags);
}

void ScrollDecorator::PaintOverlay(CDC* dc) {
  const CRect r = GetRect();
  const int w = r.Width(), h = r.Height();
  for (int b = 0; b < 2; ++b) {
    if (!bar_shown_[b]) continue;
    const bool vertical = b == kVertical;
    const CRect trough = vertical ? CRect(client_.right, 0, w, client_.bottom)
                                  : CRect(0, client_.bottom, client_.right, h);
    dc->FillSolidRect(trough, kTroughColour);
    const int length = vertical ? trough.Height() : trough.Width();
    const int total = std::max(1, range_max_[b] + 1);
    // With a trough of 200, a range of 125 and a page of 25 the thumb is 200 * 25 / 126 = 39. The
    // lower bound shrinks with a short trough because std::clamp needs it no greater than the
    // upper one.
    const int thumb =
        std::clamp(length * std::max(0, page_[b]) / total, std::min(kMinThumb, length), length);
    const int limit = Limit(static_cast<Bar>(b));
    // At the limit the thumb touches the end of the trough, and a position beyond the limit is
    // drawn there too.
    const int pos =
        limit > 0 ? (length - thumb) * std::min(Position(static_cast<Bar>(b)), limit) / limit : 0;
    dc->FillSolidRect(vertical ? CRect(trough.left + 3, pos, trough.right - 3, pos + thumb)
                               : CRect(pos, trough.top + 3, pos + thumb, trough.bottom - 3),
                      kThumbColour);
  }
  if (bar_shown_[kHorizontal] && bar_shown_[kVertical])
    dc->FillSolidRect(CRect(client_.right, client_.bottom, w, h), kTroughColour);
}
