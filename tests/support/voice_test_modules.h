// Test modules for voices: a note source that logs every note event of every
// voice copy and puts its note on two outputs, and a per-voice oscillator
// that streams while its gate is high. Test support only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "modules/control/midi/ug_notesource.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "support/graph_harness.h"

namespace mvtest {

struct NoteRecord {
  int64_t time;
  int voice;
  char kind;  // '+' on, '-' off, 'r' retrigger off
  int channel;
  int note;
  int velocity;
  bool operator==(const NoteRecord&) const = default;
};

// Shared by a note source and its copies.
struct VoiceTestLog {
  std::vector<NoteRecord> notes;
  std::vector<int> programs;                 // voice numbers that saw a program change
  std::vector<std::pair<int, float>> bends;  // (voice, value)
  std::map<int, int> release_tail;           // note -> samples the gate stays up after note-off
  std::map<int, int> decay_after_on;         // note -> samples after note-on when the gate falls
};

// Plugs 0 "MIDI In", 1 "Channel", 2 "Gate" (velocity / 127 while the note
// sounds), 3 "Pitch" (note / 128).
class ug_test_notesource : public ug_notesource {
 public:
  explicit ug_test_notesource(VoiceTestLog* log = nullptr) : log_(log) {}
  ug_base* Create() override { return new ug_test_notesource(log_); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void ProcessOutputs(int start, int count) override;
  void NoteOn(int channel, int note, int velocity) override;
  void NoteOff(int channel, int note, int velocity) override;
  void RetriggerOff(int channel, int note, int velocity) override;
  void OnPitchBend(float value) override;
  void OnProgramChange(int channel, int program) override;
  void OnBankSelect(int channel, int bank) override { banks.push_back({channel, bank}); }

  void GateDown();
  std::vector<std::pair<int, int>> banks;

 private:
  void SetGate(float gate);
  VoiceTestLog* log_;
  float gate_ = 0.0f;
  float pitch_ = 0.0f;
  float* gate_out_ = nullptr;
  float* pitch_out_ = nullptr;
};

// Plugs 0 "Gate", 1 "Pitch", 2 "Out": gate x sin(phase) at the pitch's note
// frequency; the phase restarts when the gate rises. With the gate low its
// output goes static at 0 and it sleeps.
class ug_test_voice_osc : public ug_base {
 public:
  ug_base* Create() override { return new ug_test_voice_osc(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void Run(int start, int count);

 private:
  float* gate_ = nullptr;
  float* pitch_ = nullptr;
  float* out_ = nullptr;
  double phase_ = 0.0;
  double increment_ = 0.0;
  bool sounding_ = false;
  bool low_announced_ = false;
};

// A sink that voice marking does not pass (like a shared effect): records
// its input's samples.
class ug_test_shared_sink : public ug_base {
 public:
  ug_test_shared_sink() { SetFlag(UGF_NO_PROPAGATION); }
  ug_base* Create() override { return new ug_test_shared_sink(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void Record(int start, int count);
  std::vector<float> samples;

 private:
  float* in_ = nullptr;
};

// MIDI source -> container { note source -> oscillator -> voice combiner }
// -> probe. Sends MIDI after Start.
struct PolySynth {
  explicit PolySynth(int voices, int sub_block = 64);
  void Send(int64_t time, uint32_t message) { midi->Send(time, message); }
  // Voice v's copy of a voice-0 module (walks the clone chain).
  ug_base* InVoice(ug_base* model, int v) const;

  GraphHarness h;
  VoiceTestLog log;
  ug_container* c = nullptr;
  ug_test_midi_source* midi = nullptr;
  ug_test_notesource* ns = nullptr;
  ug_test_voice_osc* osc = nullptr;
  ug_voice_combiner* mix = nullptr;
  ug_probe* probe = nullptr;
};

inline uint32_t Midi(int status, int d1, int d2) {
  return static_cast<uint32_t>(status | d1 << 8 | d2 << 16);
}
inline uint32_t NoteOnMsg(int note, int velocity, int channel = 0) {
  return Midi(0x90 | channel, note, velocity);
}
inline uint32_t NoteOffMsg(int note, int channel = 0) { return Midi(0x80 | channel, note, 0); }
inline uint32_t ControllerMsg(int controller, int value, int channel = 0) {
  return Midi(0xB0 | channel, controller, value);
}

}  // namespace mvtest
