// Controllers, Trigger to MIDI and KeyBoard.
#include "modules/control/midi/ug_midi_conversion.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_master.h"
#include "engine/conversion.h"

namespace {
// Converts MIDI to ramped voltages, gate voltages to notes, and panel key presses to notes, in
// three independent modules that work only when there is something to do. In the first, OnMidiData
// sets ramp targets through Move, and OutputsRoutine renders them until all have settled. In the
// second, changes of the gate plug's state choose between scanning each sample and a single check,
// and both end in ApplyGate, which alone changes the gate state. In the third, OnNotify queues
// messages and wakes the module, and SendRoutine empties the queue and sleeps again.
constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr int kChannelPlugFlags = 3;
}  // namespace

// ---- Controllers

ug_midi_controllers::ug_midi_controllers()
    : outputs_{{smart_output::LINEAR, 4}, {smart_output::LINEAR, 4}, {smart_output::LINEAR, 4},
               {smart_output::LINEAR, 4}, {smart_output::LINEAR, 4}, {smart_output::LINEAR, 4}} {
  // The ramp length of 4 is only a starting value; Open rebuilds the outputs with the length for
  // the sample rate.
  SetProcessRoutine(&ug_midi_controllers::OutputsRoutine);
}

// The order of the entries must match PlugIndex: two plugs and four types put Aftertouch at 6, and
// Open counts on from there.
void ug_midi_controllers::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr);
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, kChannelPlugFlags,
                    "MIDI Channel", nullptr);
  static const char* const kDefaults[4] = {"1", "2", "3", "4"};
  const std::string list_text(MidiControllerListText());
  for (int i = 0; i < 4; ++i)
    list.emplace_back(&types_[i], 0, "Type", DR_IN, DT_ENUM, kDefaults[i], list_text.c_str(),
                      IO_AUDIO_INPUT_DEFAULT,
                      "Choose which MIDI controller you want converted to a Voltage output",
                      nullptr);
  list.emplace_back(nullptr, 0, "Aftertouch", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Bender", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
  for (int i = 0; i < 4; ++i)
    list.emplace_back(nullptr, 0, "Controller", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
}

// At 44100 Hz this is 735 samples.
int ug_midi_controllers::RampLength() const { return static_cast<int>(SampleRate()) / 60; }

int ug_midi_controllers::Open() {
  ug_midi_device::Open();
  SetProcessRoutine(&ug_midi_controllers::OutputsRoutine);
  std::fill(std::begin(values_), std::end(values_), 0);
  const int ramp = RampLength();
  for (int i = 0; i < kOutputs; ++i) {
    // The new object replaces the old one whole, so the plug has to be set after this assignment.
    // Outputs 0 to 5 belong to plugs 6 to 11.
    outputs_[i] = smart_output(smart_output::LINEAR, ramp);
    outputs_[i].SetPlug(GetPlug(PN_AFTERTOUCH + i));
  }
  return 0;
}

void ug_midi_controllers::Resume() {
  ug_midi_device::Resume();
  for (auto& o : outputs_) o.ResetStaticCountdown();
}

void ug_midi_controllers::Move(int output, int64_t time, float value) {
  // The module may be asleep after its last ramp, so every move installs the routine again.
  SetProcessRoutine(&ug_midi_controllers::OutputsRoutine);
  outputs_[output].SetValueDefault(time, value);
  outputs_[output].ResetStaticCountdown();
}

void ug_midi_controllers::OnMidiData(int64_t time, uint32_t message) {
  const int kind = static_cast<int>(message & 0xF0);
  const int d1 = static_cast<int>((message >> 8) & 0x7F);
  const int d2 = static_cast<int>((message >> 16) & 0x7F);
  switch (kind) {
    case 0xB0:
      // The loop does not stop at a match, so several outputs may follow the same controller.
      for (int i = 0; i < 4; ++i) {
        if (d1 == types_[i]) {
          values_[i] = static_cast<int16_t>((d2 << 7) | (values_[i] & 0x7F));
          Move(2 + i, time, ControllerValueToFloat(values_[i]));
        } else if (d1 == types_[i] + 32 && d1 < 64) {
          // The limit of 64 keeps types from 32 up without a partner: type 40 does not react to
          // controller 72.
          values_[i] = static_cast<int16_t>(d2 | (values_[i] & 0x3F80));
          Move(2 + i, time, ControllerValueToFloat(values_[i]));
        }
      }
      break;
    case 0xD0:
      Move(0, time, static_cast<float>(d1) / 127.0f);
      break;
    case 0xE0:
      // The centre (64, 0) gives 0; the ends are -1.0 and 8191 / 8192, just below 1.0.
      Move(1, time, static_cast<float>(d2 * 128 + d1 - 8192) / 8192.0f);
      break;
    default:
      break;
  }
}

void ug_midi_controllers::OutputsRoutine(int start, int count) {
  // The outputs share this flag; one that still has work to do clears it and keeps the module
  // running.
  bool can_sleep = true;
  for (int i = kOutputs - 1; i >= 0; --i) outputs_[i].Process(start, count, can_sleep);
  if (can_sleep) SetProcessRoutine(&ug_base::SleepRoutine);
}

// ---- Trigger to MIDI

void ug_cv_midi::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Gate", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT,
                    "Triggers the Note on message", &gate_);
  list.emplace_back(nullptr, 0, "Pitch", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Sets the note pitch", &pitch_);
  list.emplace_back(nullptr, 0, "Velocity", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Sets the note velocity", &velocity_);
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "0", kChannelList, kChannelPlugFlags,
                    "MIDI Channel", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
  list.emplace_back(&freq_scale_, 0, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                    "1 Volt/Octave, 1 Volt/kHz ", 0,
                    "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr);
}

int ug_cv_midi::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  return 0;
}

int ug_cv_midi::NoteOf(float pitch, int freq_scale) {
  // Both scales round to the nearest note: a float pitch for an exact note
  // frequency (0.44 V = 440 Hz at 1 V/kHz) lies a hair below it.
  double note;
  // At 1 V/octave, 5 V arrives as 0.5 and gives 69.5, so note 69; one volt more gives 81. The
  // extra 0.5 turns floor into rounding.
  if (freq_scale == 0) {
    note = std::floor((10.0 * pitch - 5.0) * 12.0 + 69.5);
  } else {
    note = std::floor(12.0 * std::log2(10.0 * pitch * 1000.0 / 440.0) + 69.5);
  }
  // The range is checked before the cast because converting an out-of-range double to int is
  // undefined. A pitch of 0 or below on the kHz scale ends here as note 0.
  if (!(note >= 0.0)) return 0;  // NaN and -inf too
  return note > 127.0 ? 127 : static_cast<int>(note);
}

void ug_cv_midi::ApplyGate(int pos, int64_t time) {
  const bool g = gate_[pos] > 0.0f;
  // A gate that stays on the same side of 0 sends nothing, so note-ons and note-offs alternate.
  if (g == gate_state_) return;
  gate_state_ = g;
  const uint32_t c = channel_ < 0 ? 0u : static_cast<uint32_t>(channel_ & 0x0F);
  uint32_t message;
  if (g) {
    const double v = std::trunc(static_cast<double>(velocity_[pos]) * 127.0);
    // The velocity is held to at least 1, since a note-on with velocity 0 means note-off in MIDI.
    // An input of 0.5 gives 63; NaN fails both comparisons and gives 1.
    const int velocity = v >= 127.0 ? 127 : (v >= 1.0 ? static_cast<int>(v) : 1);
    last_note_ = NoteOf(pitch_[pos], freq_scale_);
    message =
        (0x90 | c) | static_cast<uint32_t>(last_note_) << 8 | static_cast<uint32_t>(velocity) << 16;
  } else {
    // The stored note is used because the pitch may have moved since the note-on, and a different
    // number would leave the note hanging.
    message = (0x80 | c) | static_cast<uint32_t>(last_note_) << 8 | 64u << 16;
  }
  midi_out_.Send(time, message);
}

void ug_cv_midi::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  // Pitch and velocity are only read when the gate rises, so their own changes need no action.
  if (c->input != GetPlug(PN_GATE)) return;
  if (state == ST_RUN) {
    SetProcessRoutine(&ug_cv_midi::EdgeScanRoutine);
  } else {
    ApplyGate(BlockPosition(), time);
    SetProcessRoutine(&ug_base::SleepRoutine);
  }
}

