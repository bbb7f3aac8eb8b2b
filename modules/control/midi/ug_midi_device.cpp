// MIDI device base and the MIDI routing modules.
#include "modules/control/midi/ug_midi_device.h"

#include <algorithm>

namespace {
constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr uint32_t kChannelPlugFlags = 3;
constexpr uint32_t kActiveSensing = 0xFE;
}  // namespace

// ---- ug_midi_device

ug_midi_device::ug_midi_device() { midi_in_.channel = -1; }

void ug_midi_device::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, kChannelPlugFlags,
                    "MIDI Channel", nullptr);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr);
}

void ug_midi_device::OnPlugStateChange(int64_t, connector* c, state_type) {
  // The channel plug is the input's channel filter.
  if (c->input && c->input->Value() == &channel_) midi_in_.channel = channel_;
}

void ug_midi_device::HandleEvent(ug_event* e) {
  if (e->event_type == UET_MIDI) {
    OnMidiData(e->time_stamp, static_cast<uint32_t>(e->parm1));
    return;
  }
  ug_base::HandleEvent(e);
}

int ug_midi_device::Open() {
  SetProcessRoutine(&ug_base::SleepRoutine);  // all the work is done in events
  midi_in_.channel = channel_;
  return ug_base::Open();
}

// ---- ug_midi_filter

void ug_midi_filter::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "MIDI Output Plug",
                    nullptr);
  list.emplace_back(&channel_lo_, 0, "Channel Lo", DR_IN, DT_ENUM, "1", "range 1,16",
                    IO_AUDIO_INPUT_DEFAULT, "MIDI Channel Low", nullptr);
  list.emplace_back(&channel_hi_, 0, "Channel Hi", DR_IN, DT_ENUM, "16", "range 1,16",
                    IO_AUDIO_INPUT_DEFAULT, "MIDI Channel Hi", nullptr);
  list.emplace_back(&note_lo_, 0, "Note Lo", DR_IN, DT_ENUM, "0", "range 0,127",
                    IO_AUDIO_INPUT_DEFAULT, "Note Low", nullptr);
  list.emplace_back(&note_hi_, 0, "Note Hi", DR_IN, DT_ENUM, "127", "range 0,127",
                    IO_AUDIO_INPUT_DEFAULT, "Note Hi", nullptr);
  list.emplace_back(&velocity_lo_, 0, "Velocity Lo", DR_IN, DT_ENUM, "0", "range 0,127",
                    IO_AUDIO_INPUT_DEFAULT, "Velocity Low", nullptr);
  list.emplace_back(&velocity_hi_, 0, "Velocity Hi", DR_IN, DT_ENUM, "127", "range 0,127",
                    IO_AUDIO_INPUT_DEFAULT, "Velocity Hi", nullptr);
}

bool ug_midi_filter::Passes(uint32_t message) const {
  const int status = static_cast<int>(message & 0xFF);
  if (status >= 0xF0) return true;
  const int channel = status & 0x0F;
  if (channel < channel_lo_ - 1 || channel > channel_hi_ - 1) return false;
  const int note = static_cast<int>((message >> 8) & 0xFF);
  const int velocity = static_cast<int>((message >> 16) & 0xFF);
  switch (status & 0xF0) {
    case 0x80:
      return note >= note_lo_ && note <= note_hi_;
    case 0x90:
      // A note-on of velocity 0 is a note-off: outside the velocity window
      // it would leave the note it ends hanging.
      if (velocity == 0) return note >= note_lo_ && note <= note_hi_;
      return note >= note_lo_ && note <= note_hi_ && velocity >= velocity_lo_ &&
             velocity <= velocity_hi_;
    default:
      return true;
  }
}

void ug_midi_filter::OnMidiData(int64_t time, uint32_t message) {
  if (Passes(message)) midi_out_.Send(time, message);
}

// ---- ug_midi_in

ug_midi_in::ug_midi_in() {
  ring_.SetCapacity(kRingEvents);
  UseOwnDoProcess();
}

void ug_midi_in::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_out_, 0, "MIDI Data", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
}

int ug_midi_in::Open() {
  read_position_ = ring_.GetReadIndex();
  time_floor_ = 0;
  return ug_base::Open();
}

bool ug_midi_in::QueueMidi(int64_t time, uint32_t message) {
  return ring_.Push({std::max(time, time_floor_), 0, static_cast<int32_t>(message)});
}

void ug_midi_in::DoProcess(int n) {
  const int64_t t0 = SampleClock();
  const int64_t t1 = t0 + n;
  bool sent = false;
  // The clock is 64-bit: stamps are compared signed, so a stamp from before
  // the engine started counts as late rather than as far in the future.
  while (read_position_ != ring_.GetWriteIndex()) {
    const midi_event e = ring_.Peek(read_position_);
    if (e.time_stamp >= t1) break;
    ring_.Pop(read_position_);
    const auto message = static_cast<uint32_t>(e.message);
    if (message == kActiveSensing) continue;
    midi_out_.Send(std::max(e.time_stamp, t0), message);
    sent = true;
  }
  if (sent) GetPlug(0)->WakeConnected();
  ug_base::DoProcess(n);
}

// ---- ug_midi_out

void ug_midi_out::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr);
}

void ug_midi_out::HandleEvent(ug_event* e) {
  if (e->event_type == UET_MIDI) {
    if (device_) device_->SendMidi(e->time_stamp, static_cast<uint32_t>(e->parm1));
    return;
  }
  ug_base::HandleEvent(e);
}

// ---- ug_adder_midi

void ug_adder_midi::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_out_, 0, "Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
  list.emplace_back(&midi_in_, 0, "In", DR_IN, DT_MIDI, "", "", IO_INPUT_ARRAY, "", nullptr);
}

void ug_adder_midi::OnMidiData(int64_t time, uint32_t message) { midi_out_.Send(time, message); }

// ---- registration
