// Graph harness: builds DSP graphs in code, runs the scheduler block by block
// with any host block size (fixed, odd or varying) and records every output
// sample, state change and MIDI event with its sample time through probes.
// Test support only; single-threaded (the test is the audio thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio_master.h"
#include "engine/queues/msg_queue.h"
#include "engine/smart_output.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "modules/control/math_logic/ug_generic_1_1.h"

namespace mvtest {

struct StateRecord {
  int64_t time;
  int32_t state;
  bool operator==(const StateRecord&) const = default;
};

struct MidiRecord {
  int64_t time;
  uint32_t message;
  bool operator==(const MidiRecord&) const = default;
};

struct RunRecord {
  int64_t clock;
  int count;
  bool operator==(const RunRecord&) const = default;
};

// Sink that never sleeps: records the samples of plug 0 ("Signal", audio),
// the MIDI of plug 1 ("MIDI") and every state change it is told of.
class ug_probe : public ug_base {
 public:
  ug_base* Create() override { return new ug_probe(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void HandleEvent(ug_event* e) override;
  void RecordRoutine(int offset, int count);

  std::vector<float> samples;  // index = sample time
  std::vector<StateRecord> states;
  std::vector<MidiRecord> midi;
  std::vector<RunRecord> runs;  // every routine call: clock and length

 private:
  float* in_ = nullptr;
  midi_input midi_in_;
};

// Streaming source: "Out" carries a fixed function of the sample time.
class ug_test_signal : public ug_base {
 public:
  static float At(int64_t t);
  ug_base* Create() override { return new ug_test_signal(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void Generate(int offset, int count);

 private:
  float* out_ = nullptr;
};

// Stepped source on a smart_output: each step (time, volts/10, ramp length) is
// a notification event (code kStepCode, value = float bits in parm2, ramp in
// the pointer field); it sleeps once its output is static and no step waits.
class ug_test_steps : public ug_base {
 public:
  static constexpr int kStepCode = 100;
  ug_test_steps(int curve = smart_output::JUMP, int ramp = 1) : out_(curve, ramp) {}
  ug_base* Create() override { return new ug_test_steps(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void HandleEvent(ug_event* e) override;
  void Run(int offset, int count);
  // Queues a step (wakes the module).
  void Step(int64_t time, float value, int ramp = 1);

  std::vector<std::pair<int64_t, float>> initial_steps;  // queued at Open

 private:
  smart_output out_;
  float* out_buffer_ = nullptr;
};

// MIDI source: Send(time, message) queues a message that leaves "MIDI Out" at
// its time.
class ug_test_midi_source : public ug_base {
 public:
  ug_base* Create() override { return new ug_test_midi_source(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void HandleEvent(ug_event* e) override;
  void Send(int64_t time, uint32_t message);

 private:
  midi_output out_;
};

// Pass-through (gain 1) on the one-in, one-out shape.
class ug_test_pass : public ug_generic_1_1 {
 public:
  ug_base* Create() override { return new ug_test_pass(); }
  void ProcessSignal(int start, int count) override;
};

// Holder of hidden sources for inputs set from text; announces them at start.
class ug_hidden_sources : public ug_base {
 public:
  ug_base* Create() override { return new ug_hidden_sources(); }
  int Open() override;
};

class GraphHarness : public DspContainer, public EngineHost {
 public:
  // The sub-block size follows from the host's maximum block size; 0 keeps
  // the scheduler's choice for that size.
  explicit GraphHarness(int max_host_block = 512, double sample_rate = 44100.0);
  ~GraphHarness() override;

  MvAudioMaster& Master() { return *master_; }
  int SubBlockSize() const { return master_->SubBlockSize(); }
  void SetSubBlockSize(int s) { master_->SetSubBlockSize(s); }

  template <typename T, typename... Args>
  T* Add(Args&&... args) {
    T* m = new T(std::forward<Args>(args)...);
    Adopt(m);
    return m;
  }
  // Takes ownership: sets master and container, builds and sets up its plugs.
  ug_base* Adopt(ug_base* m);

  // A DSP container in the graph, playing up to max_voices voices.
  ug_container* AddContainer(int max_voices);
  // A module inside a container (the container owns it).
  template <typename T, typename... Args>
  T* AddTo(ug_container* c, Args&&... args) {
    T* m = new T(std::forward<Args>(args)...);
    AdoptInto(c, m);
    return m;
  }
  ug_base* AdoptInto(ug_container* c, ug_base* m);
  // A plug on the container's edge (DR_IN or DR_OUT) and its partner on the
  // container's I/O module; returns the container plug's index.
  int AddContainerPlug(ug_container* c, int32_t direction, int32_t data_type);
  // The I/O module's plug index of a container plug.
  int IoPlugIndex(ug_container* c, int container_plug);
  connector* Connect(ug_base* from, int out_plug, ug_base* to, int in_plug);
  // A probe on an output (audio or MIDI by the plug's type).
  ug_probe* Probe(ug_base* from, int out_plug);
  void SetInput(ug_base* m, int plug, const char* text);

  // Splices and sets up the containers, computes the execution order,
  // prepares the voices, then opens every module (in the order added).
  void Start();
  // Start's build steps without opening.
  void Build();
  void Run(int64_t samples, int block);
  void Run(int64_t samples, const std::vector<int>& blocks);  // repeats the pattern
  void RunRandom(int64_t samples, uint32_t seed, int lo, int hi);

  const std::vector<ug_base*>& Modules() const { return modules_; }
  bool IsAwake(const ug_base* m) const { return m->IsActive(); }
  // Active modules, head first (execution order).
  std::vector<EventProcessor*> ActiveList() const;

  // DspContainer
  ug_base* CreateAdder(int32_t data_type) override;
  ug_base* FindLastModule(bool (*match)(const ug_base*)) override;
  ug_base* GetIoModule() override;
  ug_base* GetPatchParamSetter() override;
  // EngineHost
  void ShowEngineMessage(const std::string& text) override { messages.push_back(text); }
  lock_free_fifo* DspToGuiQueue() override { return &gui_queue; }
  // Relative names resolve in data_folder when it is set.
  std::string ResolveDataPath(const std::string& name, const std::string& extension) override;

  std::vector<std::string> messages;
  std::string data_folder;
  int adders_created = 0;
  lock_free_fifo gui_queue{kDspToGuiQueueSize};  // the application's DSP-to-GUI queue

 private:
  class Root;
  std::unique_ptr<MvAudioMaster> master_;
  std::unique_ptr<Root> root_;
  std::vector<ug_base*> modules_;
  ug_base* io_module_ = nullptr;
  ug_base* setter_ = nullptr;
};

// Gives every unconnected input and parameter of `m` its descriptor default
// (as the document does), except the plugs listed in `skip`.
inline void SetDefaults(GraphHarness& h, ug_base* m, std::vector<int> skip = {}) {
  InterfaceObjectArray list;
  m->DescribePlugs(list);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const InterfaceObject& d = list[i];
    if (d.GetDirection() == DR_OUT || d.GetDataType() == DT_MIDI) continue;
    if (m->GetPlug(i)->IsConnected()) continue;
    bool skipped = false;
    for (int s : skip) skipped |= s == i;
    if (!skipped) h.SetInput(m, i, d.GetDefault().c_str());
  }
}

}  // namespace mvtest
