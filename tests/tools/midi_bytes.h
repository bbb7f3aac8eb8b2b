// Builds Standard MIDI Files byte by byte for the reader tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mvtest {

using Bytes = std::vector<std::uint8_t>;

// Splits v into 7-bit groups, lowest first, then emits them in reverse with the top bit set on all
// but the last: 200 gives tmp {0x48, 0x01} and writes 81 48. v must stay below 2^28, as tmp holds
// four groups.
inline void appendVarLen(Bytes& out, std::uint32_t v) {
  std::uint8_t tmp[4];
  int n = 0;
  // Runs once even for zero, so a delta of 0 still writes one byte.
  do {
    tmp[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(tmp[--n] | 0x80);
  out.push_back(tmp[0]);
}

inline void appendBe(Bytes& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes chunk(const char* id, const Bytes& body) {
  Bytes out(id, id + 4);
  // The length counts the body alone, without the eight bytes of id and length.
  appendBe(out, static_cast<std::uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes header(int format, int tracks, int division) {
  Bytes body;
  appendBe(body, static_cast<std::uint32_t>(format), 2);
  appendBe(body, static_cast<std::uint32_t>(tracks), 2);
  // A negative division keeps its low 16 bits: -1 becomes FF FF.
  appendBe(body, static_cast<std::uint32_t>(division) & 0xFFFF, 2);
  return chunk("MThd", body);
}

// A track body from (delta, bytes) items; end of track appended.
struct TrackItem {
  std::uint32_t delta;
  Bytes bytes;
};
inline Bytes track(std::initializer_list<TrackItem> items, bool endOfTrack = true) {
  Bytes body;
  for (const auto& item : items) {
    appendVarLen(body, item.delta);
    body.insert(body.end(), item.bytes.begin(), item.bytes.end());
  }
  // The leading 0x00 is the delta time of the end-of-track event.
  if (endOfTrack) body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  return chunk("MTrk", body);
}

// Carries no delta; TrackItem supplies it. 500000 ends in 07 A1 20.
inline Bytes tempo(std::uint32_t microsPerQuarter) {
  return {0xFF,
          0x51,
          0x03,
          static_cast<std::uint8_t>(microsPerQuarter >> 16),
          static_cast<std::uint8_t>(microsPerQuarter >> 8),
          static_cast<std::uint8_t>(microsPerQuarter)};
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace mvtest
