// Small converters between MIDI and the rest of a patch:
// - "Controllers" (ug_midi_controllers): four chosen controllers (14-bit with
//   their LSB partners), channel aftertouch and pitch bend as voltages, each
//   ramped linearly over about 1/60 s from the sample of its message;
// - "Trigger to MIDI" (ug_cv_midi): a gate with pitch and velocity voltages
//   as note-on and note-off at the sample where the gate crosses 0;
// - "KeyBoard" (ug_midi_keyboard): the DSP half of the on-screen keyboard;
//   notes its panel plays (notifications 3 and 4) leave as MIDI.
// Audio thread, except building.
#pragma once

#include <bitset>
#include <cstdint>

#include "engine/smart_output.h"
#include "modules/control/midi/ug_midi_device.h"

class ug_midi_controllers : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "Controllers";
  enum PlugIndex {
    PN_MIDI_IN = 0,
    PN_CHANNEL,
    PN_TYPE1,
    PN_AFTERTOUCH = 6,
    PN_BENDER,
    PN_CONTROLLER1
  };
  static constexpr int kOutputs = 6;  // aftertouch, bender, controllers 1-4

  ug_midi_controllers();
  ug_base* Create() override { return new ug_midi_controllers(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void Resume() override;
  void OnMidiData(int64_t time, uint32_t message) override;
  void OutputsRoutine(int start, int count);
  // Samples of every ramp: trunc(rate) / 60.
  int RampLength() const;

 private:
  void Move(int output, int64_t time, float value);

  int16_t types_[4] = {1, 2, 3, 4};
  int16_t values_[4] = {};
  smart_output outputs_[kOutputs];
};

class ug_cv_midi : public ug_base {
 public:
  static constexpr const char* kTypeName = "Trigger to MIDI";
  enum PlugIndex { PN_GATE = 0, PN_PITCH, PN_VELOCITY, PN_CHANNEL, PN_MIDI_OUT, PN_FREQ_SCALE };

  ug_base* Create() override { return new ug_cv_midi(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  // Runs while the gate streams: finds its crossings of 0.
  void EdgeScanRoutine(int start, int count);

  // The note of a pitch sample (volts / 10) for a "Freq Scale" setting.
  static int NoteOf(float pitch, int freq_scale);

 private:
  // The gate at block position `pos` (time `time`) against the gate state.
  void ApplyGate(int pos, int64_t time);

  float* gate_ = nullptr;
  float* pitch_ = nullptr;
  float* velocity_ = nullptr;
  midi_output midi_out_;
  bool gate_state_ = false;
  int16_t channel_ = 0;
  int32_t last_note_ = 0;
  int16_t freq_scale_ = 0;
};

class ug_midi_keyboard : public ug_base {
 public:
  static constexpr const char* kTypeName = "KeyBoard";
  enum PlugIndex { PN_CHANNEL = 0, PN_MIDI_OUT };
  // Notifications from the panel: a key went down or up (value = note).
  static constexpr int kKeyDown = 3;
  static constexpr int kKeyUp = 4;
  // Messages waiting for the next run: room for a note-on and a note-off of
  // every key. Note-ons past it within one block are dropped and counted;
  // note-offs never are (they wait as one flag per channel and key).
  static constexpr int kPendingMax = 256;

  ug_midi_keyboard();
  ug_base* Create() override { return new ug_midi_keyboard(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnNotify(int code, int value) override;
  void SendRoutine(int start, int count);
  int64_t Dropped() const { return dropped_; }

 private:
  uint32_t pending_[kPendingMax];
  int pending_count_ = 0;
  // Note-offs that came while the list was full (channel * 128 + key); sent
  // after the list, which holds no note-on younger than any of them.
  std::bitset<16 * 128> late_offs_;
  bool any_late_off_ = false;
  int64_t dropped_ = 0;
  midi_output midi_out_;
  int16_t channel_ = 0;
};
