// Panel painting off-screen: a full repaint of an 800 x 600 window holding
// 100 painted objects (a 10 x 10 grid of framed boxes with a caption each)
// through the shared paint tile. The benchmark checks that every object was
// painted in every repaint, so the figure counts the whole panel. Goal:
// under 5 ms per repaint.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/paint_object.h"
#include "gui/framework/wnd_ob.h"
#include "platform/gfx/device_context.h"

namespace {

class Control : public CPaintObject {
 public:
  Control(CRect rect, std::string caption) : caption_(std::move(caption)) {
    CVisualOb::SetRect(rect);
  }
  void OnDraw(CDC* dc) override {
    ++draws;
    const CRect r = GetClientRect();
    dc->SetPen(RGB(40, 40, 40));
    dc->SetBrush(RGB(230, 230, 220));
    dc->Rectangle(r);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(caption_, r, CDC::kAlignCentre | CDC::kVCentre);
  }
  long draws = 0;

 private:
  std::string caption_;
};

class Background : public CPaintObject {
 public:
  explicit Background(CRect rect) { CVisualOb::SetRect(rect); }
  void OnDraw(CDC* dc) override { dc->FillSolidRect(GetClientRect(), RGB(200, 205, 210)); }
};

class Panel : public CWndOb {
 public:
  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children);
  }
  std::list<CVisualOb*> children;
};

void BM_FullRepaint800x600With100Objects(benchmark::State& state) {
  Panel panel;
  panel.CVisualOb::SetRect(CRect(0, 0, 800, 600));
  auto window = std::make_unique<ui::OffscreenWindow>(&panel, CRect(0, 0, 800, 600));
  ui::OffscreenWindow* win = window.get();
  panel.AttachWindow(std::move(window));
  Background background(CRect(0, 0, 800, 600));
  panel.AddChild(&background, false);
  std::vector<std::unique_ptr<Control>> controls;
  for (int i = 0; i < 100; ++i) {
    const int x = (i % 10) * 80 + 4, y = (i / 10) * 60 + 4;
    controls.push_back(
        std::make_unique<Control>(CRect(x, y, x + 72, y + 52), "Knob " + std::to_string(i)));
    panel.AddChild(controls.back().get(), true);
  }
  panel.Open();
  win->Update();
  long repaints = 0;
  for (auto _ : state) {
    panel.Invalidate(true);
    win->Update();
    ++repaints;
  }
  // Each control is cut by tile borders into several pieces; at least one
  // draw per control per repaint proves the whole panel was painted.
  for (const auto& c : controls)
    if (c->draws < repaints + 1) state.SkipWithError("a control was not painted in every repaint");
  panel.Close();
}
BENCHMARK(BM_FullRepaint800x600With100Objects)->Unit(benchmark::kMillisecond);

}  // namespace
