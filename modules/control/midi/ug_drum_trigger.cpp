// Drum Trigger: note mapping, drum voices and the trigger outputs.
#include "modules/control/midi/ug_drum_trigger.h"

#include <algorithm>

#include "engine/voice_list.h"

namespace {

// Turns MIDI drum notes into a trigger and a velocity output per drum, each drum being a slot with
// its own voice. OnMidiMessage folds the note onto its slot's canonical note and passes it to the
// container's voice list; NoteOn and NoteOff take canonical notes and post timed events, which
// ApplyTriggerLevel turns into trigger levels. ProcessOutputs writes changed outputs until their
// countdowns end, then puts the module to sleep. AssignDrumVoices has to run before Open, which
// maps only slots that have a voice.
struct SlotInfo {
  int note;
  int trigger_plug;
};

// Canonical note and trigger plug of each slot; the velocity plug follows
// the trigger plug (the hi-hat's "Hi Hat Decay" follows its velocity).
constexpr SlotInfo kSlotTable[ug_drum_trigger::kSlots] = {
    {35, 5},  {38, 7},  {42, 9},  {56, 12}, {45, 14}, {47, 16}, {50, 18}, {39, 20},
    {49, 22}, {54, 24}, {51, 26}, {0, 28},  {1, 30},  {2, 36},  {3, 38},
};
// The row with note 42, the only slot with three outputs: plugs 9, 10 and 11.
constexpr int kHiHatSlot = 2;
constexpr int kTriggerMs = 20;

}  // namespace

ug_drum_trigger::ug_drum_trigger() {
  // The drums take voices of their own instead of copies of this module.
  ClearFlag(UGF_POLYPHONIC);
  // -1 means that no slot answers to the note; Open fills in the wired ones.
  std::fill(std::begin(note_map_), std::end(note_map_), -1);
}

int ug_drum_trigger::TriggerPlug(int slot) { return kSlotTable[slot].trigger_plug; }

void ug_drum_trigger::DescribePlugs(InterfaceObjectArray& list) {
  ug_notesource::DescribePlugs(list);  // "MIDI In", "Channel"
  list.emplace_back(nullptr, 0, "Open HH Decay", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Three different MIDI notes can trigger a hi-hat, but each one will vary the "
                    "'Hi Hat Decay' output, which you can connect to an envelope generator",
                    &decay_in_[0]);
  list.emplace_back(nullptr, 0, "Pedal HH Decay", DR_IN, DT_FSAMPLE, "3.5", "",
                    IO_AUDIO_INPUT_DEFAULT, "", &decay_in_[1]);
  list.emplace_back(nullptr, 0, "Close HH Decay", DR_IN, DT_FSAMPLE, "2.5", "",
                    IO_AUDIO_INPUT_DEFAULT, "", &decay_in_[2]);
  // The order of these calls fixes the plug numbers that kSlotTable relies on. The base takes
  // plugs 0 and 1 and the decay inputs 2 to 4, so the kick trigger is 5.
  auto out = [&list](const char* name, float** samples = nullptr) {
    list.emplace_back(nullptr, 0, name, DR_OUT, DT_FSAMPLE, "0", "", 0, "", samples);
  };
  out("Kick Trig"), out("Vel"), out("Snare Trig"), out("Vel"), out("Hi Hat Trig"), out("Vel");
  out("Hi Hat Decay", &decay_out_);
  for (const char* name : {"Cow Bell Trig", "Tom1 Trig", "Tom2 Trig", "Tom3 Trig", "Clap Trig",
                           "Crash Trig", "Tamb Trig", "Ride Trig", "User1 Trig", "User2 Trig"}) {
    out(name), out("Vel");
  }
  static const char* const kUserNames[4] = {"User1 Note #", "User2 Note #", "User3 Note #",
                                            "User4 Note #"};
  static const char* const kUserDefaults[4] = {"62", "64", "70", "37"};
  // These parameters take plugs 32 to 35, which is why the User3 trigger is plug 36 in kSlotTable.
  for (int i = 0; i < 4; ++i)
    list.emplace_back(
        &user_notes_[i], 0, kUserNames[i], DR_PARAMETER, DT_ENUM, kUserDefaults[i], "range 0,127",
        0, i % 2 == 0 ? "Set this to the MIDI note number of the percussion you want to use" : "",
        nullptr);
  out("User3 Trig"), out("Vel"), out("User4 Trig"), out("Vel");
}

