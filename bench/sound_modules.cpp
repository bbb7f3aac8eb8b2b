// Per-sample cost of the delays, the ladder, all-pass and equaliser filters,
// the phase-distortion oscillator, the multistage envelope and the feedback
// delay pair, with static and with streaming control inputs (ns per sample
// at 48 kHz, sub-blocks of 128). The state-variable filter runs here too, so
// the ladder's cost can be read against it from one run. Every benchmark
// checks after its loop that each instance it counted was awake and wrote
// sound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/module_graph.h"
#include "modules/sources/delays/ug_delay.h"
#include "modules/sources/delays/ug_feedback_delay.h"
#include "modules/sources/envelopes/ug_envelope_ms.h"
#include "modules/sources/filters/ug_filter_allpass.h"
#include "modules/sources/filters/ug_filter_biquad.h"
#include "modules/sources/filters/ug_filter_eq.h"
#include "modules/sources/filters/ug_filter_sv.h"
#include "modules/sources/oscillators/ug_oscillator_pd.h"

namespace {

using namespace benchgraph;

constexpr int kInstances = 64;

// The figure counts only modules that ran and sounded in the last block.
void Check(benchmark::State& state, const std::vector<ug_base*>& counted, int out_plug) {
  for (ug_base* m : counted) {
    const float* out = m->GetPlug(out_plug)->GetSamplePtr();
    const bool sounds = std::any_of(out, out + kBlock, [](float v) { return v != 0.0f; });
    if (!m->IsActive() || !sounds) {
      state.SkipWithError("a counted module slept or was silent");
      return;
    }
  }
}

// A parameter or enum input without a source: its bound variable, set as
// the document's value would be before Open.
template <typename T>
void SetVariable(ug_base* m, int plug, T value) {
  *static_cast<T*>(m->GetPlug(plug)->Value()) = value;
}

// Runs the graph and reports; `counted` are the modules measured.
void Measure(benchmark::State& state, Graph& g, const std::vector<ug_base*>& counted,
             int out_plug) {
  g.Start();
  // A tenth of a second first: the delays are full, the filters running.
  for (int i = 0; i < 4800 / kBlock; ++i) g.master.Process(kBlock);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, static_cast<int>(counted.size()));
  Check(state, counted, out_plug);
}

// ---- delays

void Delay(benchmark::State& state, bool interpolate, bool mod_streams, bool feedback_streams,
           float seconds = 0.05f) {
  Graph g;
  auto* noise = g.Add<Source>();
  auto* sweep = g.Add<Source>();
  sweep->sweep = true;
  std::vector<ug_base*> counted;
  for (int i = 0; i < kInstances; ++i) {
    auto* d = g.Add<ug_delay>();
    g.Feed(noise, d, ug_delay::PN_SIGNAL_IN);
    if (mod_streams)
      g.Feed(sweep, d, ug_delay::PN_MODULATION);
    else
      g.Set(d, ug_delay::PN_MODULATION, 0.13f);
    SetVariable(d, ug_delay::PN_DELAY_TIME, seconds);
    SetVariable(d, ug_delay::PN_INTERPOLATE, interpolate);
    if (feedback_streams)
      g.Feed(sweep, d, ug_delay::PN_FEEDBACK);
    else
      g.Set(d, ug_delay::PN_FEEDBACK, 0.5f);
    counted.push_back(d);
  }
  Measure(state, g, counted, ug_delay::PN_SIGNAL_OUT);
}
void BM_DelayStatic(benchmark::State& s) { Delay(s, false, false, false); }
void BM_DelayInterpolatedStatic(benchmark::State& s) { Delay(s, true, false, false); }
void BM_DelayModulationStreaming(benchmark::State& s) { Delay(s, false, true, false); }
void BM_DelayInterpolatedModulationStreaming(benchmark::State& s) { Delay(s, true, true, false); }
void BM_DelayInterpolatedAllStreaming(benchmark::State& s) { Delay(s, true, true, true); }
// Short lines: all 64 buffers (1.9 kB each) stay in the L2 cache.
void BM_DelayInterpolatedShortStatic(benchmark::State& s) { Delay(s, true, false, false, 0.01f); }
BENCHMARK(BM_DelayStatic);
BENCHMARK(BM_DelayInterpolatedShortStatic);
BENCHMARK(BM_DelayInterpolatedStatic);
BENCHMARK(BM_DelayModulationStreaming);
BENCHMARK(BM_DelayInterpolatedModulationStreaming);
BENCHMARK(BM_DelayInterpolatedAllStreaming);

