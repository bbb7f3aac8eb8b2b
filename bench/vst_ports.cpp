// Cost of the host ports per host block: stereo host audio through "VST
// Input" straight to "VST Output", overwriting (processReplacing) and adding
// (process), with and without host MIDI. The counter allocs_per_block counts
// heap allocations inside the timed loop; it must stay 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio_master.h"
#include "engine/sort_order.h"
#include "modules/sources/io/ug_vst_io.h"
#include "support/allocation_counter.h"

namespace {

// Times host blocks through a two-module graph built straight on DspContainer, with no document
// behind it. Run builds one Ports, passes a few untimed blocks through it, then times Block alone
// while reading the allocation count on both sides of the loop. Block hands the port modules their
// buffers and events, lets the master process, and empties the output port's MIDI queue. The three
// benchmarks differ in the two flags they pass to Run.
constexpr int kBlock = 512;
constexpr int kChannels = 2;

// One object answers as engine host and as port host, so the provider can return itself.
// Ports::Block sets replacing before each block, and IsReplacing reports it.
class Effect : public EngineHost, public VstPortHost, public VstPortHostProvider {
 public:
  void ShowEngineMessage(const std::string&) override {}
  VstPortHost* GetVstPortHost() override { return this; }
  void SetInputPort(ug_vst_in* p) override { in = p; }
  void SetOutputPort(ug_vst_out* p) override { out = p; }
  bool IsReplacing() const override { return replacing; }
  ug_vst_in* in = nullptr;
  ug_vst_out* out = nullptr;
  bool replacing = true;
};

class Ports : public DspContainer {
 public:
  // effect is declared before master, so it exists when its address is passed and is destroyed
  // later. The graph is wired before it is sorted, and opened before the master runs.
  Ports() : master(&effect) {
    master.SetBlockSize(kBlock);
    master.SetSampleRate(48000.0);
    in = Add<ug_vst_in>();
    out = Add<ug_vst_out>();
    for (int k = 0; k < kChannels; ++k) {
      in->AddChannel();
      out->AddChannel();
      // Plug 0 is joined separately below, so channel k sits on plug k + 1: channels 0 and 1 use
      // plugs 1 and 2.
      in->Connect(in->GetPlug(k + 1), out->GetPlug(k + 1));
    }
    in->Connect(in->GetPlug(0), out->GetPlug(0));
    CalcSortOrder(modules);
    master.Open(nullptr);
    for (ug_base* m : modules) m->Open();
    master.SetRunning(true);
  }
  ~Ports() override {
    // This body runs before the members are destroyed, so the modules go while master and effect
    // still exist.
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
  void Block(bool replacing, const VstEvents* events) {
    effect.replacing = replacing;
    out->SetBuffers(outputs, kChannels);
    in->SetBuffers(inputs, kChannels);
    in->DeliverHostEvents(events);
    master.Process(kBlock);
    // read persists between blocks, so each drain resumes where the last one stopped.
    midi_event_fifo& fifo = out->MidiFifo();
    while (read != fifo.GetWriteIndex()) fifo.Pop(read);
  }
  ug_base* CreateAdder(int32_t) override { return nullptr; }
  ug_base* GetIoModule() override { return nullptr; }
  ug_base* GetPatchParamSetter() override { return nullptr; }

  Effect effect;
  MvAudioMaster master;
  std::vector<ug_base*> modules;
  ug_vst_in* in;
  ug_vst_out* out;
  std::vector<float> host_in = std::vector<float>(kBlock * kChannels, 0.25f);
  std::vector<float> host_out = std::vector<float>(kBlock * kChannels, 0.0f);
  // Planar layout: channel 0 starts at sample 0, channel 1 at 512. The vectors must be declared
  // above these pointers, as members initialise in that order.
  float* inputs[kChannels] = {host_in.data(), host_in.data() + kBlock};
  float* outputs[kChannels] = {host_out.data(), host_out.data() + kBlock};
  int32_t read = 0;
};

// Eight notes a block, as a VstEvents list is laid out.
struct NoteList {
  NoteList() {
    for (int i = 0; i < 8; ++i) {
      notes[i].type = kVstMidiType;
      notes[i].byteSize = sizeof(VstMidiEvent);
      // Offsets run 0, 60, up to 420, inside the 512-sample block.
      notes[i].deltaFrames = i * 60;
      // Even entries are note-ons and odd ones note-offs of the same note, so the list ends with
      // nothing held.
      notes[i].midiData[0] = static_cast<char>(i % 2 ? 0x80 : 0x90);
      notes[i].midiData[1] = 60;
      notes[i].midiData[2] = 100;
      // These pointers refer to this object's own notes, so a copied NoteList would still point
      // into the source.
      events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    }
  }
  VstInt32 numEvents = 8;
  VstIntPtr reserved = 0;
  VstEvent* events[8] = {};
  VstMidiEvent notes[8] = {};
};

void Run(benchmark::State& state, bool replacing, bool midi) {
  Ports p;
  NoteList notes;
  const VstEvents* events = midi ? reinterpret_cast<const VstEvents*>(&notes) : nullptr;
  for (int i = 0; i < 4; ++i) p.Block(replacing, events);  // event pool warmed up
  // Read after the warm-up blocks, whose allocations therefore stay out of the figure.
  const int64_t before = AllocationCount();
  for (auto _ : state) p.Block(replacing, events);
  const int64_t allocations = AllocationCount() - before;
  state.counters["allocs_per_block"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  // The rate is samples per second and kInvert turns it over: 1,000 blocks in 5.12 ms are 512,000
  // samples, or 10 ns each.
  state.counters["s_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PortsReplacing(benchmark::State& s) { Run(s, true, false); }
void BM_PortsAccumulating(benchmark::State& s) { Run(s, false, false); }
void BM_PortsReplacingWithMidi(benchmark::State& s) { Run(s, true, true); }
BENCHMARK(BM_PortsReplacing);
BENCHMARK(BM_PortsAccumulating);
BENCHMARK(BM_PortsReplacingWithMidi);

}  // namespace
