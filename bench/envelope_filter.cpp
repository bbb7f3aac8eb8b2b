// Per-sample cost of the envelopes and filters with static and with
// streaming control inputs (ns per sample at 48 kHz, sub-blocks of 128), and
// a voice's share: SV filter plus two ADSRs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/module_graph.h"
#include "modules/sources/envelopes/ug_envelope.h"
#include "modules/sources/filters/ug_filter_1pole.h"
#include "modules/sources/filters/ug_filter_sv.h"

namespace {

using namespace benchgraph;

// Many instances so the per-module cost dominates the scheduler's.
constexpr int kInstances = 64;

void BM_AdsrStatic(benchmark::State& state) {
  // A long attack: the fixed-rate ramp (one multiply-add per sample).
  Graph g;
  for (int i = 0; i < kInstances; ++i) {
    auto* e = g.Add<ug_adsr>();
    g.Set(e, 0, 1.0f);
    g.Set(e, 1, 2.0f);  // 20 V: hours, so the attack never ends here
    g.Set(e, 2, 0.5f);
    g.Set(e, 3, 0.7f);
    g.Set(e, 4, 0.4f);
    g.Set(e, 5, 1.0f);
  }
  g.Start();
  g.master.Process(kBlock);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
}
BENCHMARK(BM_AdsrStatic);

void BM_AdsrStreaming(benchmark::State& state) {
  // Streaming gate, attack rate (17 to 21 V: the attack never ends here) and
  // overall level.
  Graph g;
  auto* sweep = g.Add<Source>();
  sweep->sweep = true;
  auto* slow = g.Add<Source>();
  slow->sweep = true;
  slow->base = 1.7f;
  for (int i = 0; i < kInstances; ++i) {
    auto* e = g.Add<ug_adsr>();
    g.Feed(sweep, e, 0);
    g.Feed(slow, e, 1);
    g.Set(e, 2, 0.5f);
    g.Set(e, 3, 0.7f);
    g.Set(e, 4, 0.4f);
    g.Feed(sweep, e, 5);
  }
  g.Start();
  g.master.Process(kBlock);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
}
BENCHMARK(BM_AdsrStreaming);

void BM_EightStageStatic(benchmark::State& state) {
  Graph g;
  for (int i = 0; i < kInstances; ++i) {
    auto* e = g.Add<ug_8_stage>();
    g.Set(e, 0, 1.0f);
    for (int k = 0; k < 8; ++k) {
      g.Set(e, 1 + 2 * k, 2.0f);
      g.Set(e, 2 + 2 * k, 0.1f * k);
    }
    g.Set(e, 17, 1.0f);
  }
  g.Start();
  g.master.Process(kBlock);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
}
BENCHMARK(BM_EightStageStatic);

void BM_EightStageStreaming(benchmark::State& state) {
  // Streaming gate, first rate (17 to 21 V: the first segment never ends
  // here) and overall level.
  Graph g;
  auto* sweep = g.Add<Source>();
  sweep->sweep = true;
  auto* slow = g.Add<Source>();
  slow->sweep = true;
  slow->base = 1.7f;
  for (int i = 0; i < kInstances; ++i) {
    auto* e = g.Add<ug_8_stage>();
    g.Feed(sweep, e, 0);
    g.Feed(slow, e, 1);
    for (int k = 0; k < 8; ++k) {
      if (k > 0) g.Set(e, 1 + 2 * k, 2.0f);
      g.Set(e, 2 + 2 * k, 0.1f * k);
    }
    g.Feed(sweep, e, 17);
  }
  g.Start();
  g.master.Process(kBlock);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
}
BENCHMARK(BM_EightStageStreaming);

template <typename F>
void OnePole(benchmark::State& state, bool streaming) {
  Graph g;
  auto* noise = g.Add<Source>();
  auto* sweep = g.Add<Source>();
  sweep->sweep = true;
  for (int i = 0; i < kInstances; ++i) {
    auto* f = g.Add<F>();
    g.Feed(noise, f, 0);
    if (streaming)
      g.Feed(sweep, f, 1);
    else
      g.Set(f, 1, 0.5f);
  }
  g.Start();
  g.master.Process(kBlock);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
}
void BM_OnePoleLpStatic(benchmark::State& s) { OnePole<ug_filter_1pole>(s, false); }
void BM_OnePoleLpStreaming(benchmark::State& s) { OnePole<ug_filter_1pole>(s, true); }
void BM_OnePoleHpStatic(benchmark::State& s) { OnePole<ug_filter_1pole_hp>(s, false); }
void BM_OnePoleHpStreaming(benchmark::State& s) { OnePole<ug_filter_1pole_hp>(s, true); }
BENCHMARK(BM_OnePoleLpStatic);
BENCHMARK(BM_OnePoleLpStreaming);
BENCHMARK(BM_OnePoleHpStatic);
BENCHMARK(BM_OnePoleHpStreaming);

// outputs: 1 = "Low Pass" only, 4 = all four.
void SvFilter(benchmark::State& state, bool pitch_streams, bool res_streams, int outputs) {
  Graph g;
  auto* noise = g.Add<Source>();
  auto* sweep = g.Add<Source>();
  sweep->sweep = true;
  std::vector<ug_base*> sinks;
  for (int i = 0; i < kInstances; ++i) {
    auto* f = g.Add<ug_filter_sv>();
    g.Feed(noise, f, 0);
    if (pitch_streams)
      g.Feed(sweep, f, 1);
    else
      g.Set(f, 1, 0.5f);
    if (res_streams)
      g.Feed(sweep, f, 2);
    else
      g.Set(f, 2, 0.5f);
    for (int p = 0; p < outputs; ++p) g.AddReader(f, ug_filter_sv::PN_LOW_PASS + p);
  }
  g.Start();
  g.master.Process(kBlock);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
}
void BM_SvLowPassStatic(benchmark::State& s) { SvFilter(s, false, false, 1); }
void BM_SvLowPassPitchStreaming(benchmark::State& s) { SvFilter(s, true, false, 1); }
void BM_SvAllOutputsStatic(benchmark::State& s) { SvFilter(s, false, false, 4); }
void BM_SvAllPitchStreaming(benchmark::State& s) { SvFilter(s, true, false, 4); }
void BM_SvLowPassResonanceStreaming(benchmark::State& s) { SvFilter(s, false, true, 1); }
void BM_SvAllStreaming(benchmark::State& s) { SvFilter(s, true, true, 4); }
BENCHMARK(BM_SvLowPassStatic);
BENCHMARK(BM_SvLowPassPitchStreaming);
BENCHMARK(BM_SvAllOutputsStatic);
BENCHMARK(BM_SvAllPitchStreaming);
BENCHMARK(BM_SvLowPassResonanceStreaming);
BENCHMARK(BM_SvAllStreaming);

// A voice's envelopes and filter: two ADSRs (one in its static attack ramp,
// one holding) and an SV filter whose pitch follows the first envelope.
void BM_VoiceEnvelopesAndFilter(benchmark::State& state) {
  Graph g;
  auto* noise = g.Add<Source>();
  for (int i = 0; i < kInstances; ++i) {
    auto* amp = g.Add<ug_adsr>();
    auto* mod = g.Add<ug_adsr>();
    for (ug_base* e : {static_cast<ug_base*>(amp), static_cast<ug_base*>(mod)}) {
      g.Set(e, 0, 1.0f);
      g.Set(e, 2, 0.5f);
      g.Set(e, 3, 0.7f);
      g.Set(e, 4, 0.4f);
      g.Set(e, 5, 1.0f);
    }
    g.Set(amp, 1, 0.0f);  // reaches its sustain quickly and sleeps
    g.Set(mod, 1, 2.0f);  // ramps for hours
    auto* f = g.Add<ug_filter_sv>();
    g.Feed(noise, f, 0);
    f->Connect(mod->GetPlug(6), f->GetPlug(1));
    g.Set(f, 2, 0.5f);
    g.AddReader(f, ug_filter_sv::PN_LOW_PASS);
  }
  g.Start();
  g.master.Process(48000);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
}
BENCHMARK(BM_VoiceEnvelopesAndFilter);

}  // namespace