// ---- filters

// Filters of one plug shape (0 signal, 1 pitch, 2 resonance, 3 output); the
// equaliser's boost is plug 5.
template <typename F>
void Filter(benchmark::State& state, bool pitch_streams, bool res_streams, float resonance = 0.5f) {
  Graph g;
  auto* noise = g.Add<Source>();
  auto* sweep = g.Add<Source>();
  sweep->sweep = true;
  std::vector<ug_base*> counted;
  for (int i = 0; i < kInstances; ++i) {
    auto* f = g.Add<F>();
    g.Feed(noise, f, 0);
    if (pitch_streams)
      g.Feed(sweep, f, 1);
    else
      g.Set(f, 1, 0.5f);
    if (res_streams)
      g.Feed(sweep, f, 2);
    else
      g.Set(f, 2, resonance);
    // The state-variable filter with its "Low Pass" output wired (its
    // cheaper routines), for the ladder's ratio.
    if constexpr (std::is_same_v<F, ug_filter_sv>) g.AddReader(f, ug_filter_sv::PN_LOW_PASS);
    if constexpr (std::is_same_v<F, ug_filter_eq_parametric>) {
      if (res_streams)
        g.Feed(sweep, f, ug_filter_eq_parametric::PN_BOOST_CUT);
      else
        g.Set(f, ug_filter_eq_parametric::PN_BOOST_CUT, 0.1f);
    }
    counted.push_back(f);
  }
  Measure(state, g, counted, 3);
}
void BM_LadderStatic(benchmark::State& s) { Filter<ug_filter_biquad>(s, false, false); }
void BM_LadderPitchStreaming(benchmark::State& s) { Filter<ug_filter_biquad>(s, true, false); }
void BM_LadderAllStreaming(benchmark::State& s) { Filter<ug_filter_biquad>(s, true, true); }
void BM_AllPassStatic(benchmark::State& s) { Filter<ug_filter_allpass>(s, false, false); }
void BM_AllPassPitchStreaming(benchmark::State& s) { Filter<ug_filter_allpass>(s, true, false); }
void BM_EqStatic(benchmark::State& s) { Filter<ug_filter_eq_parametric>(s, false, false, 0.1f); }
void BM_EqAllStreaming(benchmark::State& s) { Filter<ug_filter_eq_parametric>(s, true, true); }
BENCHMARK(BM_LadderStatic);
BENCHMARK(BM_LadderPitchStreaming);
BENCHMARK(BM_LadderAllStreaming);
BENCHMARK(BM_AllPassStatic);
BENCHMARK(BM_AllPassPitchStreaming);
BENCHMARK(BM_EqStatic);
BENCHMARK(BM_EqAllStreaming);

void BM_SvLowPassStatic(benchmark::State& s) { Filter<ug_filter_sv>(s, false, false); }
void BM_SvLowPassPitchStreaming(benchmark::State& s) { Filter<ug_filter_sv>(s, true, false); }
void BM_SvLowPassAllStreaming(benchmark::State& s) { Filter<ug_filter_sv>(s, true, true); }
BENCHMARK(BM_SvLowPassStatic);
BENCHMARK(BM_SvLowPassPitchStreaming);
BENCHMARK(BM_SvLowPassAllStreaming);

// ---- phase-distortion oscillator

