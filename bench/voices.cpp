// Voices: choosing a voice for a note among 200 (the note-on path of the
// audio thread), and building and preparing a polyphonic graph of 1000
// modules with 32 voices (the engine start).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/audio_master.h"
#include "engine/ug_container.h"
#include "modules/control/math_logic/ug_adder.h"
#include "modules/control/math_logic/ug_generic_1_1.h"
#include "modules/control/midi/ug_notesource.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "registry/module_registry.h"

namespace {

// A note source with one audio output: its velocity while the note sounds.
class GateSource : public ug_notesource {
 public:
  ug_base* Create() override { return new GateSource(); }
  void DescribePlugs(InterfaceObjectArray& l) override {
    ug_notesource::DescribePlugs(l);
    l.emplace_back(nullptr, 0, "Gate", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  void NoteOn(int channel, int note, int velocity) override {
    ug_notesource::NoteOn(channel, note, velocity);
    gate_ = static_cast<float>(velocity) / 127.0f;
    GetPlug(2)->TransmitState(SampleClock(), ST_STATIC);
  }
  void NoteOff(int, int, int) override {
    gate_ = 0.0f;
    GetPlug(2)->TransmitState(SampleClock(), ST_STATIC);
  }
  void ProcessOutputs(int start, int count) override {
    for (int i = start; i < start + count; ++i) out_[i] = gate_;
  }

 private:
  float gate_ = 0.0f;
  float* out_ = nullptr;
};

class Pass : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new Pass(); }
  void ProcessSignal(int start, int count) override {
    for (int i = start; i < start + count; ++i) out_buffer[i] = in_buffer[i];
  }
};

// note source -> chain of passes -> voice combiner, all in one container.
struct PolyGraph {
  PolyGraph(int voices, int chain) {
    GetModuleRegistry();  // adders and voice monitors are created by type id
    master.SetSubBlockSize(64);
    root = std::make_unique<ug_container>();
    root->SetAudioMaster(&master);
    root->CreatePlugsFromDescriptors();
    root->SetupPlugs();
    root->SetMaxVoices(voices);
    ug_base* prev = Add(new GateSource());
    int out = 2;
    for (int i = 0; i < chain; ++i) {
      ug_base* p = Add(new Pass());
      prev->Connect(prev->GetPlug(out), p->GetPlug(0));
      prev = p;
      out = 1;
    }
    ug_base* mix = Add(new ug_voice_combiner());
    prev->Connect(prev->GetPlug(out), mix->GetPlug(1));
  }
  ~PolyGraph() { root.reset(); }  // modules before their master

  ug_base* Add(ug_base* m) {
    m->SetAudioMaster(&master);
    m->CreatePlugsFromDescriptors();
    root->AddUG(m);
    m->SetupPlugs();
    return m;
  }
  void Prepare() {
    root->SpliceIoPlugs();
    root->CalcSortOrder();
    root->PrepareVoices();
  }

  MvAudioMaster master;
  std::unique_ptr<ug_container> root;
};

void BM_NoteOn200Voices(benchmark::State& state) {
  constexpr int kBatch = 200;
  PolyGraph g(200, 2);
  g.Prepare();
  g.master.Open(g.root.get());
  g.master.SetRunning(true);
  g.master.Process(512);
  int note = 0;
  for (auto _ : state) {
    const int64_t t = g.master.Clock();
    for (int i = 0; i < kBatch; ++i) {
      benchmark::DoNotOptimize(g.root->NoteOn(t + i % 64, 0, note, 100, -1));
      note = (note + 7) & 127;
    }
    state.PauseTiming();
    g.master.Process(64);  // applies the queued note events
    state.ResumeTiming();
  }
  state.counters["per_note_on"] = benchmark::Counter(
      static_cast<double>(kBatch),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NoteOn200Voices);

void BM_BuildAndPrepare1000Modules32Voices(benchmark::State& state) {
  for (auto _ : state) {
    auto g = std::make_unique<PolyGraph>(32, 998);  // note source + 998 + combiner
    g->Prepare();
    g->master.Open(g->root.get());
    benchmark::DoNotOptimize(g->root->VoiceCount());
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildAndPrepare1000Modules32Voices)->Unit(benchmark::kMillisecond);

}  // namespace
