// Note source: MIDI decoding in the master, note events in every copy.
#include "modules/control/midi/ug_notesource.h"

#include "engine/audio_master.h"

namespace {
// Status kinds (the top four bits of the status byte).
constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControlChange = 0xB0;
constexpr int kProgramChange = 0xC0;
constexpr int kChannelPressure = 0xD0;
constexpr int kPitchBendChange = 0xE0;
// Controller numbers.
constexpr int kBankSelect = 0;
constexpr int kDataEntry = 6;
constexpr int kDataEntryLsb = 38;
constexpr int kSustain = 64;
constexpr int kHold2 = 69;
constexpr int kNrpnLsb = 98;
constexpr int kNrpnMsb = 99;
constexpr int kRpnLsb = 100;
constexpr int kRpnMsb = 101;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
// A switch at or above this value is on.
constexpr int kSwitchOn = 64;
// The release velocity of notes ended by a controller (no velocity given).
constexpr int kDefaultReleaseVelocity = 64;
// The General MIDI percussion channel (channel 10), whose bank 0 is the
// drum bank 128.
constexpr int kDrumChannel = 9;
constexpr int kDrumBank = 128;
}  // namespace

ug_notesource::ug_notesource() {
  SetFlag(UGF_POLYPHONIC | UGF_NO_VOICE_SUSPEND | UGF_RUNS_EARLY);
  SetProcessRoutine(&ug_notesource::OutputsRoutine);
}

ug_notesource::~ug_notesource() { envelopes_.clear(); }

void ug_notesource::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr);
  list.emplace_back(&channel_setting_, 0, "Channel", DR_IN, DT_ENUM, "-1",
                    "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 3, "MIDI Channel", nullptr);
}

int ug_notesource::Open() {
  if (!IsMaster()) {
    // Copies run after the master, which queues their note events.
    LowerSortOrder();
    auto* master = dynamic_cast<ug_notesource*>(GetOriginal());
    table_ = master ? master->own_table_ : own_table_;
  }
  ug_base::Open();
  if (IsMaster()) {
    for (ChannelControllers& c : own_table_) c = ChannelControllers{};
    table_ = own_table_;
  }
  midi_in_.channel = channel_setting_;
  return 0;
}

int ug_notesource::Close() { return ug_base::Close(); }

void ug_notesource::ReceiveMidi(int64_t time, uint32_t message, midi_input* input) {
  if (IsMaster()) ug_base::ReceiveMidi(time, message, input);
}

void ug_notesource::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  if (c->input && c->input->DataType() == DT_ENUM && c->input->Value() == &channel_setting_) {
    midi_in_.channel = channel_setting_;
    if (IsMaster() && channel_setting_ != last_channel_) {
      OnChannelChanged();
      last_channel_ = channel_setting_;
    }
  }
  ug_base::OnPlugStateChange(time, c, state);
}

void ug_notesource::HandleEvent(ug_event* e) {
  const int velocity = static_cast<int>(reinterpret_cast<intptr_t>(e->ptr));
  switch (e->event_type) {
    case UET_SUSPEND:
      // Not when a note took the voice after the monitor asked.
      if (auto* v = static_cast<Voice*>(e->ptr); v && v->SuspendDue(e->time_stamp)) v->Suspend();
      break;
    case UET_MIDI:
      OnMidiMessage(e->time_stamp, static_cast<uint32_t>(e->parm1));
      break;
    case UET_NOTE_ON:
      NoteOn(static_cast<int16_t>(e->parm1), static_cast<int16_t>(e->parm2),
             static_cast<int16_t>(velocity));
      break;
    case UET_NOTE_OFF:
      NoteOff(static_cast<int16_t>(e->parm1), static_cast<int16_t>(e->parm2),
              static_cast<int16_t>(velocity));
      break;
    case UET_NOTE_RETRIGGER:
      RetriggerOff(static_cast<int16_t>(e->parm1), static_cast<int16_t>(e->parm2),
                   static_cast<int16_t>(velocity));
      break;
    case kEventPitchBend:
      OnPitchBend(static_cast<float>(e->parm1) / 8192.0f);
      break;
    case kEventChannelPressure:
      OnChannelPressure(static_cast<float>(e->parm1) / 127.0f);
      break;
    default:
      ug_base::HandleEvent(e);
      break;
  }
}