void PhaseDist(benchmark::State& state, bool streaming, int wave1, int wave2) {
  Graph g;
  auto* sweep = g.Add<Source>();
  sweep->sweep = true;
  std::vector<ug_base*> counted;
  for (int i = 0; i < kInstances; ++i) {
    auto* o = g.Add<ug_oscillator_pd>();
    if (streaming) {
      g.Feed(sweep, o, ug_oscillator_pd::PN_PITCH);
      g.Feed(sweep, o, ug_oscillator_pd::PN_DEPTH);
    } else {
      g.Set(o, ug_oscillator_pd::PN_PITCH, 0.5f);
      g.Set(o, ug_oscillator_pd::PN_DEPTH, 0.6f);
    }
    SetVariable(o, ug_oscillator_pd::PN_WAVE1, static_cast<int16_t>(wave1));
    SetVariable(o, ug_oscillator_pd::PN_WAVE2, static_cast<int16_t>(wave2));
    counted.push_back(o);
  }
  Measure(state, g, counted, ug_oscillator_pd::PN_AUDIO_OUT);
}
void BM_PhaseDistSawStatic(benchmark::State& s) { PhaseDist(s, false, 0, -1); }
void BM_PhaseDistSquareResoStatic(benchmark::State& s) { PhaseDist(s, false, 1, 6); }
void BM_PhaseDistStreaming(benchmark::State& s) { PhaseDist(s, true, 1, 6); }
BENCHMARK(BM_PhaseDistSawStatic);
BENCHMARK(BM_PhaseDistSquareResoStatic);
BENCHMARK(BM_PhaseDistStreaming);

// ---- multistage envelope

class TableTwin : public DspDocumentTwin, public EnvelopeSegmentSource {
 public:
  TableTwin() {
    table_.points = {{1.0f, 0.001f, 0}, {0.5f, 1.0f, 1}, {0.0f, 1.0f, 2}, {0.0f, 10.0f, 2}};
  }
  std::string GetTitle() const override { return "Env"; }
  void RequestRefresh() override {}
  EnvelopeSegmentTable* NewestSegmentTable() override { return &table_; }

 private:
  EnvelopeSegmentTable table_;
};

void Multistage(benchmark::State& state, bool overall_streams) {
  TableTwin twin;  // outlives the graph
  Graph g;
  auto* sweep = g.Add<Source>();
  sweep->sweep = true;
  std::vector<ug_base*> counted;
  for (int i = 0; i < kInstances; ++i) {
    auto* e = g.Add<ug_envelope_ms>();
    e->SetDocumentModule(&twin);
    g.Set(e, ug_envelope_ms::PN_GATE, 1.0f);
    if (overall_streams)
      g.Feed(sweep, e, ug_envelope_ms::PN_OVERALL);
    else
      g.Set(e, ug_envelope_ms::PN_OVERALL, 1.0f);
    counted.push_back(e);
  }
  // The first segment ramps for 1000 s: the measured routine is the ramp.
  Measure(state, g, counted, ug_envelope_ms::PN_SIGNAL_OUT);
}
void BM_MultistageRampStatic(benchmark::State& s) { Multistage(s, false); }
void BM_MultistageRampOverallStreaming(benchmark::State& s) { Multistage(s, true); }
BENCHMARK(BM_MultistageRampStatic);
BENCHMARK(BM_MultistageRampOverallStreaming);

// ---- feedback delay pair

void BM_FeedbackDelayCopy(benchmark::State& state) {
  Graph g;
  auto* noise = g.Add<Source>();
  std::vector<ug_base*> counted;
  for (int i = 0; i < kInstances; ++i) {
    auto* in = g.Add<ug_feedback_delay>();
    auto* out = g.Add<ug_feedback_delay_out>();
    in->SetPartner(out);
    out->SetPartner(in);
    in->GetPlug(1)->SetProxy(out->GetPlug(1));
    in->GetPlug(2)->SetProxy(out->GetPlug(2));
    g.Feed(noise, in, 0);
    counted.push_back(in);
  }
  g.Start();
  g.master.Process(kBlock);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
  // The copy lands in the output half's "Audio Out".
  for (ug_base* m : counted) {
    auto* in = static_cast<ug_feedback_delay*>(m);
    const float* out = in->Partner()->AudioOut();
    if (!in->IsActive() || !std::any_of(out, out + kBlock, [](float v) { return v != 0.0f; })) {
      state.SkipWithError("a counted pair slept or copied nothing");
      return;
    }
  }
}
BENCHMARK(BM_FeedbackDelayCopy);

}  // namespace
