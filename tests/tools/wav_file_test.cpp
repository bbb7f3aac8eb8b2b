// WAVE reading and writing: round trips in every format, the headers other
// programs expect, and refusal of broken files.
#include "tools/mvhost/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/mvhost/errors.h"

namespace {

using namespace mvhost;
using Bytes = std::vector<std::uint8_t>;

// The bytes are promoted to int before shifting, so the top one is cast to unsigned first: a value
// of 0x80 or more shifted by 24 would otherwise reach the sign bit. There is no bounds check; the
// caller must make sure that at + 3 lies inside the buffer.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint16_t le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each channel carries a sine at its own multiple of the base frequency, so swapped or wrongly
// interleaved channels show up as differing samples. At least one frame and one channel are
// needed, because the first sample is overwritten without a check.
AudioBuffer testSignal(int channels, std::size_t frames) {
  AudioBuffer a;
  a.sampleRate = 48000;
  a.channels = channels;
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      a.samples.push_back(
          static_cast<float>(0.9 * std::sin(0.01 * static_cast<double>(i) * (c + 1))));
    }
  }
  a.samples[0] = -1.0f;  // full scale both ways
  // Signed PCM reaches -1.0 but stops one step short of +1.0, so the positive peak stays just
  // below it. In a mono signal this is the second frame, otherwise the second channel of the first
  // frame.
  if (a.samples.size() > 1) a.samples[1] = 0.99999f;
  return a;
}

TEST(WavFile, RoundTripsEveryFormat) {
  struct Case {
    SampleFormat format;
    int channels;
    double tolerance;
  };
  // The tolerance for 16 and 24 bits is one quantisation step. For 32 bits the limit is the float
  // itself, whose 24 significant bits cannot hold every 32-bit code, and float samples must come
  // back exactly.
  const Case cases[] = {{SampleFormat::Pcm16, 1, 1.0 / 32768},
                        {SampleFormat::Pcm24, 2, 1.0 / 8388608},
                        {SampleFormat::Pcm32, 3, 1e-7},
                        {SampleFormat::Float32, 5, 0.0}};
  for (const auto& c : cases) {
    AudioBuffer in = testSignal(c.channels, 301);  // odd byte count for 24-bit mono would pad
    WavReadInfo info;
    AudioBuffer out = readWav(encodeWav(in, c.format), &info);
    EXPECT_EQ(info.format, c.format);
    EXPECT_TRUE(info.notes.empty());
    EXPECT_EQ(out.sampleRate, 48000);
    ASSERT_EQ(out.channels, c.channels);
    ASSERT_EQ(out.samples.size(), in.samples.size());
    for (std::size_t i = 0; i < in.samples.size(); ++i) {
      ASSERT_NEAR(out.samples[i], in.samples[i], c.tolerance) << i;
    }
    // Reading then writing again reproduces the same file.
    EXPECT_EQ(encodeWav(out, c.format), encodeWav(in, c.format));
  }
}

TEST(WavFile, OddDataIsPaddedAndClipped) {
  AudioBuffer a;
  a.sampleRate = 8000;
  a.channels = 1;
  a.samples = {2.0f, -3.0f, 0.5f};
  Bytes file = encodeWav(a, SampleFormat::Pcm24);  // 9 data bytes, one pad byte
  EXPECT_EQ(file.size(), 44u + 10u);
  // The RIFF size counts everything after its own eight header bytes, pad byte included: 54 - 8 =
  // 46.
  EXPECT_EQ(le32(file, 4), file.size() - 8);
  AudioBuffer back = readWav(file);
  // Values out of range stop at the ends of the scale instead of wrapping round: 2.0 becomes the
  // largest code, 8388607, and -3.0 the smallest, -8388608.
  EXPECT_EQ(back.samples, (std::vector<float>{8388607.0f / 8388608.0f, -1.0f, 0.5f}));
}

