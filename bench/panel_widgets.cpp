// Panel widgets off-screen. A mouse move on a knob of a panel of 200 skinned
// knobs, up to the repainted knob in the window (goal: under 2 ms), and a
// host automating 100 parameters: many value changes per control between
// two idles give one repaint per control at the idle. Each benchmark checks
// that what it counts happened: the dragged knob moved and was redrawn on
// every event; every automated knob shows its last value and was drawn once
// per idle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/widgets/control_mapper.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/wnd_ob.h"
#include "params/generic_parameter.h"
#include "platform/ui/window.h"

namespace {

constexpr int kKnob = 40;
constexpr int kFrames = 64;

class KnobImage : public CAnimBitmap {
 public:
  KnobImage() : CAnimBitmap("knob", 0) {
    m_type = skin_image::kKnob;
    m_mouseResponse = skin_image::kMouseVertical;
    m_frameSize = CSize(kKnob, kKnob);
    m_lastFrame = kFrames - 1;
    gfx::Bitmap px;
    px.Allocate(kKnob, kKnob * kFrames, gfx::PixelFormat::Argb32);
    for (int y = 0; y < kKnob * kFrames; ++y)
      for (int x = 0; x < kKnob; ++x) {
        const int dx = x - kKnob / 2, dy = y % kKnob - kKnob / 2;
        const bool inside = dx * dx + dy * dy < kKnob * kKnob / 4;
        px.Row32(y)[x] = inside ? 0x00606070u + static_cast<std::uint32_t>(y / kKnob) : 0xFF000000u;
      }
    SetPixels(std::move(px));
  }
};

struct Param : generic_parameter {
  CString value = "0";
  CString GetUnitLabel() override { return ""; }
  bool UsesPatchMemory() override { return true; }
  bool IsMidiAutomatable() override { return true; }
  bool IsEditable() override { return true; }
  CString GetValueText() override { return value; }
  void SetValueText(const CString& t) override {
    if (t == value) return;
    value = t;
    NotifyValueChanged();
  }
  CString GetName() override { return "p"; }
  void SetName(const CString&) override {}
  // A list of 101 steps: normalised values in hundredths.
  int GetDataType() override { return datatype::kEnum; }
  CString GetEnumList() override { return "range 0,100"; }
  CString GetLabel() override { return ""; }
  CString GetFileExtension() override { return ""; }
  bool IsFileName() override { return false; }
};

class CountingKnob : public CMyBmpCtrl {
 public:
  explicit CountingKnob(Param* p) : CMyBmpCtrl("knob", new control_mapper_bmc_param(p)) {}
  void OnDraw(CDC* dc) override {
    ++draws;
    CMyBmpCtrl::OnDraw(dc);
  }
  long draws = 0;
};

class Panel : public CWndOb {
 public:
  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children);
  }
  SkinInfo* GetSkin() override { return &skin; }
  void PaintBackground(CDC* dc) override { EraseTile(dc); }
  std::list<CVisualOb*> children;
  SkinInfo skin;
};

// A panel of `count` knobs, three to a 128-pixel tile so that each knob is
// drawn once per repaint.
struct KnobPanel {
  explicit KnobPanel(int count) : params(static_cast<std::size_t>(count)) {
    panel.skin.AddBitmap(new KnobImage());
    panel.CVisualOb::SetRect(CRect(0, 0, 1280, 900));
    auto window = std::make_unique<ui::OffscreenWindow>(&panel, CRect(0, 0, 1280, 900));
    win = window.get();
    panel.AttachWindow(std::move(window));
    for (int i = 0; i < count; ++i) {
      const int tile_x = (i / 3) % 10, row = i / 30, slot = i % 3;
      const int x = tile_x * 128 + 2 + slot * 42, y = row * 128 + 44;
      knobs.push_back(std::make_unique<CountingKnob>(&params[static_cast<std::size_t>(i)]));
      knobs.back()->SetRect(CRect(x, y, x + kKnob, y + kKnob));
      panel.AddChild(knobs.back().get(), true);
    }
    panel.Open();
    win->Update();
  }
  ~KnobPanel() {
    panel.Close();
    panel.children.clear();
  }
  Panel panel;
  ui::OffscreenWindow* win = nullptr;
  std::vector<Param> params;
  std::vector<std::unique_ptr<CountingKnob>> knobs;
};

void BM_MouseMoveToRepaintedKnob200(benchmark::State& state) {
  KnobPanel p(200);
  CountingKnob* knob = p.knobs[100].get();
  const CRect r = knob->GetRect();
  const CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ui::WindowClient* client = p.win->Client();
  client->OnWindowLButtonDown(ui::kMouseLeft, centre);
  // Each event moves 4 pixels (2 %): the knob changes frame every time.
  int y = centre.y;
  int direction = -4;
  long events = 0, unmoved = 0;
  const long draws_before = knob->draws;
  for (auto _ : state) {
    const float before = knob->GetPercent();
    if ((direction < 0 && knob->GetPercent() >= 98.0f) ||
        (direction > 0 && knob->GetPercent() <= 2.0f))
      direction = -direction;
    y += direction;
    client->OnWindowMouseMove(ui::kMouseLeft, {centre.x, y});
    p.win->Update();
    ++events;
    if (knob->GetPercent() == before) ++unmoved;
  }
  client->OnWindowLButtonUp(0, {centre.x, y});
  if (unmoved != 0) state.SkipWithError("a mouse move did not move the knob");
  if (knob->draws - draws_before < events)
    state.SkipWithError("the knob was not redrawn on every move");
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_MouseMoveToRepaintedKnob200)->Unit(benchmark::kMicrosecond);

void BM_HostAutomates100ParametersPerIdle(benchmark::State& state) {
  KnobPanel p(100);
  constexpr int kChangesPerIdle = 64;  // e.g. one per 64-sample block between idles
  long idles = 0, wrong = 0;
  std::vector<long> draws_before(p.knobs.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < p.knobs.size(); ++i) draws_before[i] = p.knobs[i]->draws;
    for (int k = 0; k < kChangesPerIdle; ++k)
      for (Param& param : p.params)
        param.SetNormalised(static_cast<float>((idles * kChangesPerIdle + k) % 101) * 0.01f);
    p.win->Update();  // the idle
    ++idles;
    for (std::size_t i = 0; i < p.knobs.size(); ++i)
      if (p.knobs[i]->draws - draws_before[i] > 1) ++wrong;
  }
  if (wrong != 0) state.SkipWithError("a knob was repainted more than once in one idle");
  const float last =
      static_cast<float>(((idles - 1) * kChangesPerIdle + kChangesPerIdle - 1) % 101);
  for (const auto& knob : p.knobs)
    if (std::fabs(knob->GetPercent() - last) > 0.01f)
      state.SkipWithError("a knob does not show its parameter's last value");
  state.counters["changes/idle"] = static_cast<double>(kChangesPerIdle * p.params.size());
}
BENCHMARK(BM_HostAutomates100ParametersPerIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
