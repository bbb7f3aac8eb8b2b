// Host MIDI intake: see host_midi_intake.h.
#include "shell/host_midi_intake.h"

#include <algorithm>

namespace {

constexpr uint32_t kNoteOff = 0x80, kNoteOn = 0x90, kControlChange = 0xB0;
constexpr uint32_t kAllSoundOff = 120, kAllNotesOff = 123;

}  // namespace

void HostMidiIntake::Reset(size_t capacity) {
  events_.reset(new Event[capacity]);  // default-initialised: untouched
  capacity_ = capacity;
  Forget();
  drops_ = {};
}

void HostMidiIntake::Forget() {
  Clear();
  sounding_.fill(0);
  skipped_.fill(0);
  sounding_keys_ = 0;
  channels_to_end_ = 0;
}

void HostMidiIntake::Clear() {
  count_ = 0;
  last_delta_ = 0;
}

uint16_t HostMidiIntake::TakeChannelsToEnd() {
  const uint16_t channels = channels_to_end_;
  channels_to_end_ = 0;
  return channels;
}

void HostMidiIntake::Append(int32_t delta_frames, uint32_t message) {
  events_[count_++] = {delta_frames, message};
}

void HostMidiIntake::EndChannel(size_t channel) {
  channels_to_end_ = static_cast<uint16_t>(channels_to_end_ | 1u << channel);
  ForgetChannel(channel);
}

void HostMidiIntake::ForgetChannel(size_t channel) {
  for (size_t key = channel * 128; key < (channel + 1) * 128; ++key) {
    // A key counts once in sounding_keys_ however often it was struck.
    if (sounding_[key] != 0) --sounding_keys_;
    sounding_[key] = 0;
  }
}

// Keeps count_ + sounding_keys_ within the capacity: each sounding key holds one slot in reserve
// for its last note-off, and other messages must fit beside those reserves.
bool HostMidiIntake::Take(int32_t delta_frames, uint32_t message) {
  last_delta_ = std::max(last_delta_, delta_frames);
  const uint32_t kind = message & 0xF0;
  const size_t channel = message & 0x0F;
  // Channel 2, key 60 gives 2 * 128 + 60 = 316.
  const size_t key = channel * 128 + (message >> 8 & 0x7F);
  // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
  const bool note_on = kind == kNoteOn && (message >> 16 & 0x7F) != 0;
  const bool note_off = kind == kNoteOff || (kind == kNoteOn && !note_on);
  const size_t capacity = capacity_;

  if (note_off && sounding_[key] != 0) {
    // The key's last note-off always has its slot; an earlier one of a key
    // struck several times needs a free one.
    if (sounding_[key] == 1 || count_ + 1 + sounding_keys_ <= capacity) {
      Append(delta_frames, message);
      if (--sounding_[key] == 0) --sounding_keys_;
      return true;
    }
    ++drops_.note_offs;
    // With a note-off lost, the key's count can no longer reach zero properly, so the whole
    // channel is marked to be ended.
    EndChannel(channel);
    return false;
  }
  if (note_off && skipped_[key] != 0) {
    --skipped_[key];  // the other half of a dropped note
    return false;
  }
  if (note_on) {
    const size_t new_key = sounding_[key] == 0 ? 1 : 0;
    // A new key needs two slots, its own and the reserve. With capacity 4, two events queued and
    // one key sounding, a new key needs 2 + 1 + 1 + 1 = 5 and is dropped, while striking the
    // sounding key again needs 4 and fits.
    if (sounding_[key] < UINT8_MAX && count_ + 1 + sounding_keys_ + new_key <= capacity) {
      Append(delta_frames, message);
      ++sounding_[key];
      sounding_keys_ += new_key;
      return true;
    }
    ++drops_.notes;
    if (skipped_[key] < UINT8_MAX) ++skipped_[key];
    return false;
  }
  if (count_ + 1 + sounding_keys_ > capacity) {
    ++drops_.other;
    return false;
  }
  Append(delta_frames, message);
  if (kind == kControlChange) {
    const uint32_t controller = message >> 8 & 0x7F;
    // These controllers silence the channel's notes, so the slots reserved for their note-offs are
    // released.
    if (controller == kAllSoundOff || controller == kAllNotesOff) ForgetChannel(channel);
  }
  return true;
}