void ug_notesource::NoteOn(int channel, int note, int /*velocity*/) {
  channel_ = static_cast<int16_t>(channel);
  note_ = static_cast<int16_t>(note);
}

VoiceList* ug_notesource::ContainerVoices() const {
  return container_ ? container_->Voices() : nullptr;
}

void ug_notesource::ToEveryCopyOnChannel(int32_t type, int channel, int32_t value) {
  for (ug_base* m = this; m; m = m->NextClone()) {
    auto* copy = static_cast<ug_notesource*>(m);
    if (copy->channel_ == channel)
      copy->PostEvent(sample_clock_, type, value, 0, nullptr, nullptr, true);
  }
}

void ug_notesource::OnMidiMessage(int64_t time, uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int kind = status & 0xF0;
  const int channel = status & 0x0F;
  // Data bytes from outside are 7-bit: a stray top bit must not reach a
  // table index (notes, controllers, velocities).
  const int d1 = static_cast<int>((message >> 8) & 0x7F);
  const int d2 = static_cast<int>((message >> 16) & 0x7F);
  VoiceList* voices = ContainerVoices();

  switch (kind) {
    case kNoteOff:
    case kNoteOn:
      if (!voices) return;
      if (kind == kNoteOn && d2 > 0) {
        voices->NoteOn(time, channel, d1, d2, mono_ ? 0 : -1);
      } else if (sustain_[channel]) {
        voices->HoldNote(time, channel, d1);
      } else {
        voices->NoteOff(time, channel, d1, d2);
      }
      return;

    case kControlChange:
      switch (d1) {
        case kBankSelect:
          OnBankSelect(channel, channel == kDrumChannel && d2 == 0 ? kDrumBank : d2);
          return;
        case kDataEntry:
        case kDataEntryLsb:
          if (rpn_number_ != 0) return;  // only pitch-bend sensitivity
          if (d1 == kDataEntry)
            rpn_value_ = static_cast<int16_t>((rpn_value_ & 0x7F) | (d2 << 7));
          else
            rpn_value_ = static_cast<int16_t>((rpn_value_ & 0x3F80) | d2);
          if (table_) table_[channel].bend_range = static_cast<float>(rpn_value_) / 128.0f;
          return;
        case kSustain:
        case kHold2:
          if (d2 >= kSwitchOn) {
            sustain_[channel] = 1;
          } else if (sustain_[channel]) {
            sustain_[channel] = 0;
            if (voices) voices->ReleaseHeldNotes(time, channel);
          }
          return;
        case kNrpnLsb:
        case kNrpnMsb:
          rpn_number_ = -1;
          return;
        case kRpnLsb:
          rpn_number_ = static_cast<int16_t>((rpn_number_ & 0x3F80) | d2);
          return;
        case kRpnMsb:
          rpn_number_ = static_cast<int16_t>((rpn_number_ & 0x7F) | (d2 << 7));
          return;
        case kAllSoundOff:
        case kAllNotesOff:
          if (voices) voices->NoteOff(time, channel, -1, kDefaultReleaseVelocity);
          return;
        default:
          return;
      }

    case kProgramChange:
      for (ug_base* m = this; m; m = m->NextClone()) m->OnProgramChange(channel, d1);
      return;

    case kChannelPressure:
      ToEveryCopyOnChannel(kEventChannelPressure, channel, d1);
      return;

    case kPitchBendChange: {
      const int value = d2 * 128 + d1 - 8192;
      if (table_) table_[channel].pitch_bend = static_cast<float>(value) / 8192.0f;
      ToEveryCopyOnChannel(kEventPitchBend, channel, value);
      return;
    }

    default:
      return;  // polyphonic pressure and system messages
  }
}
