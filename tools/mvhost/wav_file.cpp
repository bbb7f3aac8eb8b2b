// WAVE reader and writer; see wav_file.h.
#include "tools/mvhost/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/io/byte_reader.h"
#include "platform/riff/wave_format.h"
#include "tools/mvhost/errors.h"

namespace mvhost {
using io::ByteReader;
using io::PrintableTag;
namespace {

constexpr std::uint16_t kFormatPcm = kWaveFormatPcm;
constexpr std::uint16_t kFormatFloat = kWaveFormatFloat;

// These byte counts set the frame size in both readWav and encodeWav, so they must agree with what
// encodeWav's sample loop emits for each format. The return after the switch is reached only by a
// value outside the enum.
int bytesPerSample(SampleFormat f) {
  switch (f) {
    case SampleFormat::Pcm16:
      return 2;
    case SampleFormat::Pcm24:
      return 3;
    case SampleFormat::Pcm32:
    case SampleFormat::Float32:
      return 4;
  }
  return 4;
}

// Must mirror the switch in readFmt, so that samples are decoded as the type that was recognised
// there.
WaveSampleType sharedType(SampleFormat f) {
  switch (f) {
    case SampleFormat::Pcm16:
      return WaveSampleType::kS16;
    case SampleFormat::Pcm24:
      return WaveSampleType::kS24;
    case SampleFormat::Pcm32:
      return WaveSampleType::kS32;
    case SampleFormat::Float32:
      return WaveSampleType::kF32;
  }
  return WaveSampleType::kUnsupported;
}

// Scales, rounds to nearest and clamps a float to a signed integer of
// `bits`; NaN becomes 0.
std::int64_t quantise(float x, int bits) {
  // For 16 bits the scale is 32768: 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 would be 32768
  // and is clamped to 32767. Double is needed because a float cannot hold the 32-bit maximum
  // 2147483647 exactly.
  double scale = std::ldexp(1.0, bits - 1);
  // NaN has to go before the clamp, which would pass it through to an undefined integer
  // conversion. Infinities need no such care, since the clamp brings them into range.
  double v = std::isnan(x) ? 0.0 : std::nearbyint(static_cast<double>(x) * scale);
  return static_cast<std::int64_t>(std::clamp(v, -scale, scale - 1.0));
}

// Appends the low byte first, as RIFF requires. Bits above 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Copies exactly four characters without the terminator, so a short tag needs its padding space,
// as in "fmt ".
void putTag(std::vector<std::uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

struct Format {
  SampleFormat sample;
  int channels;
  std::uint32_t rate;
};

// Consumes the whole chunk and narrows the parsed header to the four supported formats. It relies
// on Fail not returning, because sample has no value on the default path.
Format readFmt(ByteReader& fmt) {
  auto bytes = fmt.Take(fmt.Remaining(), "fmt chunk");
  WaveFormat wave;
  const std::string problem = ParseWaveFormat(bytes.data(), bytes.size(), wave);
  if (!problem.empty()) fmt.Fail(problem);
  SampleFormat sample;
  switch (wave.SampleType()) {
    case WaveSampleType::kS16:
      sample = SampleFormat::Pcm16;
      break;
    case WaveSampleType::kS24:
      sample = SampleFormat::Pcm24;
      break;
    case WaveSampleType::kS32:
      sample = SampleFormat::Pcm32;
      break;
    case WaveSampleType::kF32:
      sample = SampleFormat::Float32;
      break;
    default:
      fmt.Fail("unsupported format " + std::to_string(wave.tag) + " with " +
               std::to_string(wave.bits_per_sample) + " bits (PCM 16/24/32 and float 32 are read)");
  }
  return {sample, wave.channels, wave.sample_rate};
}

}  // namespace

AudioBuffer readWav(std::span<const std::uint8_t> bytes, WavReadInfo* info) {
  WavReadInfo localInfo;
  // Binding to a local when the caller passes null lets the code below add notes without testing.
  // Notes are appended to whatever the caller's object already holds.
  WavReadInfo& notes = info ? *info : localInfo;
  ByteReader file(bytes, "WAVE file");
  if (file.Remaining() < 12) throw FileError("WAVE file: too short for a RIFF header");
  std::string riff = file.ReadTag("RIFF header");
  std::uint32_t riffSize = file.ReadU32Le("RIFF size");
  std::string wave = file.ReadTag("RIFF form");
  if (riff != "RIFF" || wave != "WAVE") throw FileError("WAVE file: not a RIFF WAVE file");
  // The RIFF size bounds the chunks; a size beyond the file is taken as the
  // file (writers that never patched their header).
  std::size_t body = std::min<std::size_t>(riffSize >= 4 ? riffSize - 4 : 0, file.Remaining());
  // The RIFF size counts the 4-byte form tag, which has already been read: a 44-byte file stores
  // 36, leaving 32 bytes of chunks. The 12 is the header length already consumed, and bytes beyond
  // the RIFF size are not looked at.
  ByteReader in(file.Take(body, "RIFF body"), "WAVE file", 12);

  bool haveFormat = false;
  Format format{};
  std::span<const std::uint8_t> data;
  bool haveData = false;
  // A chunk header takes 8 bytes, so a shorter tail ends the walk without an error.
  while (in.Remaining() >= 8) {
    std::string id = in.ReadTag("chunk header");
    std::uint32_t size = in.ReadU32Le("chunk length");
    std::string name = PrintableTag(id);  // built by appending: GCC 12 warns on "'" + string
    name.insert(name.begin(), '\'');
    name += "' chunk";
    // Taken after the header, so it marks the start of the chunk's contents.
    std::size_t offset = in.AbsoluteOffset();
    if (size > in.Remaining()) {
      if (id != "data")
        in.Fail(name + " of " + std::to_string(size) + " bytes runs past the end of the file");
      // A recorder that stopped early: keep what is there.
      notes.notes.push_back("WAVE file: data chunk cut short (" + std::to_string(in.Remaining()) +
                            " of " + std::to_string(size) + " bytes)");
      // Must happen before the Take below. The cast loses nothing, as the remaining count is
      // smaller than the 32-bit size it replaces.
      size = static_cast<std::uint32_t>(in.Remaining());
    }
    auto chunk = in.Take(size, "chunk");
    // Chunks are aligned to even offsets, so a 3-byte chunk occupies 4. A missing pad byte at the
    // very end is tolerated.
    if (size % 2 == 1 && in.Remaining() > 0) in.Skip(1, "pad byte");
    // Chunks with other tags are ignored; Take has already moved past them.
    if (id == "fmt ") {
      if (haveFormat)
        throw FileError("WAVE file: second fmt chunk at offset " + std::to_string(offset));
      ByteReader fmt(chunk, "WAVE fmt chunk", offset);
      format = readFmt(fmt);
      haveFormat = true;
    } else if (id == "data") {
      if (haveData)
        throw FileError("WAVE file: second data chunk at offset " + std::to_string(offset));
      if (!haveFormat) throw FileError("WAVE file: data chunk before the fmt chunk");
      // Only a view into the caller's bytes; decoding waits until the walk is over and both chunks
      // are known to be present.
      data = chunk;
      haveData = true;
    }
  }
  if (!haveFormat) throw FileError("WAVE file: no fmt chunk");
  if (!haveData) throw FileError("WAVE file: no data chunk");

  std::size_t frameBytes =
      static_cast<std::size_t>(format.channels) * bytesPerSample(format.sample);
  // Rounds down to whole frames: stereo 24-bit has 6-byte frames, so 100 data bytes give 16 frames
  // and leave 4 over.
  std::size_t frames = data.size() / frameBytes;
  if (data.size() % frameBytes != 0) {
    notes.notes.push_back("WAVE file: partial frame at the end of the data chunk ignored");
  }
  AudioBuffer audio;
  audio.sampleRate = static_cast<int>(format.rate);
  audio.channels = format.channels;
  audio.samples.resize(frames * static_cast<std::size_t>(format.channels));
  // The count is in samples across all channels, not frames or bytes. Bad samples produce a note
  // and do not reject the file.
  const std::size_t bad = DecodeWaveSamples(data.data(), sharedType(format.sample),
                                            audio.samples.data(), audio.samples.size());
  if (bad != 0)
    notes.notes.push_back("WAVE file: " + std::to_string(bad) +
                          " samples that are not numbers or out of range read as 0");
  notes.format = format.sample;
  return audio;
}

// All limits are checked before any byte is written, with sizes in 64 bits so that the comparisons
// themselves cannot wrap.
std::vector<std::uint8_t> encodeWav(const AudioBuffer& audio, SampleFormat format) {
  if (audio.channels < 1 || audio.channels > 65535)
    throw Error("WAVE writer: channel count " + std::to_string(audio.channels));
  if (audio.sampleRate < 1)
    throw Error("WAVE writer: sample rate " + std::to_string(audio.sampleRate));
  const bool isFloat = format == SampleFormat::Float32;
  const int step = bytesPerSample(format);
  const std::uint64_t frames = audio.frames();
  const std::uint64_t blockAlign = static_cast<std::uint64_t>(audio.channels) * step;
  const std::uint64_t dataBytes = frames * blockAlign;
  // PCM: 12 for RIFF, 24 for fmt and 8 for the data header make 44. Float adds a 2-byte extension
  // size and a 12-byte fact chunk, making 58.
  const std::uint64_t header = isFloat ? 58 : 44;
  // The frame size field has 16 bits, which is stricter than the channel check above: 16-bit
  // samples allow at most 32767 channels.
  if (blockAlign > 0xFFFF) {
    throw Error("WAVE writer: " + std::to_string(audio.channels) + " channels of " +
                std::to_string(step) + " bytes do not fit a WAVE frame");
  }
  // Tests the same sum that is stored as the RIFF size, which leaves out the first 8 bytes but
  // includes the pad byte.
  if (dataBytes + header - 8 + (dataBytes & 1) > 0xFFFFFFFFull) {
    throw Error("WAVE writer: " + std::to_string(frames) + " frames do not fit a WAVE file");
  }

  std::vector<std::uint8_t> out;
  out.reserve(header + dataBytes + 1);
  putTag(out, "RIFF");
  put32(out, static_cast<std::uint32_t>(header - 8 + dataBytes + (dataBytes & 1)));
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, isFloat ? 18 : 16);
  put16(out, isFloat ? kFormatFloat : kFormatPcm);
  put16(out, static_cast<std::uint32_t>(audio.channels));
  put32(out, static_cast<std::uint32_t>(audio.sampleRate));
  put32(out, static_cast<std::uint32_t>(blockAlign * static_cast<std::uint64_t>(audio.sampleRate)));
  put16(out, static_cast<std::uint32_t>(blockAlign));
  put16(out, static_cast<std::uint32_t>(step * 8));
  if (isFloat) {
    put16(out, 0);  // no extension
    putTag(out, "fact");
    put32(out, 4);
    // The fact chunk counts frames, that is, samples per channel.
    put32(out, static_cast<std::uint32_t>(frames));
  }
  putTag(out, "data");
  put32(out, static_cast<std::uint32_t>(dataBytes));
  // Expects whole frames, since the sizes in the header were derived from frames().
  for (float s : audio.samples) {
    switch (format) {
      case SampleFormat::Float32: {
        std::uint32_t bits;
        // Copies the bit pattern, so float output keeps NaN and values beyond full scale
        // unchanged.
        std::memcpy(&bits, &s, 4);
        put32(out, bits);
        break;
      }
      case SampleFormat::Pcm16:
        // The unsigned cast gives two's complement: -0.5 becomes -16384, stored as 0xC000, low
        // byte first.
        put16(out, static_cast<std::uint32_t>(quantise(s, 16)) & 0xFFFF);
        break;
      case SampleFormat::Pcm24: {
        // Only the low three bytes are written; the top one merely repeats the sign.
        auto v = static_cast<std::uint32_t>(quantise(s, 24));
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        break;
      }
      case SampleFormat::Pcm32:
        put32(out, static_cast<std::uint32_t>(quantise(s, 32)));
        break;
    }
  }
  // Happens only for 24-bit data with odd channel and frame counts, such as one mono frame of 3
  // bytes. The data chunk's own length excludes this byte.
  if (dataBytes & 1) out.push_back(0);
  return out;
}

// Finds the size by seeking to the end and tests it against maxBytes before allocating the buffer.
std::vector<std::uint8_t> readFileBytes(const std::string& path, std::size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot open '" + path + "': " + std::strerror(errno));
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) throw Error("cannot read '" + path + "'");
  if (static_cast<std::uint64_t>(size) > maxBytes) {
    throw Error("'" + path + "' is too large (" + std::to_string(size) + " bytes)");
  }
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file skips the read and yields an empty vector. A short read sets the stream's fail
  // state and throws.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    throw Error("cannot read '" + path + "'");
  }
  return bytes;
}

// Replaces an existing file, so a failed write can leave it truncated or incomplete.
void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Error("cannot create '" + path + "': " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered data, so the check after it also catches errors such as a full disk;
  // the destructor would hide them.
  out.close();
  if (!out) throw Error("cannot write '" + path + "'");
}

}  // namespace mvhost