int ug_drum_trigger::CanonicalNote(int note) const {
  // User notes win over the fixed mapping and become 0 to 3, the notes of the last four slots.
  // With User1 set to 36, that note no longer reaches the kick; of two equal settings the lower
  // index wins.
  for (int i = 0; i < 4; ++i)
    if (note == user_notes_[i]) return i;
  switch (note) {
    case 36:
      return 35;
    case 40:
      return 38;
    case 41:
    case 43:
      return 45;
    case 44:
    case 46:
      return 42;
    case 48:
      return 47;
    case 57:
      return 49;
    default:
      // Other notes pass unchanged if they fit note_map_, whose -1 entries then drop those without
      // a slot.
      return note >= 0 && note < kCanonicalNotes ? note : -1;
  }
}

void ug_drum_trigger::AssignDrumVoices() {
  // Numbers start at 1 because Open and OnMidiMessage take a voice of 0 or less as unwired. With
  // only kick and hi-hat connected, they get voices 1 and 2.
  int next_voice = 1;
  for (int s = 0; s < kSlots; ++s) {
    const int first = kSlotTable[s].trigger_plug;
    // The hi-hat's range includes its decay output, so connecting that output alone also earns the
    // slot a voice.
    const int last = first + (s == kHiHatSlot ? 2 : 1);
    bool wired = false;
    for (int p = first; p <= last; ++p) {
      UPlug* plug = GetPlug(p);
      for (connector* c : plug->Connections()) {
        if (c->output != plug || !c->input) continue;
        wired = true;
        ug_base* m = c->input->UG();
        // A module in another container is not given the voice number, though its connection still
        // marks the slot as wired.
        if (m->Container() == Container()) m->PropagateVoiceDown(next_voice);
      }
    }
    if (wired) slots_[s].voice = next_voice++;
  }
}

int ug_drum_trigger::Open() {
  ug_notesource::Open();
  for (int s = kSlots - 1; s >= 0; --s) {
    Slot& slot = slots_[s];
    slot.note = kSlotTable[s].note;
    slot.trigger = GetPlug(kSlotTable[s].trigger_plug);
    slot.trigger_samples = slot.trigger->GetSamplePtr();
    slot.velocity.SetPlug(GetPlug(kSlotTable[s].trigger_plug + 1));
    // Leaving unwired slots out makes OnMidiMessage ignore their notes.
    if (slot.voice > 0) note_map_[slot.note] = s;
  }
  // At 44100 Hz this is 882 samples.
  min_trigger_samples_ = static_cast<int32_t>(SampleRate()) * kTriggerMs / 1000;
  return 0;
}

void ug_drum_trigger::Resume() {
  ug_notesource::Resume();
  for (Slot& slot : slots_) slot.velocity.ResetStaticCountdown();
}

void ug_drum_trigger::OnMidiMessage(int64_t time, uint32_t message) {
  // The status byte is lowest, then note and velocity. 0x642490 is a note-on on channel 0, note
  // 36, velocity 100; note 36 becomes 35, the kick.
  const int kind = static_cast<int>(message & 0xF0);
  if (kind != 0x80 && kind != 0x90) return;  // controllers, bend, pressure: no effect
  const int channel = static_cast<int>(message & 0x0F);
  const int note = static_cast<int>((message >> 8) & 0x7F);
  const int velocity = static_cast<int>((message >> 16) & 0x7F);
  const int canonical = CanonicalNote(note);
  if (canonical < 0) return;
  const int s = note_map_[canonical];
  if (s < 0) return;
  VoiceList* voices = container_ ? container_->Voices() : nullptr;
  if (!voices) return;
  // In MIDI a note-on with velocity 0 means note-off.
  if (kind == 0x80 || velocity == 0) {
    voices->NoteOff(time, channel, canonical, velocity);
    return;
  }
  if (slots_[s].voice <= 0) return;
  bool decay_changed = false;
  // The raw note is tested because 42, 44 and 46 all share the canonical note 42; only here can
  // closed, pedal and open be told apart.
  const int decay_input = note == 42 ? 2 : note == 44 ? 1 : note == 46 ? 0 : -1;
  if (decay_input >= 0 && decay_in_[decay_input]) {
    // The decay input is sampled at the position of the hit, and the value is held until a later
    // hi-hat hit changes it.
    const float decay = decay_in_[decay_input][BlockPosition()];
    if (decay != last_decay_) {
      last_decay_ = decay;
      decay_countdown_ = SubBlockSize();
      decay_changed = true;
    }
  }
  voices->NoteOn(time, channel, canonical, velocity, slots_[s].voice);
  if (decay_changed) {
    SetProcessRoutine(&ug_notesource::OutputsRoutine);
    GetPlug(PN_HH_DECAY)->TransmitState(time, ST_STATIC);
  }
}

