// MIDI events as they travel between the host ports and the modules, the
// small ring that parks them between a producer and a consumer, and the
// channel filter of a MIDI input.
//
// A ring has one producer and one consumer that take turns on one thread
// (the host's process call), so it needs no atomics. It allocates only in
// its constructor and in SetCapacity; Push, Peek and Pop never allocate.
#pragma once

#include <cstdint>
#include <vector>

// One short MIDI message at an absolute sample time. The packed message has
// the status byte in its low byte, then data 1, then data 2.
struct midi_event {
  int64_t time_stamp = 0;
  int32_t word = 0;  // second word; 0 when not used
  int32_t message = 0;

  friend bool operator==(const midi_event&, const midi_event&) = default;
};

class midi_event_fifo {
 public:
  static constexpr int32_t kDefaultCapacity = 400;

  midi_event_fifo() : buffer_(kDefaultCapacity) {}

  // Replaces the buffer by a zeroed one of n events (at least one) and
  // empties the ring. Allocates: not for the audio thread.
  void SetCapacity(int32_t n) {
    buffer_.assign(static_cast<std::size_t>(n > 0 ? n : 1), midi_event{});
    read_index_ = 0;
    write_index_ = 0;
  }

  // Appends an event. A ring holds at most capacity - 1 unread events; an
  // event that does not fit is dropped (and counted) so that the unread
  // ones stay intact. Returns false when the event was dropped.
  bool Push(const midi_event& e) {
    const int32_t next = Advance(write_index_);
    if (next == read_index_) {
      ++dropped_;
      return false;
    }
    buffer_[static_cast<std::size_t>(write_index_)] = e;
    write_index_ = next;
    return true;
  }

  // The event at the caller's read position, not consumed; an all-zero
  // event when the position has reached the write index (or is not a
  // position of this ring).
  midi_event Peek(int32_t read_position) const {
    if (read_position == write_index_ || !IsPosition(read_position)) return {};
    return buffer_[static_cast<std::size_t>(read_position)];
  }

  // Takes the event at the caller's read position: the position advances
  // and becomes the ring's read index. An all-zero event when empty.
  midi_event Pop(int32_t& read_position) {
    if (read_position == write_index_ || !IsPosition(read_position)) return {};
    const midi_event e = buffer_[static_cast<std::size_t>(read_position)];
    read_position = Advance(read_position);
    read_index_ = read_position;
    return e;
  }

  int32_t GetCapacity() const { return static_cast<int32_t>(buffer_.size()); }
  int32_t GetReadIndex() const { return read_index_; }
  int32_t GetWriteIndex() const { return write_index_; }
  // Events refused by Push because the ring was full.
  int64_t GetDroppedCount() const { return dropped_; }

 private:
  int32_t Advance(int32_t i) const { return i + 1 < GetCapacity() ? i + 1 : 0; }
  bool IsPosition(int32_t i) const { return i >= 0 && i < GetCapacity(); }

  int32_t read_index_ = 0;
  int32_t write_index_ = 0;
  int64_t dropped_ = 0;
  std::vector<midi_event> buffer_;
};

// Whether a MIDI input whose channel filter is `channel_filter` (-1 = all
// channels, 0..15 = that channel only) takes `message`. System messages
// (status 0xF0..0xFF) always pass.
constexpr bool MidiChannelFilterPasses(int16_t channel_filter, int32_t message) {
  const int32_t status = message & 0xFF;
  return channel_filter == -1 || (status & 0xF0) == 0xF0 || (status & 0x0F) == channel_filter;
}
