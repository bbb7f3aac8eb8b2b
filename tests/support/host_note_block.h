// One host block's worth of MIDI notes as a VstEvents list, for driving a
// plug-in's processEvents: `notes` note-ons, each followed 5 samples later
// by its note-off, spread evenly over a block of `block` samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vst2/aeffect.h"

namespace mvtest {

class HostNoteBlock {
 public:
  HostNoteBlock(int notes, int block)
      : bytes_(offsetof(VstEvents, events) + 2 * static_cast<size_t>(notes) * sizeof(VstEvent*)),
        events_(2 * static_cast<size_t>(notes)) {
    auto* list = reinterpret_cast<VstEvents*>(bytes_.data());
    list->numEvents = 2 * notes;
    for (int i = 0; i < 2 * notes; ++i) {
      VstMidiEvent& m = events_[static_cast<size_t>(i)];
      m.type = kVstMidiType;
      m.byteSize = sizeof(VstMidiEvent);
      m.deltaFrames = (i / 2) * (block / notes) + (i % 2) * 5;
      m.midiData[0] = static_cast<char>(i % 2 ? 0x80 : 0x90);
      m.midiData[1] = static_cast<char>(36 + i / 2);
      m.midiData[2] = static_cast<char>(i % 2 ? 0 : 100);
      list->events[i] = reinterpret_cast<VstEvent*>(&m);
    }
  }
  VstEvents* get() { return reinterpret_cast<VstEvents*>(bytes_.data()); }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<VstMidiEvent> events_;
};

}  // namespace mvtest
