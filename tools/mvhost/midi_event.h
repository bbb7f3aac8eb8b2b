// A MIDI message with its time: what the Standard MIDI File reader and the
// note-list parser produce and the renderer schedules. A system-exclusive
// message keeps its bytes from F0 to the closing F7.
#pragma once

#include <cstdint>
#include <vector>

namespace mvhost {

struct MidiEvent {
  double seconds = 0.0;    // from the start of the song
  std::uint64_t tick = 0;  // file ticks; 0 for note lists
  std::vector<std::uint8_t> bytes;

  bool isSysex() const { return !bytes.empty() && bytes[0] == 0xF0; }
};

}  // namespace mvhost
