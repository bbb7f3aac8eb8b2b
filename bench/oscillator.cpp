// Per-sample cost of the oscillator, VCA, pan and cross-fade, with static
// and with streaming control inputs, at 48 kHz in sub-blocks of 128. The
// counter ns_per_sample is the whole graph's time per sample, sources
// included; BM_SourcesOnly gives the cost of the streaming control sources.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio_master.h"
#include "engine/sort_order.h"
#include "engine/ug_base.h"
#include "modules/control/math_logic/ug_adder.h"
#include "modules/control/switches/ug_pan.h"
#include "modules/control/switches/ug_vca.h"
#include "modules/sources/oscillators/pitch_increments.h"
#include "modules/sources/oscillators/ug_oscillator2.h"

namespace {

constexpr int kBlock = 128;

// A control source: constant (announced static, then asleep) or a
// triangle around its value (streaming), precomputed so that the source
// itself costs only a copy.
class Control : public ug_base {
 public:
  Control(float value = 0.0f, float swing = 0.0f) : value_(value), swing_(swing) {}
  ug_base* Create() override { return new Control(); }
  void DescribePlugs(InterfaceObjectArray& l) override {
    l.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&Control::Run);
    ug_base::Open();
    if (swing_ == 0.0f) {
      GetPlug(0)->GetSampleBlock()->SetAll(value_);
      GetPlug(0)->TransmitState(SampleClock(), ST_STATIC);
      SetProcessRoutine(&ug_base::SleepRoutine);
    } else {
      GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    }
    return 0;
  }
  void Run(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      out_[offset + i] = wave_[pos_];
      pos_ = (pos_ + 1) & (kWave - 1);
    }
  }

 private:
  static constexpr int kWave = 4096;
  float value_, swing_;
  std::vector<float> wave_ = [this] {
    std::vector<float> w(kWave);
    for (int i = 0; i < kWave; ++i)
      w[i] = value_ + swing_ * std::fabs(2.0f * static_cast<float>(i) / kWave - 1.0f);
    return w;
  }();
  int pos_ = 0;
  float* out_ = nullptr;
};

class Graph : public DspContainer {
 public:
  Graph() {
    master.SetSubBlockSize(kBlock);
    master.SetSampleRate(48000.0);
  }
  ~Graph() override {
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) delete *it;
  }
  template <typename T, typename... A>
  T* Add(A... args) {
    auto* m = new T(args...);
    m->SetAudioMaster(&master);
    m->SetContainer(this);
    m->CreatePlugsFromDescriptors();
    m->SetupPlugs();
    modules.push_back(m);
    return m;
  }
  void Wire(ug_base* from, int out, ug_base* to, int in) {
    from->Connect(from->GetPlug(out), to->GetPlug(in));
  }
  void Feed(ug_base* to, int in, float value, float swing = 0.0f) {
    Wire(Add<Control>(value, swing), 0, to, in);
  }
  void Start() {
    CalcSortOrder(modules);
    master.Open(nullptr);
    for (ug_base* m : modules) m->Open();
    master.SetRunning(true);
    master.Process(kBlock * 8);
  }
  ug_base* CreateAdder(int32_t type) override {
    return type == DT_FSAMPLE ? Add<ug_adder>() : nullptr;
  }
  ug_base* GetIoModule() override { return nullptr; }
  ug_base* GetPatchParamSetter() override { return nullptr; }

  MvAudioMaster master;
  std::vector<ug_base*> modules;
};

