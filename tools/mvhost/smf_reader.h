// Standard MIDI Files for the host: the shared reader (platform/smf) gives
// the merged events; here every event gets its time in seconds from the
// tempo map, which may be spread over all tracks. Tempo changes only feed
// the map.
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
  int division = 0;                // raw header word: ticks per quarter, or SMPTE when negative
  std::vector<MidiEvent> events;   // sorted by time
  std::vector<std::string> notes;  // accepted oddities (missing end of track, ...)
};

// Throws FileError on a file that cannot be read.
MidiFile readMidiFile(std::span<const std::uint8_t> bytes);

}  // namespace mvhost