TEST(WavFile, HeadersAreStandard) {
  AudioBuffer a = testSignal(2, 10);
  Bytes s16 = encodeWav(a, SampleFormat::Pcm16);
  // Ten frames of two 16-bit channels take 10 x 2 x 2 = 40 bytes after the 44-byte header.
  ASSERT_EQ(s16.size(), 44u + 40u);
  EXPECT_EQ(std::memcmp(s16.data(), "RIFF", 4), 0);
  EXPECT_EQ(le32(s16, 4), 36u + 40u);
  EXPECT_EQ(std::memcmp(s16.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(le32(s16, 16), 16u);
  EXPECT_EQ(le16(s16, 20), 1);  // PCM
  EXPECT_EQ(le16(s16, 22), 2);  // channels
  EXPECT_EQ(le32(s16, 24), 48000u);
  // The byte rate is the sample rate times the block align, here 2 channels x 2 bytes = 4.
  EXPECT_EQ(le32(s16, 28), 48000u * 4);
  EXPECT_EQ(le16(s16, 32), 4);
  EXPECT_EQ(le16(s16, 34), 16);
  EXPECT_EQ(std::memcmp(s16.data() + 36, "data", 4), 0);
  EXPECT_EQ(le32(s16, 40), 40u);

  // The float header is longer: an 18-byte fmt body from offset 20 ends at 38, and the 12-byte
  // fact chunk there moves the data chunk to 50 and the samples to 58.
  Bytes f32 = encodeWav(a, SampleFormat::Float32);
  EXPECT_EQ(le32(f32, 16), 18u);
  EXPECT_EQ(le16(f32, 20), 3);  // IEEE float
  EXPECT_EQ(le16(f32, 34), 32);
  EXPECT_EQ(le16(f32, 36), 0);  // no extension
  EXPECT_EQ(std::memcmp(f32.data() + 38, "fact", 4), 0);
  // The fact chunk counts frames, not single samples: 10, although the two channels hold 20
  // values.
  EXPECT_EQ(le32(f32, 46), 10u);  // frames
  EXPECT_EQ(std::memcmp(f32.data() + 50, "data", 4), 0);
  EXPECT_EQ(le32(f32, 54), 80u);
  EXPECT_EQ(f32.size(), 58u + 80u);
}

// A hand-made extensible float file with a LIST chunk of odd size before
// the data.
Bytes extensibleFile(std::uint16_t subFormat, std::uint16_t validBits) {
  Bytes b;
  b.reserve(128);  // also keeps GCC 12 from a false -Wstringop-overflow on the first insert
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  auto u16 = [&](std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  tag("RIFF");
  // The size is not known yet; it is filled in once all chunks have been written.
  u32(0);
  tag("WAVE");
  tag("fmt ");
  // The extensible fmt body is 40 bytes: the 16 common ones, a 2-byte extension size and the
  // 22-byte extension, which holds the valid bits, the channel mask and the 16-byte sub-format.
  u32(40);
  u16(0xFFFE);
  u16(1);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(32);
  u16(22);
  u16(validBits);
  u32(4);
  // The sub-format identifier begins with the real format code, since the main format field only
  // says that the header is extensible. The remaining 14 bytes follow below.
  u16(subFormat);
  u16(0);
  for (std::uint8_t x : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
    b.push_back(x);
  tag("LIST");
  // The declared size is 3 but four bytes follow: the pad byte is not counted, and a reader that
  // fails to step over it would look for the data chunk one byte too early.
  u32(3);
  b.insert(b.end(), {'a', 'b', 'c', 0});
  tag("data");
  u32(8);
  float v[2] = {0.25f, -0.5f};
  // The floats are copied as they lie in memory, so the file is right on a little-endian host, as
  // is the RIFF size copied in below.
  const auto* p = reinterpret_cast<const std::uint8_t*>(v);
  b.insert(b.end(), p, p + 8);
  std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

TEST(WavFile, ReadsExtensibleFormat) {
  WavReadInfo info;
  AudioBuffer a = readWav(extensibleFile(3, 32), &info);
  EXPECT_EQ(info.format, SampleFormat::Float32);
  EXPECT_EQ(a.samples, (std::vector<float>{0.25f, -0.5f}));
  EXPECT_THROW(readWav(extensibleFile(2, 32)), FileError);  // ADPCM sub-format
  EXPECT_THROW(readWav(extensibleFile(3, 24)), FileError);  // valid bits differ
}

TEST(WavFile, ACutDataChunkIsKeptWithANote) {
  Bytes file = encodeWav(testSignal(2, 100), SampleFormat::Pcm16);
  file.resize(file.size() - 41);  // 9 frames and a half missing
  WavReadInfo info;
  AudioBuffer a = readWav(file, &info);
  // The 400 data bytes less 41 leave 359, which is 89 frames of 4 bytes and 3 bytes over; those 3
  // bytes are dropped.
  EXPECT_EQ(a.frames(), 89u);
  EXPECT_EQ(info.notes.size(), 2u);  // cut short, partial frame
}

TEST(WavFile, RefusesBrokenFilesNamingTheChunk) {
  Bytes good = encodeWav(testSignal(2, 4), SampleFormat::Pcm16);
  // Each call changes a fresh copy of the good file in place, so the cases cannot affect one
  // another. The offsets are those of the 44-byte PCM header, and the bytes must stay inside it,
  // as nothing is resized.
  auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = good;
    std::size_t i = at;
    for (auto x : bytes) b[i++] = x;
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  // Related fields are changed together where one alone would trip another check: the 8-bit case
  // writes block align 2 as well as 8 bits, which agree for two channels, so the bit depth is what
  // gets refused. The last case keeps 36 bytes and ends just before the data chunk.
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"not riff", patched(0, {'R', 'I', 'F', 'X'}), "not a RIFF WAVE"},
      {"no channels", patched(22, {0, 0}), "fmt chunk: no channels"},
      // 16386 x 2 bytes fit the 16-bit block align, but no float copy would.
      {"16386 channels", patched(22, {0x02, 0x40}), "fmt chunk: 16386 channels (at most 64)"},
      {"zero rate", patched(24, {0, 0, 0, 0}), "sample rate 0"},
      {"8 bit", patched(32, {2, 0, 8, 0}), "unsupported format 1 with 8 bits"},
      {"mulaw", patched(20, {7, 0}), "unsupported format 7"},
      {"block align", patched(32, {3, 0}), "block align 3"},
      {"fmt past end", patched(16, {0xFF, 0xFF, 0, 0}), "'fmt ' chunk of 65535 bytes runs past"},
      {"short fmt", patched(16, {8, 0, 0, 0}), "truncated"},
      {"no data", Bytes(good.begin(), good.begin() + 36), "no data chunk"},
  };
  for (const auto& c : cases) {
    try {
      readWav(c.file);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(WavFile, EveryTruncationIsHandled) {
  // The file: RIFF header to 12, 'fmt ' chunk to 60, 'LIST' chunk (3 bytes
  // and a pad byte) to 72, 'data' header to 80, two float samples to 88.
  const Bytes file = extensibleFile(3, 32);
  ASSERT_EQ(file.size(), 88u);
  // Cuts below `end` are refused with `message`.
  const struct {
    std::size_t end;
    const char* message;
  } refusals[] = {
      {12, "too short for a RIFF header"},
      {20, "no fmt chunk"},
      {60, "'fmt ' chunk of 40 bytes runs past the end of the file"},
      {68, "no data chunk"},
      {71, "'LIST' chunk of 3 bytes runs past the end of the file"},
      {80, "no data chunk"},
  };
  const std::vector<float> samples{0.25f, -0.5f};
  for (std::size_t n = 0; n < file.size(); ++n) {
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    // From 80 bytes on no entry matches and the search gives the end of the table, which means
    // that the file must be read, not refused.
    const auto refusal = std::find_if(std::begin(refusals), std::end(refusals),
                                      [n](const auto& r) { return n < r.end; });
    WavReadInfo info;
    try {
      const AudioBuffer a = readWav(cut, &info);
      ASSERT_EQ(refusal, std::end(refusals)) << n << " bytes: accepted";
      // The data chunk cut short: the whole samples that are there.
      const std::size_t kept = n - 80;
      // The check above ensures that n is at least 80, so the subtraction cannot wrap. A cut at 85
      // keeps 5 bytes: one whole sample, and one byte over that earns a second note.
      EXPECT_EQ(a.samples, std::vector<float>(samples.begin(), samples.begin() + kept / 4)) << n;
      ASSERT_FALSE(info.notes.empty()) << n;
      EXPECT_EQ(info.notes[0],
                "WAVE file: data chunk cut short (" + std::to_string(kept) + " of 8 bytes)");
      EXPECT_EQ(info.notes.size(), kept % 4 != 0 ? 2u : 1u) << n;
    } catch (const FileError& e) {
      // This has to stop the test on failure, because the next check reads the entry and the end
      // of the table has none.
      ASSERT_NE(refusal, std::end(refusals)) << n << " bytes: " << e.what();
      EXPECT_NE(std::string(e.what()).find(refusal->message), std::string::npos)
          << n << " bytes: " << e.what();
    }
  }
}

}  // namespace
