// Standard MIDI File reader; see smf_reader.h.
#include "tools/mvhost/smf_reader.h"

#include <algorithm>

#include "tools/mvhost/byte_reader.h"

namespace mvhost {
namespace {

struct TrackEvent {
  std::uint64_t tick;
  std::size_t track;
  std::size_t order;
  std::vector<std::uint8_t> bytes;
};

struct TempoChange {
  std::uint64_t tick;
  std::size_t track;
  std::size_t order;
  std::uint32_t microsPerQuarter;
};

// Variable-length quantity: at most four bytes, 28 bits.
std::uint32_t readVarLen(ByteReader& in, const char* what) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b = in.u8(what);
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return value;
  }
  in.fail(std::string(what) + " longer than four bytes");
}

// Data bytes that follow a channel status: two, except program change and
// channel pressure.
int channelDataBytes(std::uint8_t status) {
  std::uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

void readTrack(ByteReader& in, std::size_t track, std::vector<TrackEvent>& events,
               std::vector<TempoChange>& tempos, std::vector<std::string>& notes) {
  std::uint64_t tick = 0;
  std::uint8_t running = 0;
  std::size_t order = 0;
  while (!in.atEnd()) {
    tick += readVarLen(in, "delta time");
    std::uint8_t status = in.u8("event status");
    if (status == 0xFF) {
      // Meta events are not MIDI messages; running status survives them,
      // as many writers expect.
      std::uint8_t type = in.u8("meta event type");
      std::uint32_t length = readVarLen(in, "meta event length");
      auto data = in.take(length, "meta event data");
      if (type == 0x2F) return;  // end of track; bytes after it are ignored
      if (type == 0x51) {
        if (length != 3) in.fail("tempo event with length " + std::to_string(length));
        std::uint32_t us = (std::uint32_t(data[0]) << 16) | (data[1] << 8) | data[2];
        if (us == 0) {
          notes.push_back(in.context() + ": tempo of 0 ignored");
        } else {
          tempos.push_back({tick, track, order++, us});
        }
      }
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      running = 0;
      std::uint32_t length = readVarLen(in, "sysex length");
      auto data = in.take(length, "sysex data");
      // A complete message is passed on; escapes (F7) and sysex split
      // into packets are dropped.
      if (status == 0xF0 && length > 0 && data[length - 1] == 0xF7) {
        TrackEvent e{tick, track, order++, {}};
        e.bytes.reserve(length + 1);
        e.bytes.push_back(0xF0);
        e.bytes.insert(e.bytes.end(), data.begin(), data.end());
        events.push_back(std::move(e));
      }
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (status & 0x80) {
      if (status >= 0xF0) in.fail("system message " + std::to_string(status) + " in a track");
      running = status;
      bytes.push_back(status);
    } else {
      if (!running) in.fail("data byte without a running status");
      bytes.push_back(running);
      bytes.push_back(status);  // the first data byte
    }
    int wanted = channelDataBytes(running) + 1;
    while (static_cast<int>(bytes.size()) < wanted) {
      std::uint8_t b = in.u8("channel message data");
      if (b & 0x80) in.fail("status byte inside a channel message");
      bytes.push_back(b);
    }
    events.push_back({tick, track, order++, std::move(bytes)});
  }
  notes.push_back(in.context() + ": no end-of-track event");
}

}  // namespace

MidiFile readMidiFile(std::span<const std::uint8_t> bytes) {
  MidiFile file;
  ByteReader in(bytes, "MIDI file");
  if (in.remaining() < 4 || in.tag("header") != "MThd") {
    throw FileError("MIDI file: no MThd header (not a Standard MIDI File)");
  }
  std::uint32_t headerLength = in.u32be("MThd length");
  if (headerLength < 6) in.fail("MThd chunk of " + std::to_string(headerLength) + " bytes");
  ByteReader header(in.take(headerLength, "MThd chunk"), "MThd chunk", 8);
  file.format = header.u16be("format");
  file.trackCount = header.u16be("track count");
  file.division = static_cast<std::int16_t>(header.u16be("division"));
  if (file.format > 1) {
    throw FileError("MThd chunk: format " + std::to_string(file.format) +
                    " is not supported (only formats 0 and 1)");
  }
  if (file.format == 0 && file.trackCount != 1) {
    throw FileError("MThd chunk: format 0 with " + std::to_string(file.trackCount) + " tracks");
  }

  // Seconds per tick: from the tempo map for ticks per quarter, fixed for
  // SMPTE time (top byte minus frames per second, low byte ticks per frame).
  double smpteSecondsPerTick = 0.0;
  int ticksPerQuarter = 0;
  if (file.division < 0) {
    int fps = -(file.division >> 8);
    int ticksPerFrame = file.division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0) {
      throw FileError("MThd chunk: invalid SMPTE division " + std::to_string(fps) + "/" +
                      std::to_string(ticksPerFrame));
    }
    double frameRate = fps == 29 ? 30000.0 / 1001.0 : fps;
    smpteSecondsPerTick = 1.0 / (frameRate * ticksPerFrame);
  } else {
    ticksPerQuarter = file.division;
    if (ticksPerQuarter == 0) throw FileError("MThd chunk: division of 0 ticks per quarter note");
  }

  std::vector<TrackEvent> events;
  std::vector<TempoChange> tempos;
  int tracksRead = 0;
  while (tracksRead < file.trackCount) {
    if (in.atEnd()) {
      throw FileError("MIDI file: MThd declares " + std::to_string(file.trackCount) +
                      " tracks, the file holds " + std::to_string(tracksRead));
    }
    std::string id = in.tag("chunk header");
    std::uint32_t length = in.u32be("chunk length");
    std::size_t dataOffset = in.absoluteOffset();
    if (length > in.remaining()) {
      in.fail("chunk '" + printableTag(id) + "' of " + std::to_string(length) +
              " bytes runs past the end of the file");
    }
    auto data = in.take(length, "chunk");
    if (id != "MTrk") continue;  // unknown chunks are skipped
    ByteReader track(data, "MTrk chunk " + std::to_string(tracksRead + 1), dataOffset);
    readTrack(track, static_cast<std::size_t>(tracksRead), events, tempos, file.notes);
    ++tracksRead;
  }
  if (!in.atEnd()) file.notes.push_back("MIDI file: bytes after the last track ignored");

  auto byTime = [](const auto& a, const auto& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.track != b.track) return a.track < b.track;
    return a.order < b.order;
  };
  std::sort(events.begin(), events.end(), byTime);
  std::sort(tempos.begin(), tempos.end(), byTime);

  // Walk events and tempo changes together; a tempo change at the same tick
  // as an event applies from that tick on (it does not move the event).
  double seconds = 0.0;
  std::uint64_t lastTick = 0;
  double microsPerQuarter = 500000.0;
  std::size_t nextTempo = 0;
  file.events.reserve(events.size());
  for (auto& e : events) {
    if (smpteSecondsPerTick > 0.0) {
      seconds = static_cast<double>(e.tick) * smpteSecondsPerTick;
    } else {
      while (nextTempo < tempos.size() && tempos[nextTempo].tick <= e.tick) {
        seconds += static_cast<double>(tempos[nextTempo].tick - lastTick) * microsPerQuarter /
                   (1e6 * ticksPerQuarter);
        lastTick = tempos[nextTempo].tick;
        microsPerQuarter = tempos[nextTempo].microsPerQuarter;
        ++nextTempo;
      }
      seconds += static_cast<double>(e.tick - lastTick) * microsPerQuarter / (1e6 * ticksPerQuarter);
      lastTick = e.tick;
    }
    file.events.push_back({seconds, e.tick, std::move(e.bytes)});
  }
  return file;
}

}  // namespace mvhost
