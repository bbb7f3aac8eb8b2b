// ug_vst_plugin: the DSP half of a "VST Plugin" module. It runs the hosted
// plug-in (through the VST_Wrapper its document module owns) inside the
// engine's sub-blocks: the audio of the "Signal in" plugs goes in, the
// plug-in's audio comes out on the "Signal Out" plugs, MIDI from "MIDI In"
// reaches the plug-in with deltaFrames relative to each process call, and
// MIDI the plug-in sends comes out of "MIDI Out" at its sample. Incoming
// controllers can move the plug-in's parameters (hosted_parameter_map).
//
// Audio thread, except DescribePlugs, Open and Close (engine start and stop)
// and ProcessEvents (the thread the plug-in calls its host from, normally
// inside its process call). Storage is reserved in Open; nothing allocates
// while processing: MIDI beyond the reserved room is dropped and counted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "modules/control/midi/ug_midi_device.h"
#include "platform/vst2/vst_events_buffer.h"

class VST_Wrapper;

// What the DSP side needs of one hosted parameter for controller mapping.
// The document side owns it (in the parameter) and sets the assignment on
// the GUI thread; the audio thread reads the assignment when it rebuilds
// its map (notification 8) and writes the value and the changed mark.
struct hosted_parameter_binding {
  int index = 0;                     // the plug-in's parameter index
  std::atomic<int> controller{-1};   // MIDI controller number, -1 none
  std::atomic<int> nrpn{0};          // (N)RPN number for controllers 99 and 101
  std::atomic<int> value14{0};       // 14-bit value last received
  std::atomic<bool> changed{false};  // set when a value was applied
};

class ug_vst_plugin : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "VST Plugin";
  // MIDI messages held for the plug-in between arrival and its process call.
  static constexpr int32_t kMidiQueueEvents = 1024;
  // Samples per call with the data alignment fix.
  static constexpr int kAlignedFrames = 32;

  ug_vst_plugin() = default;
  ~ug_vst_plugin() override;
  ug_base* Create() override { return new ug_vst_plugin(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  int Close() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void OnMidiData(int64_t time, uint32_t message) override;
  // From the document twin: a hosted parameter's controller assignment
  // changed.
  static constexpr int kNotifyControllerMapChanged = 8;
  void OnNotify(int code, int value) override;

  // Before Open (the document module's build).
  void SetWrapper(VST_Wrapper* wrapper) { wrapper_ = wrapper; }
  // Building: the hosted parameters that may follow MIDI controllers (owned
  // by the document module, which outlives the engine).
  void SetParameterBindings(std::vector<hosted_parameter_binding*> bindings);
  // The outer host's time record for the hosted plug-in, or null.
  VstTimeInfo* HostTimeInfo(int32_t filter);
  // A call to the outer VST host on the hosted plug-in's behalf; 0 without one.
  VstIntPtr CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float option);
  // MIDI the plug-in sends to its host.
  void ProcessEvents(const VstEvents* events);

  uint64_t DroppedMidi() const { return dropped_midi_ + events_.Dropped(); }

  void DirectReplacingRoutine(int start, int count);
  void DirectAccumulatingRoutine(int start, int count);
  void AlignedRoutine(int start, int count);

 private:
  struct QueuedMidi {
    int64_t time;
    uint32_t message;
  };

  void ChooseRoutine();
  void BuildEvents(int64_t start, int count);
  void PassEvents();
  void RunPlugin(float** inputs, float** outputs, int count, bool replacing);
  void RebuildAutomationMap();
  void ApplyController(int controller, int value);

  VST_Wrapper* wrapper_ = nullptr;
  midi_output midi_out_;
  bool midi_automation_ = false;
  bool replacing_fix_ = false;
  bool alignment_fix_ = false;
  int replacing_fix_plug_ = -1;
  int alignment_fix_plug_ = -1;
  bool replacing_ = true;

  vst_events_buffer events_;
  std::vector<QueuedMidi> queue_;  // ring, reserved at Open
  size_t queue_head_ = 0;
  size_t queue_count_ = 0;
  uint64_t dropped_midi_ = 0;
  bool bad_output_reported_ = false;

  std::vector<float*> input_plugs_;    // sample data of the audio inputs
  std::vector<float*> output_plugs_;   // and outputs
  std::vector<float*> plugin_inputs_;  // one per plug-in channel
  std::vector<float*> plugin_outputs_;
  std::vector<float> scratch_in_, scratch_out_;  // channels without a plug
  std::vector<std::array<float, 2 * kAlignedFrames>> aligned_in_, aligned_out_;
  int gathered_ = 0;
  int read_position_ = kAlignedFrames;

  int rpn_ = -1;
  int nrpn_ = -1;
  std::vector<hosted_parameter_binding*> bindings_;
  std::array<std::vector<hosted_parameter_binding*>, 128> controller_lists_;
};
