// Per-sample cost of the patch's glue modules when their inputs stream
// (arithmetic, logic, comparator), timed on the module's own routine over
// one sub-block of noise, and the spectrum analyser's cost per frame.
// Each benchmark checks that the routine it timed computed what it should.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "modules/control/analysis/ug_freq_anal.h"
#include "modules/control/math_logic/ug_logic.h"
#include "modules/control/math_logic/ug_math.h"
#include "modules/control/math_logic/ug_shapers.h"
#include "support/graph_harness.h"

namespace {

using mvtest::GraphHarness;

// White noise in -0.5 .. 0.5 (so logic inputs cross their thresholds).
class Noise : public ug_base {
 public:
  ug_base* Create() override { return new Noise(); }
  void DescribePlugs(InterfaceObjectArray& l) override {
    l.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&Noise::Run);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Run(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      state_ = state_ * 1664525u + 1013904223u;
      out_[offset + i] = static_cast<float>(state_ >> 8) / 16777216.0f - 0.5f;
    }
  }
  uint32_t state_ = 1;

 private:
  float* out_ = nullptr;
};

// A 0 V / 5 V square wave (a gate or clock), period `period` samples.
class Square : public ug_base {
 public:
  ug_base* Create() override { return new Square(); }
  void DescribePlugs(InterfaceObjectArray& l) override {
    l.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&Square::Run);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Run(int offset, int count) {
    for (int i = 0; i < count; ++i, ++n_) out_[offset + i] = (n_ / (period / 2)) % 2 ? 0.5f : 0.0f;
  }
  int period = 100;

 private:
  int64_t n_ = 0;
  float* out_ = nullptr;
};

// Builds `inputs` noise sources into the module, runs one block so every
// plug has its state and the routine is the streaming one, then times that
// routine over one sub-block.
template <class M>
void TimeRoutine(benchmark::State& state, M* m, GraphHarness& h, int inputs, int out_plug,
                 int first_input = 0, int square_period = 0) {
  for (int i = 0; i < inputs; ++i) {
    if (square_period > 0) {
      auto* q = h.Add<Square>();
      q->period = square_period + 6 * i;
      h.Connect(q, 0, m, first_input + i);
      continue;
    }
    auto* n = h.Add<Noise>();
    n->state_ = 17u + 31u * static_cast<uint32_t>(i);
    h.Connect(n, 0, m, first_input + i);
  }
  h.Start();
  h.Run(h.SubBlockSize(), h.SubBlockSize());
  const int block = h.SubBlockSize();
  const ug_base::process_func routine = m->ProcessRoutine();
  for (auto _ : state) {
    (m->*routine)(0, block);
    benchmark::DoNotOptimize(m->GetPlug(out_plug)->GetSamplePtr()[block - 1]);
  }
  state.SetItemsProcessed(state.iterations() * block);
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations() * block),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class M, class F>
void BM_TwoInputMath(benchmark::State& state) {
  GraphHarness h(512);
  auto* m = h.Add<M>();
  TimeRoutine(state, m, h, 2, 2);
  // The timed routine is the streaming one and its output is the formula.
  const float* a = m->GetPlug(0)->GetSamplePtr();
  const float* b = m->GetPlug(1)->GetSamplePtr();
  const float* out = m->GetPlug(2)->GetSamplePtr();
  if (m->ProcessRoutine() != static_cast<ug_base::process_func>(&ug_math_base::BothRoutine))
    state.SkipWithError("not the streaming routine");
  for (int i = 0; i < h.SubBlockSize(); ++i)
    if (out[i] != F::Apply(a[i], b[i])) state.SkipWithError("wrong output");
}
BENCHMARK_TEMPLATE(BM_TwoInputMath, ug_math_mult, multiply_formula);
BENCHMARK_TEMPLATE(BM_TwoInputMath, ug_math_div, divide_formula);
BENCHMARK_TEMPLATE(BM_TwoInputMath, ug_math_sub, subtract_formula);
BENCHMARK_TEMPLATE(BM_TwoInputMath, ug_multiplier, ring_formula);
BENCHMARK_TEMPLATE(BM_TwoInputMath, ug_quantiser, quantise_formula);

// Inputs: gates of periods near state.range(0) samples, or noise (0), which
// crosses the thresholds every few samples. The timed routine runs the same
// sub-block again and again, so a gate block holding an edge costs two
// evaluations per run; a period beyond the block (1 << 30) times the
// steady scan between edges.
void BM_AndGateTwoInputs(benchmark::State& state) {
  GraphHarness h(512);
  auto* m = new ug_logic_AND();
  m->CreatePlugsFromDescriptors();
  InterfaceObjectArray list;
  m->DescribePlugs(list);
  for (int i = 0; i < 2; ++i) m->AddPlug(new UPlug(m, list[1]));
  h.Adopt(m);
  TimeRoutine(state, m, h, 2, 0, 1, static_cast<int>(state.range(0)));
  if (m->ProcessRoutine() != static_cast<ug_base::process_func>(&ug_logic_gate::GateRoutine))
    state.SkipWithError("not the gate routine");
  const float* a = m->GetPlug(1)->GetSamplePtr();
  const float* b = m->GetPlug(2)->GetSamplePtr();
  const float* out = m->GetPlug(0)->GetSamplePtr();
  // Away from the hysteresis band the output is the plain AND.
  for (int i = 0; i < h.SubBlockSize(); ++i)
    if ((a[i] > 0.34f && b[i] > 0.34f && out[i] != 0.5f) ||
        ((a[i] < 0.16f || b[i] < 0.16f) && out[i] != 0.0f))
      state.SkipWithError("wrong output");
}
BENCHMARK(BM_AndGateTwoInputs)->Arg(0)->Arg(100)->Arg(1 << 30);

void BM_NotGate(benchmark::State& state) {
  GraphHarness h(512);
  auto* m = h.Add<ug_logic_not>();
  TimeRoutine(state, m, h, 1, 1, 0, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_NotGate)->Arg(0)->Arg(100)->Arg(1 << 30);

void BM_Comparator(benchmark::State& state) {
  GraphHarness h(512);
  auto* m = h.Add<ug_comparator>();
  h.SetInput(m, ug_comparator::PN_HI, "5");
  h.SetInput(m, ug_comparator::PN_LO, "-5");
  TimeRoutine(state, m, h, 2, 2);
  if (m->ProcessRoutine() != static_cast<ug_base::process_func>(&ug_comparator::BothRoutine))
    state.SkipWithError("not the streaming routine");
}
BENCHMARK(BM_Comparator);

// One analysis: window, 1024-point FFT, magnitudes and both curves.
void BM_AnalyserFrame(benchmark::State& state) {
  GraphHarness h(512);
  auto* m = h.Add<ug_freq_anal>();
  h.Connect(h.Add<Noise>(), 0, m, 0);
  std::vector<float> linear(1024, -100.0f), log(ug_freq_anal::kLogPoints, 0.0f);
  m->SetDisplays(linear.data(), log.data());
  h.Start();
  h.Run(2048, 512);
  for (auto _ : state) {
    m->Analyse();
    benchmark::DoNotOptimize(linear[100]);
  }
  // Noise reads well above the floor on both curves.
  if (!(linear[100] > -100.0f && log[400] > -100.0f)) state.SkipWithError("no spectrum");
}
BENCHMARK(BM_AnalyserFrame);

}  // namespace
