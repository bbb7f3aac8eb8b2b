// The --notes list: "key:start:length[:velocity]" items separated by commas,
// times in seconds, velocity 1..127 (default 100), all on MIDI channel 1.
// Each item becomes a note-on and a note-off; at equal times note-offs come
// first, so a key struck again where it ends is retriggered.
#pragma once

#include <string_view>
#include <vector>

#include "tools/mvhost/midi_event.h"

namespace mvhost {

// Throws UsageError naming the faulty item.
std::vector<MidiEvent> parseNoteList(std::string_view text);

// Strict number parsing for the command line: the whole text must be the
// number and it must be finite. Throw UsageError naming `what`.
double parseNumber(std::string_view text, const char* what);
long long parseInteger(std::string_view text, const char* what);

}  // namespace mvhost
