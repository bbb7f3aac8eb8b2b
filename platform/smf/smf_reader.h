// Standard MIDI File reader (formats 0 and 1), shared by the plug-in's
// "MIDI Player" and the command-line host. The file is read from memory with
// a byte budget per chunk: every count and length is checked against the
// bytes left, and a file that does not fit is refused with io::ReadError
// naming the chunk. Tracks are merged by tick (track order, then file order,
// within a tick). Channel messages (with running status), complete
// system-exclusive messages and tempo changes are kept; other meta events
// are skipped. Timing is left to the caller: ticks only.
// Any thread; allocates (not for the audio thread).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace smf {

struct Event {
  std::uint64_t tick = 0;
  // Microseconds per quarter note for a tempo change (bytes empty), else 0.
  std::uint32_t tempo = 0;
  // A channel message (status first) or a system-exclusive message from F0
  // to the closing F7.
  std::vector<std::uint8_t> bytes;

  bool IsTempo() const { return tempo != 0; }
  bool IsSysex() const { return !bytes.empty() && bytes[0] == 0xF0; }
};

// How File::notes names a skipped chunk that is not a track (its tag and
// "skipped" follow).
inline constexpr const char* kUnknownChunkNote = "MIDI file: unknown chunk ";

struct File {
  int format = 0;
  int track_count = 0;
  int division = 0;           // raw header word: ticks per quarter, or SMPTE when negative
  std::vector<Event> events;  // merged, sorted by tick
  // The song's length: where its longest track ends (its end-of-track event
  // may come long after its last message).
  std::uint64_t end_tick = 0;
  std::vector<std::string> notes;  // accepted oddities (missing end of track, ...)

  bool IsSmpte() const { return division < 0; }
  // SMPTE time: frames per second (29 means 30000/1001) and ticks per frame.
  int SmpteFramesPerSecond() const { return -(division >> 8); }
  int SmpteTicksPerFrame() const { return division & 0xFF; }
  // Ticks per second of an SMPTE file.
  double SmpteTicksPerSecond() const;
};

// Throws io::ReadError on a file that cannot be read.
File Read(std::span<const std::uint8_t> bytes);

}  // namespace smf
