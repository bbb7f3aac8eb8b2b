// The editor's life off-screen: opening it on a 800 x 600 panel of 100
// panel objects until its first paint is done (goal: under 100 ms), and an
// idle call of an open editor with nothing to do, reported as the share of
// one core it costs at 30 idle calls a second (goal: under 1 %). Each
// benchmark checks that what it timed did the whole job: every object has
// its frame and the first paint left nothing pending, and the idle calls
// painted nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "gui/framework/container_view.h"
#include "platform/ui/window_factory.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "support/inprocess_effect.h"
#include "tools/docwriter/document_header.h"

namespace {

constexpr int kObjects = 100;
constexpr double kIdleCallsPerSecond = 30.0;

// The plug-in container holds a 10 x 10 grid of panel-only objects.
const std::vector<uint8_t>& PanelDocument() {
  static const std::vector<uint8_t> doc = [] {
    docwriter::DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    const int synth = t.AddContainer(root, "Container", "Synth");
    t.AddModule(synth, "IO Mod", "IO");
    for (int i = 0; i < kObjects; ++i) {
      const int x = (i % 10) * 80 + 4, y = (i / 10) * 60 + 4;
      t.Module(t.AddModule(synth, "Control Group", "G", "control_group_ob")).panel = {x, y, x + 72,
                                                                                      y + 52};
    }
    docwriter::DocHeader header;
    header.panel_width = 800;
    header.panel_height = 600;
    return docwriter::WriteDocument(t, root, header, 95710);
  }();
  return doc;
}

int CountFrames(mv_vst_editor* editor) {
  auto* view = dynamic_cast<CMyView*>(editor->View().GetChild());
  if (view == nullptr) return 0;
  int n = 0;
  auto it = view->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) ++n;
  return n;
}

void* const kHostWindow = reinterpret_cast<void*>(0x400001);

void BM_OpenEditorUntilFirstPaint(benchmark::State& state) {
  ui::OffscreenWindow* window = nullptr;
  ui::WindowFactory previous = ui::SetWindowFactory(ui::OffscreenFactory(&window));
  {
    mvtest::InProcessEffect fx(PanelDocument());
    MvVst* e = fx.effect();
    auto* editor = e != nullptr ? static_cast<mv_vst_editor*>(e->getEditor()) : nullptr;
    if (editor == nullptr) {
      state.SkipWithError("the plug-in has no editor");
    } else {
      for (auto _ : state) {
        e->dispatcher(effEditOpen, 0, 0, kHostWindow, 0);
        e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
        state.PauseTiming();
        if (window == nullptr || !window->PendingRects().empty() || CountFrames(editor) != kObjects)
          state.SkipWithError("the editor did not open with its whole panel painted");
        e->dispatcher(effEditClose, 0, 0, nullptr, 0);
        state.ResumeTiming();
      }
    }
  }
  ui::SetWindowFactory(previous);
}
BENCHMARK(BM_OpenEditorUntilFirstPaint)->Unit(benchmark::kMillisecond);

void BM_IdleOpenEditor(benchmark::State& state) {
  ui::OffscreenWindow* window = nullptr;
  ui::WindowFactory previous = ui::SetWindowFactory(ui::OffscreenFactory(&window));
  {
    mvtest::InProcessEffect fx(PanelDocument());
    MvVst* e = fx.effect();
    if (e == nullptr || e->dispatcher(effEditOpen, 0, 0, kHostWindow, 0) != 1) {
      state.SkipWithError("the editor did not open");
    } else {
      e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
      const auto start = std::chrono::steady_clock::now();
      for (auto _ : state) e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      // Percent of a core at the host's idle rate: seconds per call x calls
      // a second x 100.
      if (state.iterations() > 0)
        state.counters["core_percent_at_30_per_s"] =
            spent.count() / static_cast<double>(state.iterations()) * kIdleCallsPerSecond * 100.0;
      if (!window->PendingRects().empty()) state.SkipWithError("an idle call left a paint");
      e->dispatcher(effEditClose, 0, 0, nullptr, 0);
    }
  }
  ui::SetWindowFactory(previous);
}
BENCHMARK(BM_IdleOpenEditor)->Unit(benchmark::kMicrosecond);

}  // namespace
