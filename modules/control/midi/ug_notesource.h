// ug_notesource ("Notesource"): the module that turns incoming MIDI into
// notes played by the voices of its container. Every voice holds a copy; the
// voice-0 copy (the master) alone takes MIDI, decodes it and drives the
// container's voice list, which queues note events on the copy of the voice
// it chose. Each copy then produces its voice's outputs (ProcessOutputs).
// The master keeps a per-channel pitch-bend table that every copy reads.
// Base of "Midi to CV", "Drum Trigger" and the sample players.
// Audio thread, except building.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"
#include "engine/voice_list.h"

struct ChannelControllers {
  float pitch_bend = 0.0f;  // -1 .. almost +1
  float bend_range = 2.0f;  // semitones
};

class ug_notesource : public ug_base, public VoiceNoteSource {
 public:
  static constexpr const char* kTypeName = "Notesource";
  static constexpr int kChannels = 16;
  // Private event types of note sources (pitch bend: parm1 = 14-bit value -
  // 8192; channel pressure: parm1 = 0..127).
  static constexpr int32_t kEventPitchBend = 10;
  static constexpr int32_t kEventChannelPressure = 11;

  ug_notesource();
  ~ug_notesource() override;

  ug_base* Create() override { return new ug_notesource(); }
  void HandleEvent(ug_event* e) override;
  void ReceiveMidi(int64_t time, uint32_t message, midi_input* input) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  int Close() override;

  // VoiceNoteSource
  bool ClonesVoices() const override { return WantsClonedVoices(); }

  virtual bool WantsClonedVoices() const { return true; }
  // The process routine: subclasses write their outputs here.
  virtual void ProcessOutputs(int /*start*/, int /*count*/) {}
  virtual void OnChannelChanged() {}
  virtual void OnBankSelect(int /*channel*/, int /*bank*/) {}
  virtual void NoteOff(int /*channel*/, int /*note*/, int /*velocity*/) {}
  virtual void RetriggerOff(int /*channel*/, int /*note*/, int /*velocity*/) {}
  // Stores the copy's current channel and note.
  virtual void NoteOn(int channel, int note, int velocity);
  // The MIDI decoder (master only). Data bytes are taken as 7 bits.
  virtual void OnMidiMessage(int64_t time, uint32_t message);
  virtual void OnChannelPressure(float /*value*/) {}
  virtual void OnPitchBend(float /*value*/) {}

  // Envelopes of the voice register for retrigger notices.
  void AttachEnvelope(ug_base* envelope) { envelopes_.push_back(envelope); }
  const std::vector<ug_base*>& AttachedEnvelopes() const { return envelopes_; }

  bool IsMaster() const { return !(flags_ & UGF_CLONE); }
  int CurrentChannel() const { return channel_; }
  int CurrentNote() const { return note_; }
  // The master's table, shared by its copies (valid once open).
  const ChannelControllers* ChannelTable() const { return table_; }
  bool SustainDown(int channel) const { return sustain_[channel & 15] != 0; }
  int RpnValue() const { return rpn_value_; }

  void OutputsRoutine(int start, int count) { ProcessOutputs(start, count); }

 protected:
  midi_input midi_in_;
  int16_t channel_setting_ = -1;  // "Channel": -1 all, 0..15
  ChannelControllers* table_ = nullptr;
  int16_t channel_ = 0;
  int16_t note_ = 0;
  int16_t mono_priority_ = 0;
  int16_t mono_ = 0;  // every note to voice 0
  int16_t retrigger_ = 0;
  int16_t rpn_value_ = 0;   // 14 bits
  int16_t rpn_number_ = 0;  // 14 bits; -1 after an NRPN select
  uint8_t sustain_[kChannels] = {};
  std::vector<ug_base*> envelopes_;
  int32_t last_channel_ = -1;

 private:
  VoiceList* ContainerVoices() const;
  void ToEveryCopyOnChannel(int32_t type, int channel, int32_t value);

  ChannelControllers own_table_[kChannels];  // the master's
};
