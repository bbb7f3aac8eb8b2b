// Standard MIDI File reader for the host; see smf_reader.h.
#include "tools/mvhost/smf_reader.h"

#include "platform/smf/smf_reader.h"

namespace mvhost {

MidiFile readMidiFile(std::span<const std::uint8_t> bytes) {
  smf::File in = smf::Read(bytes);
  MidiFile file;
  file.format = in.format;
  file.trackCount = in.track_count;
  file.division = in.division;
  file.notes = std::move(in.notes);

  // Seconds per tick: from the tempo map for ticks per quarter, fixed for
  // SMPTE time. A tempo change at the same tick as an event applies from
  // that tick on (it does not move the event).
  const double smpte_seconds_per_tick = in.IsSmpte() ? 1.0 / in.SmpteTicksPerSecond() : 0.0;
  double seconds = 0.0;
  std::uint64_t last_tick = 0;
  double micros_per_quarter = 500000.0;
  file.events.reserve(in.events.size());
  for (auto& e : in.events) {
    if (in.IsSmpte()) {
      seconds = static_cast<double>(e.tick) * smpte_seconds_per_tick;
    } else {
      seconds += static_cast<double>(e.tick - last_tick) * micros_per_quarter / (1e6 * in.division);
      last_tick = e.tick;
    }
    if (e.IsTempo()) {
      micros_per_quarter = e.tempo;
      continue;
    }
    file.events.push_back({seconds, e.tick, std::move(e.bytes)});
  }
  return file;
}

}  // namespace mvhost
