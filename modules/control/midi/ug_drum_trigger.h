// ug_drum_trigger ("Drum Trigger"): a note source for drum kits. General
// MIDI percussion notes map onto fifteen drums (kick, snare, hi-hat, ...,
// four user drums), each with a trigger and a velocity output; every drum
// whose outputs are wired gets a voice of its own, so the modules behind one
// drum sound independently of the others. A hit holds its trigger low for 3
// samples, then high for at least 20 ms; three hi-hat notes share the hi-hat
// drum and set "Hi Hat Decay" from three decay inputs.
// The module itself is not per-voice: it sits in voice 0 and its outputs
// lead into the drum voices. Audio thread, except building.
#pragma once

#include <cstdint>

#include "engine/smart_output.h"
#include "modules/control/midi/ug_notesource.h"

class ug_drum_trigger : public ug_notesource {
 public:
  static constexpr const char* kTypeName = "Drum Trigger";
  static constexpr int kSlots = 15;
  static constexpr int kCanonicalNotes = 58;  // notes 58 and up have no drum
  // Trigger level change, queued on the module: parm1 = slot, parm2 = level.
  static constexpr int32_t kEventTriggerLevel = 14;
  // Samples the trigger stays low at the start of a hit.
  static constexpr int kLowSamples = 3;
  enum PlugIndex {
    PN_MIDI_IN = 0,
    PN_CHANNEL,
    PN_OPEN_HH_DECAY,
    PN_PEDAL_HH_DECAY,
    PN_CLOSE_HH_DECAY,
    PN_KICK_TRIG,
    PN_HH_DECAY = 11,
    PN_USER1_NOTE = 32,
  };

  ug_drum_trigger();
  ug_base* Create() override { return new ug_drum_trigger(); }
  void HandleEvent(ug_event* e) override;
  void Resume() override;
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;

  bool WantsClonedVoices() const override { return false; }
  void AssignDrumVoices() override;
  void ProcessOutputs(int start, int count) override;
  void NoteOff(int channel, int note, int velocity) override;
  void NoteOn(int channel, int note, int velocity) override;
  void OnMidiMessage(int64_t time, uint32_t message) override;

  // The drum note a MIDI note plays (0-3 for the user drums), or -1.
  int CanonicalNote(int note) const;
  // The trigger plug of a slot (its velocity plug follows it).
  static int TriggerPlug(int slot);
  int SlotVoice(int slot) const { return slots_[slot].voice; }

 private:
  struct Slot {
    int32_t note = -1;  // canonical note
    int32_t voice = -1;
    UPlug* trigger = nullptr;
    float* trigger_samples = nullptr;
    smart_output velocity{smart_output::LINEAR, 4};
    float level = 0.0f;
    int64_t start = 0;
    int32_t countdown = 0;
  };

  void ApplyTriggerLevel(int slot, int level);

  int16_t user_notes_[4] = {62, 64, 70, 37};
  float last_decay_ = 0.0f;
  int32_t decay_countdown_ = 0;
  float* decay_out_ = nullptr;
  float* decay_in_[3] = {};  // open, pedal, closed
  Slot slots_[kSlots];
  int32_t note_map_[kCanonicalNotes];
  int32_t min_trigger_samples_ = 0;
};
