// The plug-in instance's life: constructing it from a document of 1000
// modules (goal: under 50 ms), starting its engine on the host's resume
// (goal: under 50 ms), and the shell's own cost per host block when the
// patch holds nothing beyond the host ports (goal: under 1 us per call).
// Documents are written with the docwriter and read as the ".dat" file of a
// stand-in library inside this process.
#include <benchmark/benchmark.h>

#include <vector>

#include "shell/mv_vst.h"
#include "support/inprocess_effect.h"

namespace {

using mvtest::InProcessEffect;
using mvtest::PassThroughDocument;

constexpr int kModules = 1000;

// The plug-in container's I/O module and 999 "VCA" modules in a chain.
const std::vector<uint8_t>& LargeDocument() {
  static const std::vector<uint8_t> doc = PassThroughDocument(1, kModules - 1);
  return doc;
}

void BM_ConstructWith1000Modules(benchmark::State& state) {
  InProcessEffect fx(LargeDocument());
  if (fx.effect() == nullptr) {
    state.SkipWithError("the document did not load");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fx.Close();
    state.ResumeTiming();
    fx.Reopen();
    benchmark::DoNotOptimize(fx.effect());
  }
}
BENCHMARK(BM_ConstructWith1000Modules)->Unit(benchmark::kMillisecond);

void BM_ResumeWith1000Modules(benchmark::State& state) {
  InProcessEffect fx(LargeDocument());
  MvVst* e = fx.effect();
  if (e == nullptr) {
    state.SkipWithError("the document did not load");
    return;
  }
  e->setSampleRate(44100.0f);
  e->setBlockSize(512);
  for (auto _ : state) {
    state.PauseTiming();
    e->suspend();
    state.ResumeTiming();
    e->resume();
  }
  if (!e->Engine().HasEngine()) state.SkipWithError("the engine did not start");
}
BENCHMARK(BM_ResumeWith1000Modules)->Unit(benchmark::kMillisecond);

// Stereo host audio through the ports only; frames per call as the argument.
void BM_ShellBlockOverhead(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  InProcessEffect fx(PassThroughDocument(2));
  MvVst* e = fx.effect();
  if (e == nullptr) {
    state.SkipWithError("the document did not load");
    return;
  }
  fx.Start(44100.0f, frames);
  std::vector<float> in_l(static_cast<size_t>(frames), 0.25f), in_r(in_l), out_l(in_l), out_r(in_l);
  float* ins[2] = {in_l.data(), in_r.data()};
  float* outs[2] = {out_l.data(), out_r.data()};
  for (auto _ : state) {
    e->processReplacing(ins, outs, frames);
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_ShellBlockOverhead)->Arg(1)->Arg(64)->Arg(512);

}  // namespace
