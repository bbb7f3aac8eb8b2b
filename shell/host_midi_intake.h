// HostMidiIntake: the host's MIDI events of one block, copied by
// processEvents into a fixed list for the next block. When a block brings
// more than the list holds, notes are never left hanging: room is kept for
// the note-offs of the notes that got in, a note-on that does not fit is
// dropped together with its note-off, and a note-off that still finds no
// room ends its channel's notes with All Notes Off, sent after the block's
// events.
// Audio thread only; never allocates after Reset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class HostMidiIntake {
 public:
  struct Event {
    int32_t delta_frames;
    uint32_t message;  // status in the low byte, then data 1, data 2
  };
  struct Drops {
    int64_t notes = 0;      // note-ons dropped, each with its note-off
    int64_t other = 0;      // any other message
    int64_t note_offs = 0;  // note-offs replaced by All Notes Off
  };

  // Sizes the list (GUI thread, before the audio thread runs).
  void Reset(size_t capacity);
  // Forgets the waiting events and what is known of sounding notes.
  void Forget();
  // Takes one event; false when it was dropped (counted in Drops).
  bool Take(int32_t delta_frames, uint32_t message);

  const Event* Events() const { return events_.get(); }
  size_t Count() const { return count_; }
  // The channels (bit n: channel n + 1) whose notes must end after the
  // events, at EndDelta; taking them clears them.
  uint16_t TakeChannelsToEnd();
  int32_t EndDelta() const { return last_delta_; }
  // The block's events were delivered.
  void Clear();
  size_t Capacity() const { return capacity_; }
  const Drops& Dropped() const { return drops_; }

 private:
  static constexpr size_t kChannels = 16;
  static constexpr size_t kKeys = kChannels * 128;

  void Append(int32_t delta_frames, uint32_t message);
  void EndChannel(size_t channel);
  void ForgetChannel(size_t channel);

  // Not cleared: a slot is written before it is read, and pages a host's
  // MIDI never reaches are never touched (a list for the largest block
  // costs no memory until such a block comes).
  std::unique_ptr<Event[]> events_;
  size_t capacity_ = 0;
  size_t count_ = 0;
  // Kept: count_ + sounding_keys_ <= Capacity(), so the last note-off of
  // every sounding key has its slot.
  std::array<uint8_t, kKeys> sounding_{};  // note-ons taken, less note-offs
  std::array<uint8_t, kKeys> skipped_{};   // note-ons dropped, note-off pending
  size_t sounding_keys_ = 0;               // keys with sounding_ > 0
  uint16_t channels_to_end_ = 0;
  int32_t last_delta_ = 0;
  Drops drops_;
};
