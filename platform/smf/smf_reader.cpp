// Standard MIDI File reader; see smf_reader.h.
#include "platform/smf/smf_reader.h"

#include <algorithm>

#include "platform/io/byte_reader.h"

namespace smf {
namespace {

using io::ByteReader;
using io::ReadError;

// An event with its sort keys. Read needs `track` and `order` to settle ties between equal ticks
// and drops them once the events are merged.
struct TrackEvent {
  std::size_t track;
  std::size_t order;
  Event event;
};

// Variable-length quantity: at most four bytes, 28 bits.
std::uint32_t ReadVarLen(ByteReader& in, const char* what) {
  // Each byte adds seven bits, highest first, and a set top bit means another byte follows: 0x81
  // 0x48 gives (1 << 7) | 0x48 = 200.
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b = in.ReadU8(what);
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return value;
  }
  in.Fail(std::string(what) + " longer than four bytes");
}

// Data bytes that follow a channel status: two, except program change and
// channel pressure.
int ChannelDataBytes(std::uint8_t status) {
  // The low four bits are the channel and do not matter here: 0xC5 takes one data byte, 0x93 takes
  // two.
  std::uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// Returns the tick at which the track ends: its end-of-track event, or its
// last event when the chunk ends without one.
std::uint64_t ReadTrack(ByteReader& in, std::size_t track, std::vector<TrackEvent>& events,
                        std::vector<std::string>& notes) {
  std::uint64_t tick = 0;
  // 0 stands for no running status; a real one has its top bit set, so the two cannot be confused.
  std::uint8_t running = 0;
  std::size_t order = 0;
  while (!in.AtEnd()) {
    tick += ReadVarLen(in, "delta time");
    std::uint8_t status = in.ReadU8("event status");
    if (status == 0xFF) {
      // Meta events are not MIDI messages; running status survives them,
      // as many writers expect.
      std::uint8_t type = in.ReadU8("meta event type");
      std::uint32_t length = ReadVarLen(in, "meta event length");
      // Taking the data before looking at the type is what skips the meta events that are not
      // handled below.
      auto data = in.Take(length, "meta event data");
      // The delta time before this event is already in `tick`, so silence after the last note
      // counts towards the song's length.
      if (type == 0x2F) return tick;  // end of track; bytes after it are ignored
      if (type == 0x51) {
        if (length != 3) in.Fail("tempo event with length " + std::to_string(length));
        // The tempo is stored highest byte first: 07 A1 20 gives 500000 microseconds per quarter
        // note, or 120 beats per minute.
        std::uint32_t us = (std::uint32_t(data[0]) << 16) | (data[1] << 8) | data[2];
        // Event uses a tempo of 0 to mean "not a tempo change", so a stored 0 could not be told
        // from a message.
        if (us == 0) {
          notes.push_back(in.Context() + ": tempo of 0 ignored");
        } else {
          events.push_back({track, order++, Event{tick, us, {}}});
        }
      }
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      running = 0;
      std::uint32_t length = ReadVarLen(in, "sysex length");
      auto data = in.Take(length, "sysex data");
      // A complete message is passed on; escapes (F7) and sysex split
      // into packets are dropped.
      if (status == 0xF0 && length > 0 && data[length - 1] == 0xF7) {
        Event e{tick, 0, {}};
        e.bytes.reserve(length + 1);
        e.bytes.push_back(0xF0);
        e.bytes.insert(e.bytes.end(), data.begin(), data.end());
        events.push_back({track, order++, std::move(e)});
      }
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (status & 0x80) {
      // F0, F7 and FF were handled above, so this refuses F1 to F6 and F8 to FE, which have no
      // place in a track.
      if (status >= 0xF0) in.Fail("system message " + std::to_string(status) + " in a track");
      running = status;
      bytes.push_back(status);
    } else {
      // Without a status byte the previous one applies, and the byte just read is already data:
      // after 90 3C 40, the bytes 3E 40 give the message 90 3E 40.
      if (!running) in.Fail("data byte without a running status");
      bytes.push_back(running);
      bytes.push_back(status);  // the first data byte
    }
    // `running` equals the message's own status in both branches; the 1 is for the status byte
    // already in `bytes`.
    int wanted = ChannelDataBytes(running) + 1;
    while (static_cast<int>(bytes.size()) < wanted) {
      std::uint8_t b = in.ReadU8("channel message data");
      if (b & 0x80) in.Fail("status byte inside a channel message");
      bytes.push_back(b);
    }
    events.push_back({track, order++, Event{tick, 0, std::move(bytes)}});
  }
  notes.push_back(in.Context() + ": no end-of-track event");
  return tick;
}

}  // namespace

double File::SmpteTicksPerSecond() const {
  const int fps = SmpteFramesPerSecond();
  // 29 is the one rate that is not a whole number, about 29.97. With 25 frames of 40 ticks the
  // result is 1000 ticks per second.
  const double frame_rate = fps == 29 ? 30000.0 / 1001.0 : fps;
  return frame_rate * SmpteTicksPerFrame();
}

File Read(std::span<const std::uint8_t> bytes) {
  File file;
  ByteReader in(bytes, "MIDI file");
  // The length test comes first so that input under four bytes gets the same message as a wrong
  // tag.
  if (in.Remaining() < 4 || in.ReadTag("header") != "MThd") {
    throw ReadError("MIDI file: no MThd header (not a Standard MIDI File)");
  }
  std::uint32_t header_length = in.ReadU32Be("MThd length");
  if (header_length < 6) in.Fail("MThd chunk of " + std::to_string(header_length) + " bytes");
  // A longer header is accepted and its extra bytes are ignored. The content starts at offset 8,
  // after the tag and the length.
  ByteReader header(in.Take(header_length, "MThd chunk"), "MThd chunk", 8);
  file.format = header.ReadU16Be("format");
  file.track_count = header.ReadU16Be("track count");
  // The signed cast makes the SMPTE form negative: 0xE728 becomes -6360, from which the accessors
  // get 25 frames per second and 40 ticks per frame.
  file.division = static_cast<std::int16_t>(header.ReadU16Be("division"));
  if (file.format > 1) {
    throw ReadError("MThd chunk: format " + std::to_string(file.format) +
                    " is not supported (only formats 0 and 1)");
  }
  if (file.format == 0 && file.track_count != 1) {
    throw ReadError("MThd chunk: format 0 with " + std::to_string(file.track_count) + " tracks");
  }
  if (file.IsSmpte()) {
    const int fps = file.SmpteFramesPerSecond();
    const int ticks_per_frame = file.SmpteTicksPerFrame();
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticks_per_frame == 0) {
      throw ReadError("MThd chunk: invalid SMPTE division " + std::to_string(fps) + "/" +
                      std::to_string(ticks_per_frame));
    }
  } else if (file.division == 0) {
    throw ReadError("MThd chunk: division of 0 ticks per quarter note");
  }

  std::vector<TrackEvent> events;
  int tracks_read = 0;
  // Only "MTrk" chunks count towards the declared number; unknown chunks are noted and passed over
  // without raising `tracks_read`.
  while (tracks_read < file.track_count) {
    if (in.AtEnd()) {
      throw ReadError("MIDI file: MThd declares " + std::to_string(file.track_count) +
                      " tracks, the file holds " + std::to_string(tracks_read));
    }
    std::string id = in.ReadTag("chunk header");
    std::uint32_t length = in.ReadU32Be("chunk length");
    // Must be read before Take moves on, as it is the file position of the chunk's data that the
    // track's own reader starts from.
    std::size_t data_offset = in.AbsoluteOffset();
    if (length > in.Remaining()) {
      in.Fail("chunk '" + io::PrintableTag(id) + "' of " + std::to_string(length) +
              " bytes runs past the end of the file");
    }
    auto data = in.Take(length, "chunk");
    if (id != "MTrk") {
      file.notes.push_back(std::string(kUnknownChunkNote) + "'" + io::PrintableTag(id) +
                           "' skipped");
      continue;
    }
    ByteReader track(data, "MTrk chunk " + std::to_string(tracks_read + 1), data_offset);
    file.end_tick = std::max(
        file.end_tick, ReadTrack(track, static_cast<std::size_t>(tracks_read), events, file.notes));
    ++tracks_read;
  }
  if (!in.AtEnd()) file.notes.push_back("MIDI file: bytes after the last track ignored");

  // The three keys leave no two events equal, so the unstable std::sort still gives one fixed
  // result. At the same tick a tempo change in track 0 comes before notes of later tracks.
  std::sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
    if (a.event.tick != b.event.tick) return a.event.tick < b.event.tick;
    if (a.track != b.track) return a.track < b.track;
    return a.order < b.order;
  });
  file.events.reserve(events.size());
  for (auto& e : events) file.events.push_back(std::move(e.event));
  return file;
}

}  // namespace smf
