// Standard MIDI File reader (formats 0 and 1). The file is read from memory
// with a byte budget per chunk: every count and length is checked against the
// bytes left, and a file that does not fit is refused with a message naming
// the chunk. Tracks are merged by tick (file order kept within a tick) and
// every event gets its time in seconds from the tempo map, which may be spread
// over all tracks. Channel messages (with running status) and complete
// system-exclusive messages are kept; meta events only feed the tempo map.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/mvhost/midi_event.h"

namespace mvhost {

struct MidiFile {
  int format = 0;
  int trackCount = 0;
  int division = 0;  // raw header word: ticks per quarter, or SMPTE when negative
  std::vector<MidiEvent> events;   // sorted by time
  std::vector<std::string> notes;  // accepted oddities (missing end of track, ...)
};

// Throws FileError on a file that cannot be read.
MidiFile readMidiFile(std::span<const std::uint8_t> bytes);

}  // namespace mvhost
