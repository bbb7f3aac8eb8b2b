// A small graph for module benchmarks: streaming sources (noise or a slow
// sweep), static values announced once, modules fed by them, run by a real
// scheduler at 48 kHz in sub-blocks of 128; Report turns iterations into
// seconds per module-sample.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/audio_master.h"
#include "engine/sort_order.h"
#include "engine/ug_base.h"

namespace benchgraph {

inline constexpr int kBlock = 128;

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
  // A sleeping reader on output `plug` of `m`: outputs count as wired when
  // connected to anything.
  void AddReader(ug_base* m, int plug) {
    auto* sink = Add<Constants>();
    sink->AddPlug(new UPlug(sink, DR_IN, DT_FSAMPLE));
    sink->GetPlug(0)->AllocateValue();
    m->Connect(m->GetPlug(plug), sink->GetPlug(0));
  }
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
inline void Report(benchmark::State& state, int instances) {
  state.counters["s_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * instances,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace benchgraph
