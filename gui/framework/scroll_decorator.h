// ScrollDecorator: the scrolling window in which a container's panel is
// shown. It wraps one visual, gives it scroll bars (drawn here) when the
// content is larger than the window, scrolls by bar, wheel and keys, and
// tells the wrapped visual each new position (code 13) so that the panel
// view can store it in its container. It is a virtual window inside the
// editor's window (see CWndOb). No auto-scroll timer runs: dragging near
// an edge does not scroll.
//
// GUI thread only.
#pragma once

#include "gui/framework/wnd_ob.h"
#include "platform/gfx/device_context.h"

class CDocOb;

// A visual that sets the scroll-bar mode of the scrolling windows inside it
// (a sub-panel's view, with its "Scroll Bars" choice).
class ScrollBarsModeSource {
 public:
  virtual int GetScrollBarsMode() const = 0;

 protected:
  ~ScrollBarsModeSource() = default;
};

class ScrollDecorator : public CWndOb {
 public:
  // Width of a vertical bar and height of a horizontal one.
  static constexpr int kBarSize = 16;
  // Largest panel a decorator asks for in mode 3.
  static constexpr int kMaxPanelSide = 1000;
  // Scroll-bar modes (a sub-panel's "Scroll Bars" list, and 3 for the
  // child's own size).
  static constexpr int kModeAuto = 0;
  static constexpr int kModeNone = 1;
  static constexpr int kModeEnable = 2;
  static constexpr int kModeChildSize = 3;
  // Pixels of one line step.
  static constexpr int kLineStep = 10;
  // Bar colours.
  static constexpr COLORREF kTroughColour = 0xE0E0E0;
  static constexpr COLORREF kThumbColour = 0x909090;

  // Scroll codes of OnScroll (as the scroll-bar messages have them).
  enum ScrollCode {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
    kEndScroll = 8
  };
  enum Bar { kHorizontal = 0, kVertical = 1 };

  // `owner`: the document object whose document starts and stops the
  // engine on the space bar (may be null).
  explicit ScrollDecorator(CVisualOb* child, CDocOb* owner = nullptr);
  ~ScrollDecorator() override;

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_single>(child_);
  }
  CPoint GetScrollOffset() override { return position_; }
  CRect GetClientRect() override { return client_; }
  bool IsHitTarget() override { return true; }
  void Open() override;
  void SetRect(const CRect& rect) override;
  CSize GetDesiredSize() override;
  CSize AutoScroll(CPoint) override { return {0, 0}; }
  void OnLButtonDown(UINT flags, int x, int y) override;
  void OnMouseWheel(UINT flags, int delta, int x, int y) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnChar(UINT key, UINT repeat, UINT flags) override;
  bool InterceptChar(unsigned ch) override;
  bool ChildrenTakePoint(CPoint p) override { return client_.PtInRect(p); }
  bool HitTest(CPoint p) override {
    const CRect r = GetRect();
    return CRect(0, 0, r.Width(), r.Height()).PtInRect(p);
  }
  void PaintBackground(CDC* dc) override { EraseTile(dc); }
  void PaintOverlay(CDC* dc) override;

  void ScrollTo(int x, int y);
  void OnScroll(Bar bar, int code, int track_position);
  void UpdateScrollBars();
  void SetScrollBarsMode(int mode) { mode_ = mode; }
  int GetScrollBarsMode() const { return mode_; }
  bool HorizontalBarShown() const { return bar_shown_[kHorizontal]; }
  bool VerticalBarShown() const { return bar_shown_[kVertical]; }
  // The bar's range maximum, page and largest reachable position.
  int RangeMax(Bar bar) const { return range_max_[bar]; }
  int Page(Bar bar) const { return page_[bar]; }
  int Limit(Bar bar) const;

 private:
  int Position(Bar bar) const { return bar == kHorizontal ? position_.x : position_.y; }

  CVisualOb* child_ = nullptr;
  CDocOb* owner_;
  int mode_ = kModeEnable;
  CPoint position_{0, 0};
  bool bar_shown_[2] = {false, false};
  int range_max_[2] = {0, 0};
  int page_[2] = {0, 0};
  CRect client_;
};
