// vst_events_buffer: MIDI for a VST 2 partner, laid out as a VstEvents
// record whose pointers lead to MIDI events stored in the buffer itself.
// Room is reserved off the audio thread (engine start, resume); adding on
// the audio thread never allocates: beyond the room an event is dropped and
// counted. The record stays valid until the next Clear, as VST 2 asks for
// the duration of the call that receives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vst2/aeffect.h"

class vst_events_buffer {
 public:
  static constexpr int32_t kDefaultCapacity = 10;

  vst_events_buffer() { Reserve(kDefaultCapacity); }
  vst_events_buffer(const vst_events_buffer&) = delete;
  vst_events_buffer& operator=(const vst_events_buffer&) = delete;

  // Not the audio thread: room for `capacity` events (never shrinks). The
  // events held are kept.
  void Reserve(int32_t capacity);
  int32_t Capacity() const { return static_cast<int32_t>(events_.size()); }

  // Audio thread: false (and counted) when the buffer is full.
  bool Add(const VstMidiEvent& event);
  void Clear() { List()->numEvents = 0; }
  bool IsEmpty() const { return Count() == 0; }
  int32_t Count() const { return reinterpret_cast<const VstEvents*>(list_.data())->numEvents; }
  uint64_t Dropped() const { return dropped_; }

  // What goes to effProcessEvents or audioMasterProcessEvents.
  VstEvents* List() { return reinterpret_cast<VstEvents*>(list_.data()); }
  const VstMidiEvent& Event(int32_t i) const { return events_[static_cast<size_t>(i)]; }

 private:
  std::vector<VstMidiEvent> events_;
  std::vector<std::byte> list_;  // VstEvents header, then one pointer per event
  uint64_t dropped_ = 0;
};

// A MIDI event of a packed short message (status | data1 << 8 | data2 << 16).
VstMidiEvent MakeVstMidiEvent(int32_t delta_frames, uint32_t message);
