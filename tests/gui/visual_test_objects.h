// Small visuals for the framework tests: a coloured box that records what
// reaches it, a group with a child list, and a window object with a child
// list in an off-screen window.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "gui/framework/paint_object.h"
#include "gui/framework/wnd_ob.h"
#include "platform/gfx/device_context.h"

namespace vtest {

// While alive, presses are timed by a clock that starts at 0 and moves
// 1000 ms a reading, so that the presses of one test are never double
// clicks and leave no late press time behind for tests with fixed clocks.
class SpacedClock {
 public:
  SpacedClock() { CVisualOb::SetClock(&Read); }
  ~SpacedClock() { CVisualOb::SetClock(nullptr); }

 private:
  static std::uint32_t Read() {
    static std::uint32_t now = 0;
    return now += 1000;
  }
};

class Box : public CPaintObject {
 public:
  Box(CRect rect, COLORREF colour, int layer = kDefaultLayer) : colour_(colour), layer_(layer) {
    CVisualOb::SetRect(rect);
  }
  bool IsHitTarget() override { return hit_target_; }
  int GetLayer() override { return layer_; }
  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  void OnDraw(CDC* dc) override {
    const CRect client = GetClientRect();
    const CRect clip = dc->GetClipBox();
    const CRect vis(std::max(client.left, clip.left), std::max(client.top, clip.top),
                    std::min(client.right, clip.right), std::min(client.bottom, clip.bottom));
    if (!vis.IsRectEmpty()) painted_pixels += static_cast<long>(vis.Width()) * vis.Height();
    dc->FillSolidRect(client, colour_);
  }
  void DoLButtonDown(UINT flags, int x, int y) override {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    if (captures_) {
      LastMousePoint() = {x, y};
      SetCapture();
    }
    CPaintObject::DoLButtonDown(flags, x, y);
  }
  void DoMouseMove(UINT, int x, int y) override {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void DoLButtonUp(UINT flags, int x, int y) override {
    log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    CPaintObject::DoLButtonUp(flags, x, y);
  }
  void DoKeyDown(UINT key, UINT, UINT) override { log.push_back("key " + std::to_string(key)); }
  void OnMouseWheel(UINT, int delta, int, int) override {
    log.push_back("wheel " + std::to_string(delta));
  }

  std::list<CVisualOb*> children_;
  COLORREF colour_;
  int layer_;
  bool hit_target_ = true;
  bool captures_ = false;
  long painted_pixels = 0;
  std::vector<std::string> log;
};

class Window : public CWndOb {
 public:
  explicit Window(CRect rect) { CVisualOb::SetRect(rect); }
  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  bool IsHitTarget() override { return true; }
  // Opens the tree in an off-screen window of the object's size.
  ui::OffscreenWindow* OpenOffscreen() {
    auto window = std::make_unique<ui::OffscreenWindow>(this, GetRect());
    ui::OffscreenWindow* raw = window.get();
    AttachWindow(std::move(window));
    Open();
    return raw;
  }
  void OnKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
  std::list<CVisualOb*> children_;
  std::vector<UINT> keys;
};

}  // namespace vtest
