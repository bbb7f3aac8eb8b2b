/*
 * Keeps MIDI events in one array and a VstEvents record of pointers to them in another; Reserve
 * rebuilds the record, Add fills the next slot, and MakeVstMidiEvent unpacks a short message into
 * an event.
 */
#include "platform/vst2/vst_events_buffer.h"

#include <cstring>

void vst_events_buffer::Reserve(int32_t capacity) {
  if (capacity <= Capacity()) return;
  const int32_t count = list_.empty() ? 0 : Count();
  events_.resize(static_cast<size_t>(capacity));
  // The assign zeroes the header and the resize may have moved the events, so the count is saved
  // beforehand and every pointer is written anew.
  list_.assign(offsetof(VstEvents, events) + static_cast<size_t>(capacity) * sizeof(VstEvent*),
               std::byte{0});
  VstEvents* list = List();
  for (int32_t i = 0; i < capacity; ++i)
    list->Slots()[i] = reinterpret_cast<VstEvent*>(&events_[static_cast<size_t>(i)]);
  list->numEvents = count;
}

bool vst_events_buffer::Add(const VstMidiEvent& event) {
  VstEvents* list = List();
  if (list->numEvents >= Capacity()) {
    ++dropped_;
    return false;
  }
  events_[static_cast<size_t>(list->numEvents++)] = event;
  return true;
}

VstMidiEvent MakeVstMidiEvent(int32_t delta_frames, uint32_t message) {
  VstMidiEvent m{};
  m.type = kVstMidiType;
  m.byteSize = sizeof(VstMidiEvent);
  m.deltaFrames = delta_frames;
  m.midiData[0] = static_cast<char>(message & 0xFF);
  m.midiData[1] = static_cast<char>((message >> 8) & 0xFF);
  m.midiData[2] = static_cast<char>((message >> 16) & 0xFF);
  return m;
}