void ug_drum_trigger::NoteOn(int channel, int note, int velocity) {
  ug_notesource::NoteOn(channel, note, velocity);
  if (note < 0 || note >= kCanonicalNotes || note_map_[note] < 0) return;
  const int s = note_map_[note];
  Slot& slot = slots_[s];
  SetProcessRoutine(&ug_notesource::OutputsRoutine);
  const int64_t now = SampleClock();
  // The trigger first drops to 0 and rises kLowSamples later through the event below, so a
  // repeated hit gives a new rising edge even if the trigger was still high.
  slot.level = 0.0f;
  slot.trigger->TransmitState(now, ST_STATIC);
  // Velocity 127 gives 1.0, which is 10 V.
  slot.velocity.SetValueDefault(now, static_cast<float>(velocity) / 127.0f);
  slot.velocity.ResetStaticCountdown();
  slot.countdown = SubBlockSize();
  slot.start = now;
  PostEvent(now + kLowSamples, kEventTriggerLevel, s, 1, nullptr, nullptr, true);
}

void ug_drum_trigger::NoteOff(int /*channel*/, int note, int /*velocity*/) {
  if (note < 0 || note >= kCanonicalNotes || note_map_[note] < 0) return;
  const int s = note_map_[note];
  const int64_t now = SampleClock();
  // The fall waits at least kLowSamples from now and at least the minimum length from the hit, so
  // a very short note still gives a usable trigger.
  const int64_t at = std::max(now + kLowSamples, slots_[s].start + min_trigger_samples_);
  PostEvent(at, kEventTriggerLevel, s, 0, nullptr, nullptr, true);
}

void ug_drum_trigger::HandleEvent(ug_event* e) {
  if (e->event_type == kEventTriggerLevel) {
    ApplyTriggerLevel(e->parm1, e->parm2);
    return;
  }
  ug_notesource::HandleEvent(e);
}

void ug_drum_trigger::ApplyTriggerLevel(int s, int level) {
  if (s < 0 || s >= kSlots) return;
  Slot& slot = slots_[s];
  SetProcessRoutine(&ug_notesource::OutputsRoutine);
  // With a minimum of 882 and a hit at 1000, the fall at 1882 passes, since 1000 > 1000 is false.
  // A new hit at 1500 makes that same fall too early, and it is dropped.
  const int64_t now = SampleClock();
  // An older note-off does not cut a newer hit short.
  if (level == 0 && slot.start > now - min_trigger_samples_) return;
  slot.level = static_cast<float>(level);
  slot.countdown = SubBlockSize();
  slot.trigger->TransmitState(now, ST_STATIC);
}

void ug_drum_trigger::ProcessOutputs(int start, int count) {
  bool busy = false;
  for (int s = kSlots - 1; s >= 0; --s) {
    Slot& slot = slots_[s];
    // A slot with no countdown left has already filled its buffers with the current values and
    // needs no more writing.
    if (slot.countdown <= 0) continue;
    bool can_sleep = true;
    // The can_sleep result is not used; the slot's countdown decides how long writing goes on.
    slot.velocity.Process(start, count, can_sleep);
    std::fill(slot.trigger_samples + start, slot.trigger_samples + start + count, slot.level);
    slot.countdown -= count;
    busy = true;
  }
  if (decay_countdown_ > 0) {
    std::fill(decay_out_ + start, decay_out_ + start + count, last_decay_);
    decay_countdown_ -= count;
  } else if (!busy) {
    // Reached only in a run that wrote nothing. The next hit or trigger event sets OutputsRoutine
    // again.
    SetProcessRoutine(&ug_base::SleepRoutine);
  }
}