void ug_cv_midi::EdgeScanRoutine(int start, int count) {
  const int64_t t0 = SampleClock();
  for (int i = 0; i < count; ++i) {
    const bool high = gate_[start + i] > 0.0f;
    // ApplyGate flips gate_state_, so one pass can find several crossings, each sent at its own
    // sample.
    if (high != gate_state_) ApplyGate(start + i, t0 + i);
  }
}

// ---- KeyBoard

ug_midi_keyboard::ug_midi_keyboard() { SetProcessRoutine(&ug_midi_keyboard::SendRoutine); }

void ug_midi_keyboard::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "0",
                    "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", kChannelPlugFlags, "MIDI Channel",
                    nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
}

void ug_midi_keyboard::OnNotify(int code, int value) {
  if (code != kKeyDown && code != kKeyUp) {
    ug_base::OnNotify(code, value);
    return;
  }
  const uint32_t c = channel_ < 0 ? 0u : static_cast<uint32_t>(channel_ & 0x0F);
  const uint32_t note = static_cast<uint32_t>(value) & 0x7F;
  if (pending_count_ < kPendingMax) {
    pending_[pending_count_++] = code == kKeyDown ? ((0x90 | c) | note << 8 | 90u << 16)
                                                  : ((0x80 | c) | note << 8 | 64u << 16);
  } else if (code == kKeyUp) {
    // Repeated note-offs for a key share one flag. Channel nibble 1 with key 60 is bit 188, which
    // SendRoutine splits again into 188 >> 7 = 1 and 188 & 127 = 60.
    late_offs_.set(c * 128 + note);
    any_late_off_ = true;
  } else {
    // No wake is needed here: the messages that filled the list have already asked for a run.
    ++dropped_;
    return;
  }
  // SendRoutine ends asleep, so each accepted message has to set the routine and wake the module
  // again.
  SetProcessRoutine(&ug_midi_keyboard::SendRoutine);
  if (AudioMaster()) AudioMaster()->WakeModule(this);
}

void ug_midi_keyboard::SendRoutine(int, int) {
  // All queued messages get the same time, so the list order alone keeps a quick press and release
  // in sequence.
  for (int i = 0; i < pending_count_; ++i) midi_out_.Send(SampleClock(), pending_[i]);
  pending_count_ = 0;
  // The flag spares ordinary runs a scan of all 2048 bits.
  if (any_late_off_) {
    for (uint32_t k = 0; k < late_offs_.size(); ++k)
      if (late_offs_.test(k))
        midi_out_.Send(SampleClock(), (0x80 | k >> 7) | (k & 0x7F) << 8 | 64u << 16);
    late_offs_.reset();
    any_late_off_ = false;
  }
  Sleep();
}
