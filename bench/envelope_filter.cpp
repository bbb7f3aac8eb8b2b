// Per-sample cost of the envelopes and filters with static and with
// streaming control inputs (ns per sample at 48 kHz, sub-blocks of 128), and
// a voice's share: SV filter plus two ADSRs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/audio_master.h"
#include "engine/sort_order.h"
#include "engine/ug_base.h"
#include "modules/sources/ug_envelope.h"
#include "modules/sources/ug_filter_1pole.h"
#include "modules/sources/ug_filter_sv.h"

namespace {

constexpr int kBlock = 128;

// Streaming source: noise, or a slow sweep from `base` up by 0.4 for controls.
class Source : public ug_base {
public:
  ug_base* Create() override { return new Source(); }
  void DescribePlugs(InterfaceObjectArray& l) override {
    l.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&Source::Run);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Run(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      if (sweep) {
        phase_ += 1e-5f;
        if (phase_ > 0.4f) phase_ = 0.0f;
        out_[offset + i] = base + phase_;
      } else {
        state_ = state_ * 1664525u + 1013904223u;
        out_[offset + i] = static_cast<float>(state_ >> 8) / 16777216.0f - 0.5f;
      }
    }
  }
  bool sweep = false;
  float base = 0.3f;

private:
  float* out_ = nullptr;
  float phase_ = 0.0f;
  uint32_t state_ = 1;
};

// Static values: one plug per value, announced at Open, never again.
class Constants : public ug_base {
public:
  ug_base* Create() override { return new Constants(); }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  UPlug* Add(float v) {
    auto* p = new UPlug(this, DR_OUT, DT_FSAMPLE);
    AddPlug(p);
    p->AllocateValue();
    p->GetSampleBlock()->SetAll(v);
    return p;
  }
};

class Graph : public DspContainer {
public:
  Graph() {
    master.SetSubBlockSize(kBlock);
    master.SetSampleRate(48000.0);
    constants = Add<Constants>();
  }
  ~Graph() override {
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) delete *it;
  }
  template <typename T>
  T* Add() {
    auto* m = new T();
    m->SetAudioMaster(&master);
    m->SetContainer(this);
    m->CreatePlugsFromDescriptors();
    m->SetupPlugs();
    modules.push_back(m);
    return m;
  }
  void Set(ug_base* m, int plug, float v) { m->Connect(constants->Add(v), m->GetPlug(plug)); }
  void Feed(ug_base* from, ug_base* m, int plug) { m->Connect(from->GetPlug(0), m->GetPlug(plug)); }
  void Start() {
    CalcSortOrder(modules);
    master.Open(nullptr);
    for (ug_base* m : modules) m->Open();
    master.SetRunning(true);
  }
  ug_base* CreateAdder(int32_t) override { return nullptr; }
  ug_base* GetIoModule() override { return nullptr; }
  ug_base* GetPatchParamSetter() override { return nullptr; }

  MvAudioMaster master;
  Constants* constants;
  std::vector<ug_base*> modules;
};

// Seconds per module-sample (shown in ns by the reporter's units).
void Report(benchmark::State& state, int instances) {
  state.counters["s_per_sample"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock * instances,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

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
    // Outputs count as wired when connected to anything; a sleeping
    // constants holder serves as the reader.
    for (int p = 0; p < outputs; ++p) {
      auto* sink = g.Add<Constants>();
      sink->AddPlug(new UPlug(sink, DR_IN, DT_FSAMPLE));
      sink->GetPlug(0)->AllocateValue();
      f->Connect(f->GetPlug(ug_filter_sv::PN_LOW_PASS + p), sink->GetPlug(0));
    }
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
    g.Set(amp, 1, 0.0f);   // reaches its sustain quickly and sleeps
    g.Set(mod, 1, 2.0f);   // ramps for hours
    auto* f = g.Add<ug_filter_sv>();
    g.Feed(noise, f, 0);
    f->Connect(mod->GetPlug(6), f->GetPlug(1));
    g.Set(f, 2, 0.5f);
    auto* sink = g.Add<Constants>();
    sink->AddPlug(new UPlug(sink, DR_IN, DT_FSAMPLE));
    sink->GetPlug(0)->AllocateValue();
    f->Connect(f->GetPlug(ug_filter_sv::PN_LOW_PASS), sink->GetPlug(0));
  }
  g.Start();
  g.master.Process(48000);
  for (auto _ : state) g.master.Process(kBlock);
  Report(state, kInstances);
}
BENCHMARK(BM_VoiceEnvelopesAndFilter);

}  // namespace
