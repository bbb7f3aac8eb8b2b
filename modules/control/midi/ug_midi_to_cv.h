// ug_midi_to_cv ("Midi to CV"): the note source that turns MIDI notes into
// control voltages for its voice: a gate for envelopes, a pitch for
// oscillators and filters (1 V per octave, 5 V at note 69), the velocity and
// the channel's aftertouch. It adds pitch bend over a bend range, portamento
// (a linear pitch glide between legato notes) and a mono mode with note
// priority (off, lowest, highest, last) and envelope retriggering.
//
// The master copy (voice 0) decodes MIDI, keeps the held keys and a short
// note history, picks the voice through the container's voice list and sends
// that voice's copy its glide (start and target pitch) right behind the
// note-on. Every copy writes its own outputs; glides end after a sample count
// fixed when they start, so the output does not depend on where the
// scheduler cuts the runs. Audio thread, except building.
#pragma once

#include <cstdint>

#include "engine/smart_output.h"
#include "modules/control/midi/ug_notesource.h"

class ug_midi_to_cv : public ug_notesource {
 public:
  static constexpr const char* kTypeName = "Midi to CV";
  // Glide start, queued by the master on the voice's copy right after the
  // note-on: parm1 = start pitch, parm2 = target pitch (float bits).
  static constexpr int32_t kEventGlide = 12;
  // Samples the gate stays low when a note (re)starts or ends.
  static constexpr int kGateDipSamples = 3;
  enum PlugIndex {
    PN_MIDI_IN = 0,
    PN_CHANNEL,
    PN_BEND_RANGE,
    PN_GATE,
    PN_PITCH,
    PN_VELOCITY,
    PN_AFTERTOUCH,
    PN_MONO_MODE,
    PN_RETRIGGER,
    PN_PORTAMENTO,
    PN_MONO_PRIORITY,
  };
  enum Priority : int16_t { PRIORITY_OFF = 0, PRIORITY_LOW, PRIORITY_HIGH, PRIORITY_LAST };

  ug_midi_to_cv();

  ug_base* Create() override { return new ug_midi_to_cv(); }
  void HandleEvent(ug_event* e) override;
  void Resume() override;
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;

  void ProcessOutputs(int start, int count) override;
  void NoteOff(int channel, int note, int velocity) override;
  void RetriggerOff(int channel, int note, int velocity) override;
  void NoteOn(int channel, int note, int velocity) override;
  void OnMidiMessage(int64_t time, uint32_t message) override;
  void OnChannelPressure(float value) override;
  void OnPitchBend(float value) override;

  void StartGlide(float start, float target);

  // Pitch of a MIDI note in plug units: 1/120 per semitone, 0.5 at note 69.
  static float NotePitch(int note) { return static_cast<float>(note - 69) / 120.0f + 0.5f; }
  // Portamento time in seconds for an input sample (volts / 10).
  static double PortamentoSeconds(float v);

  // Inspection (tests).
  int CurrentMonoNote() const { return current_note_; }
  bool IsHeld(int note) const { return held_[note & 0x7F] != 0; }

 private:
  void SetGateToLevel();
  void InstallOutputsRoutine();
  // Glide rate per sample and the steps before the sample that holds the
  // target, for a move over `distance` read at the current "Portamento Time";
  // both 0 when the move is a jump.
  void GlideFor(float distance, float& rate, int32_t& steps) const;
  // The master's mono pitch reached before a sample time (its glide is a
  // function of time, so it needs no processing).
  float MonoPitchAt(int64_t time) const;
  void PlayNote(int64_t time, int channel, int note, int velocity);
  void ReleaseNote(int64_t time, int channel, int note, int velocity);
  void PitchGlideRun(int start, int count);

  float gate_level_ = 0.0f;
  uint8_t held_[128] = {};
  int8_t velocities_[128] = {};
  int8_t history_[16];
  int32_t history_index_ = -1;
  int16_t bend_range_ = 12;
  int32_t current_note_ = -1;
  smart_output gate_out_{smart_output::JUMP, 4};
  smart_output velocity_out_{smart_output::SMOOTH, 8};
  smart_output aftertouch_out_{smart_output::LINEAR, 4};
  float* pitch_out_ = nullptr;
  float* portamento_ = nullptr;

  // A linear move: after k of its steps the value is start + rate * k (one
  // rounding, no drift); after the last step it holds the target.
  struct Glide {
    float start = 0.0f;
    float rate = 0.0f;  // per sample; 0 while still
    float target = 0.0f;
    float current = 0.0f;
    int32_t done = 0;
    int32_t steps = 0;
    void Hold(float value) {
      start = target = current = value;
      rate = 0.0f;
      done = steps = 0;
    }
  };

  Glide pitch_;  // this copy's portamento
  Glide bend_;   // this copy's bend

  // The master's mono glide, kept as a function of time.
  float mono_start_ = 0.0f;
  float mono_target_ = 0.0f;
  float mono_rate_ = 0.0f;
  int64_t mono_start_time_ = 0;
  int32_t mono_samples_ = 0;
};

// Makes "Midi to CV" known to the engine's factory table.
