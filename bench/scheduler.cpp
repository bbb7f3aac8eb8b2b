// Scheduler overhead: awake pass-through modules per slice, sleeping modules,
// events posted and applied, an adder summing 200 streaming inputs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/audio_master.h"
#include "engine/sort_order.h"
#include "engine/ug_base.h"
#include "modules/control/math_logic/ug_adder.h"
#include "modules/control/math_logic/ug_generic_1_1.h"

namespace {

// A ramp generator that can also play a quiet input: with `streaming` off, Open announces a static
// output and swaps Run for the sleep routine, so Run never fills the buffer.
class Source : public ug_base {
 public:
  ug_base* Create() override { return new Source(); }
  void DescribePlugs(InterfaceObjectArray& l) override {
    l.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&Source::Run);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), streaming ? ST_RUN : ST_STATIC);
    if (!streaming) SetProcessRoutine(&ug_base::SleepRoutine);
    return 0;
  }
  void Run(int offset, int count) {
    for (int i = 0; i < count; ++i) out_[offset + i] = phase_ += 0.001f;
  }
  // Open reads this once, so it must be set before Graph::Start.
  bool streaming = true;

 private:
  float* out_ = nullptr;
  float phase_ = 0;
};

class Pass : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new Pass(); }
  void ProcessSignal(int start, int count) override {
    for (int i = start; i < start + count; ++i) out_buffer[i] = in_buffer[i];
  }
};

// Receives events and does nothing else.
class Sink : public ug_base {
 public:
  ug_base* Create() override { return new Sink(); }
  int Open() override {
    SetProcessRoutine(&ug_base::EmptyRoutine);
    return ug_base::Open();
  }
  void HandleEvent(ug_event* e) override { applied += e->parm1; }
  int64_t applied = 0;
};

// Owns the modules and the master that runs them. Members are destroyed after the destructor's
// body, so the master still exists while the modules are deleted, newest first.
class Graph : public DspContainer {
 public:
  explicit Graph(int sub_block) { master.SetSubBlockSize(sub_block); }
  ~Graph() override {
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) delete *it;
  }
  template <typename T>
  T* Add() {
    auto* m = new T();
    Adopt(m);
    return m;
  }
  // Takes ownership of `m`. It appends to `modules`, so a call while Start walks that vector would
  // invalidate the loop's iterators.
  ug_base* Adopt(ug_base* m) {
    m->SetAudioMaster(&master);
    m->SetContainer(this);
    m->CreatePlugsFromDescriptors();
    m->SetupPlugs();
    modules.push_back(m);
    return m;
  }
  // Call once the graph is wired: the sort needs the finished connections, and modules adopted
  // later would not be opened.
  void Start() {
    CalcSortOrder(modules);
    master.Open(nullptr);
    for (ug_base* m : modules) m->Open();
    master.SetRunning(true);
  }
  // The adder goes through Adopt, so it is opened and deleted like the modules a benchmark adds.
  // Types other than DT_FSAMPLE get null.
  ug_base* CreateAdder(int32_t type) override {
    return type == DT_FSAMPLE ? Adopt(new ug_adder()) : nullptr;
  }
  ug_base* GetIoModule() override { return nullptr; }
  ug_base* GetPatchParamSetter() override { return nullptr; }

  MvAudioMaster master;
  std::vector<ug_base*> modules;
};

void BM_AwakePassThrough(benchmark::State& state) {
  const int s = static_cast<int>(state.range(0));
  constexpr int kModules = 1000;
  Graph g(s);
  ug_base* prev = g.Add<Source>();
  for (int i = 0; i < kModules; ++i) {
    ug_base* p = g.Add<Pass>();
    // Source has its output at plug 0, but Pass has its input there and its output at plug 1. The
    // test relies on the Source being the first module added.
    prev->Connect(prev->GetPlug(prev == g.modules[0] ? 0 : 1), p->GetPlug(0));
    prev = p;
  }
  g.Start();
  // Four untimed slices let start-up work finish before the loop measures the steady state.
  g.master.Process(s * 4);
  for (auto _ : state) g.master.Process(s);
  // Seconds per module and slice (includes the pass-through copy itself).
  state.counters["s_per_module_slice"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kModules,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AwakePassThrough)->Arg(64)->Arg(128)->Arg(256);

void BM_SleepingModules(benchmark::State& state) {
  constexpr int kModules = 10000;
  Graph g(128);
  auto* src = g.Add<Source>();
  src->streaming = false;
  for (int i = 0; i < kModules; ++i) {
    ug_base* p = g.Add<Pass>();
    src->Connect(src->GetPlug(0), p->GetPlug(0));
  }
  g.Start();
  g.master.Process(128 * 4);  // everything asleep
  if (g.master.ActiveCount() != 0) state.SkipWithError("modules still awake");
  for (auto _ : state) g.master.Process(128);
}
BENCHMARK(BM_SleepingModules);

// The baseline for BM_SleepingModules: same slice length, so the difference between the two is
// what 10000 sleeping modules cost.
void BM_NoModules(benchmark::State& state) {
  Graph g(128);
  g.Start();
  for (auto _ : state) g.master.Process(128);
}
BENCHMARK(BM_NoModules);

void BM_EventsPostedAndApplied(benchmark::State& state) {
  constexpr int kPerSlice = 1000;
  Graph g(128);
  auto* sink = g.Add<Sink>();
  g.Start();
  for (auto _ : state) {
    // Read anew each iteration because Process moves the clock on. The offsets i * 128 / 1000 are
    // whole numbers from 0 (i = 0 to 7) to 127 (i = 999), so the events arrive in time order and
    // all fall inside the slice about to run.
    const int64_t t0 = g.master.Clock();
    for (int i = 0; i < kPerSlice; ++i)
      sink->PostEvent(t0 + i * 128 / kPerSlice, UET_RUN_FUNCTION, 1, 0, nullptr, nullptr, true);
    g.master.Process(128);
  }
  // Each slice should return its events to the pool; any still in use would mean the loop timed
  // posting without applying.
  if (g.master.Events().InUse() != 0) state.SkipWithError("events left");
  benchmark::DoNotOptimize(sink->applied);
  state.counters["events_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPerSlice, benchmark::Counter::kIsRate);
  state.counters["pool_capacity"] = g.master.Events().Capacity();
}
BENCHMARK(BM_EventsPostedAndApplied);

void BM_Adder200StreamingInputs(benchmark::State& state) {
  Graph g(128);
  auto* adder = g.Add<ug_adder>();
  // All 200 sources share the adder's plug 1, each through its own output buffer.
  for (int i = 0; i < 200; ++i) {
    auto* src = g.Add<Source>();
    src->Connect(src->GetPlug(0), adder->GetPlug(1));
  }
  g.Start();
  g.master.Process(512);
  for (auto _ : state) g.master.Process(128);
  // Counts output samples, 128 a slice, not multiplied by the 200 inputs.
  state.counters["samples_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 128, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Adder200StreamingInputs);

}  // namespace