void Measure(benchmark::State& state, Graph& g) {
  g.Start();
  for (auto _ : state) g.master.Process(kBlock);
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using Osc = ug_oscillator2;

// Oscillator: waveform, then which inputs stream.
enum OscInputs { STATIC = 0, PITCH_STREAMS = 1, PM_STREAMS = 2, SYNC_STREAMS = 4, PW_STREAMS = 8 };

void BM_Oscillator(benchmark::State& state) {
  const int wave = static_cast<int>(state.range(0));
  const int inputs = static_cast<int>(state.range(1));
  Graph g;
  auto* osc = g.Add<Osc>();
  osc->GetPlug(Osc::PN_WAVEFORM)->SetValueFromText(std::to_string(wave).c_str());
  // Around 3.3 kHz (table with 5 harmonics); the streaming pitch moves a
  // tenth of a volt, inside one table.
  g.Feed(osc, Osc::PN_PITCH, 0.52f, (inputs & PITCH_STREAMS) ? 0.01f : 0.0f);
  g.Feed(osc, Osc::PN_PHASE_MOD, 0.0f, (inputs & PM_STREAMS) ? 0.3f : 0.0f);
  g.Feed(osc, Osc::PN_PULSE_WIDTH, 0.0f, (inputs & PW_STREAMS) ? 0.5f : 0.0f);
  g.Feed(osc, Osc::PN_PM_DEPTH, 0.5f);
  if (inputs & SYNC_STREAMS) {
    auto* master_osc = g.Add<Osc>();
    master_osc->GetPlug(Osc::PN_WAVEFORM)->SetValueFromText("0");
    g.Feed(master_osc, Osc::PN_PITCH, 0.47f);
    g.Wire(master_osc, Osc::PN_OUT, osc, Osc::PN_SYNC);
  }
  Measure(state, g);
}
BENCHMARK(BM_Oscillator)
    ->ArgNames({"wave", "inputs"})
    ->Args({0, STATIC})
    ->Args({1, STATIC})
    ->Args({3, STATIC})
    ->Args({4, STATIC})
    ->Args({1, PITCH_STREAMS})
    ->Args({1, PM_STREAMS})
    ->Args({1, PITCH_STREAMS | PM_STREAMS})
    ->Args({4, PW_STREAMS})
    ->Args({1, SYNC_STREAMS})
    ->Args({5, STATIC})
    ->Args({6, STATIC});

void BM_SourcesOnly(benchmark::State& state) {
  Graph g;
  for (int i = 0; i < state.range(0); ++i) g.Add<Control>(0.5f, 0.01f);
  Measure(state, g);
}
BENCHMARK(BM_SourcesOnly)->Arg(1)->Arg(2);

// VCA: curve, volume streaming or static; the signal always streams.
void BM_Vca(benchmark::State& state) {
  Graph g;
  auto* vca = g.Add<ug_vca>();
  vca->GetPlug(ug_vca::PN_CURVE)->SetValueFromText(std::to_string(state.range(0)).c_str());
  g.Feed(vca, ug_vca::PN_SIGNAL, 0.1f, 0.3f);
  g.Feed(vca, ug_vca::PN_VOLUME, 0.5f, state.range(1) ? 0.3f : 0.0f);
  Measure(state, g);
}
BENCHMARK(BM_Vca)
    ->ArgNames({"curve", "volume_streams"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1});

void BM_Pan(benchmark::State& state) {
  Graph g;
  auto* pan = g.Add<ug_pan>();
  pan->GetPlug(ug_pan::PN_LAW)->SetValueFromText(std::to_string(state.range(0)).c_str());
  g.Feed(pan, ug_pan::PN_INPUT, 0.1f, 0.3f);
  g.Feed(pan, ug_pan::PN_PAN, 0.0f, state.range(1) ? 0.3f : 0.0f);
  g.Feed(pan, ug_pan::PN_VOLUME, 0.8f);
  Measure(state, g);
}
BENCHMARK(BM_Pan)->ArgNames({"law", "pan_streams"})->Args({1, 0})->Args({1, 1})->Args({0, 1});

void BM_CrossFade(benchmark::State& state) {
  Graph g;
  auto* xm = g.Add<ug_cross_fade>();
  g.Feed(xm, ug_cross_fade::PN_INPUT_A, 0.1f, 0.3f);
  g.Feed(xm, ug_cross_fade::PN_INPUT_B, -0.1f, 0.3f);
  g.Feed(xm, ug_cross_fade::PN_MIX, 0.0f, state.range(0) ? 0.3f : 0.0f);
  Measure(state, g);
}
BENCHMARK(BM_CrossFade)->ArgNames({"mix_streams"})->Arg(0)->Arg(1);

// The streaming pitch conversion alone, ns per sample: a glide over a
// semitone in 128 samples at 48 kHz, by the per-sample conversion (0), the
// SSE2 (1) and the AVX2 (2) variants.
void BM_OctaveIncrements(benchmark::State& state) {
  const OctaveIncrementVariants variants = GetOctaveIncrementVariants();
  const OctaveIncrementsFn convert[] = {variants.scalar, variants.sse2, variants.avx2};
  const OctaveIncrementsFn f = convert[state.range(0)];
  if (!f) {
    state.SkipWithError("variant not available here");
    return;
  }
  const PitchTable& table = GetOscPitchTable(48000);
  float pitch[kBlock];
  for (int i = 0; i < kBlock; ++i) pitch[i] = 0.45f + static_cast<float>(i) * (0.1f / 12 / kBlock);
  uint32_t inc[kBlock];
  // The figure counts only a conversion that gives the per-sample result.
  f(pitch, kBlock, table, inc);
  for (int i = 0; i < kBlock; ++i) {
    if (inc[i] != IncrementOf(pitch[i], 0, 48000.0, table)) {
      state.SkipWithError("the variant differs from the per-sample conversion");
      return;
    }
  }
  for (auto _ : state) {
    f(pitch, kBlock, table, inc);
    benchmark::DoNotOptimize(inc);
  }
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OctaveIncrements)->ArgNames({"variant"})->Arg(0)->Arg(1)->Arg(2);

// The oscillator and VCA of the demo voice: a saw at a static pitch into a
// VCA whose volume streams (as from an envelope).
void BM_VoiceOscAndVca(benchmark::State& state) {
  Graph g;
  auto* osc = g.Add<Osc>();
  auto* vca = g.Add<ug_vca>();
  g.Feed(osc, Osc::PN_PITCH, 0.45f);
  g.Feed(osc, Osc::PN_PHASE_MOD, 0.0f);
  g.Feed(osc, Osc::PN_PULSE_WIDTH, 0.0f);
  g.Feed(osc, Osc::PN_PM_DEPTH, 0.5f);
  g.Wire(osc, Osc::PN_OUT, vca, ug_vca::PN_SIGNAL);
  g.Feed(vca, ug_vca::PN_VOLUME, 0.5f, 0.3f);
  Measure(state, g);
}
BENCHMARK(BM_VoiceOscAndVca);

}  // namespace
