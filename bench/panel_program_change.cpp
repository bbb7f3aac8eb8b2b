// A program change on a panel of 500 sliders: what it costs the GUI thread
// (the host's setProgram call; goal: under 1 ms) and that every slider's
// DSP half has the new program's value within the next block of 512
// samples (checked on every iteration: all 500 outputs are summed on one
// host output, so a slider that missed the change shows in the sum).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "shell/mv_vst.h"
#include "support/inprocess_effect.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/typed_modules.h"

namespace {

constexpr int kSliders = 500;
constexpr int kBlock = 512;
// Volts per slider in programs 0 and 1; the host output is their sum / 10.
constexpr double kVolts[2] = {0.01, 0.02};

const std::vector<uint8_t>& PanelDocument() {
  static const std::vector<uint8_t> doc = [] {
    docwriter::DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    docwriter::AddTypedModule(t, root, "Patch Select", "Programs", {}, "Ctl_PatchSel");
    const int synth = t.AddContainer(root, "Container", "Synth");
    const int io = t.AddModule(synth, "IO Mod", "IO");
    const int out = t.AddPort(synth, io, "Out", 1, 5);
    for (int i = 0; i < kSliders; ++i) {
      const std::vector<int> plugs =
          docwriter::AddTypedModule(t, synth, "Slider", "S" + std::to_string(i), {}, "Ctl_Slider");
      auto& m = t.Module(t.Plug(plugs[0]).module);
      m.doubles = {kVolts[0], kVolts[1]};
      t.AddWire(synth, plugs[6], out);  // "Signal Out"; the wires are summed
    }
    docwriter::DocHeader header;
    header.program_count = 2;
    return docwriter::WriteDocument(t, root, header, 95710);
  }();
  return doc;
}

void BM_ProgramChangeOn500Sliders(benchmark::State& state) {
  mvtest::InProcessEffect fx(PanelDocument());
  MvVst* e = fx.effect();
  if (e == nullptr) {
    state.SkipWithError("the document did not load");
    return;
  }
  fx.Start(44100.0f, kBlock);
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  e->processReplacing(nullptr, outs, kBlock);
  int program = 0;
  int64_t late = 0;
  for (auto _ : state) {
    program ^= 1;
    e->setProgram(program);  // the GUI thread's part
    state.PauseTiming();
    e->processReplacing(nullptr, outs, kBlock);
    const double expected = kSliders * kVolts[program] * 0.1;
    if (std::fabs(left[kBlock - 1] - expected) > 1e-3) ++late;
    state.ResumeTiming();
  }
  state.counters["sliders"] = kSliders;
  state.counters["late_blocks"] = static_cast<double>(late);
  if (late > 0) state.SkipWithError("a program change did not reach every slider within one block");
}
BENCHMARK(BM_ProgramChangeOn500Sliders)->Unit(benchmark::kMicrosecond);

}  // namespace
