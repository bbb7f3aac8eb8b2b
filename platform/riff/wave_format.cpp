// WAVE format record and sample conversions; see wave_format.h.
#include "platform/riff/wave_format.h"

#include <cmath>
#include <cstring>

#include "platform/audio/non_finite.h"

namespace {

// The tail that the KSDATAFORMAT_SUBTYPE_* values share after their tag.
constexpr BYTE kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::size_t kBasicFormatBytes = 16;
// The 16 basic bytes, a two-byte extension size and the 22-byte extension.
constexpr std::size_t kExtensibleFormatBytes = 40;
// Valid bits (2 bytes), channel mask (4) and the sub-format GUID (16).
constexpr uint16_t kExtensionBytes = 22;

uint16_t Get16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Works from `tag` alone, so an extensible format is recognised only after ParseWaveFormat has
// replaced its tag with that of the sub-format.
WaveSampleType WaveFormat::SampleType() const {
  if (tag == kWaveFormatPcm) {
    switch (bits_per_sample) {
      case 8:
        return WaveSampleType::kU8;
      case 16:
        return WaveSampleType::kS16;
      case 24:
        return WaveSampleType::kS24;
      case 32:
        return WaveSampleType::kS32;
      default:
        return WaveSampleType::kUnsupported;
    }
  }
  if (tag == kWaveFormatFloat) {
    if (bits_per_sample == 32) return WaveSampleType::kF32;
    if (bits_per_sample == 64) return WaveSampleType::kF64;
  }
  return WaveSampleType::kUnsupported;
}

// The 0 for kUnsupported is no usable size; ParseWaveFormat tests for that type before it
// multiplies by the result.
int WaveBytesPerSample(WaveSampleType type) {
  switch (type) {
    case WaveSampleType::kU8:
      return 1;
    case WaveSampleType::kS16:
      return 2;
    case WaveSampleType::kS24:
      return 3;
    case WaveSampleType::kS32:
    case WaveSampleType::kF32:
      return 4;
    case WaveSampleType::kF64:
      return 8;
    case WaveSampleType::kUnsupported:
      break;
  }
  return 0;
}

std::string ParseWaveFormat(const BYTE* data, std::size_t size, WaveFormat& format) {
  // Clears what an earlier parse left. Fields read before a later check fails stay filled in, so
  // callers must go by the returned text, not by the record.
  format = WaveFormat{};
  if (data == nullptr || size < kBasicFormatBytes)
    return "truncated fmt chunk (" + std::to_string(size) + " bytes)";
  format.tag = Get16(data);
  format.channels = Get16(data + 2);
  format.sample_rate = Get32(data + 4);
  format.byte_rate = Get32(data + 8);
  format.block_align = Get16(data + 12);
  format.bits_per_sample = Get16(data + 14);
  if (format.tag == kWaveFormatExtensible) {
    if (size < kExtensibleFormatBytes)
      return "truncated extensible fmt chunk (" + std::to_string(size) + " bytes)";
    const uint16_t extension = Get16(data + 16);
    if (extension < kExtensionBytes) {
      return "extensible format with an extension of " + std::to_string(extension) + " bytes";
    }
    const uint16_t valid_bits = Get16(data + 18);
    // The GUID starts at offset 24, after the extension size at 16, the valid bits at 18 and the
    // channel mask at 20. Its first two bytes are the format tag; the other 14 must equal
    // kGuidTail.
    const BYTE* guid = data + 24;
    if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0) return "unknown sub-format";
    // From here on the format looks like a plain PCM or float one, so later code needs no
    // extensible case; `extensible` keeps the fact.
    format.tag = Get16(guid);
    format.extensible = true;
    // Zero valid bits is accepted as not stated. Padded samples are refused: 24 valid bits in a
    // 32-bit container ends here.
    if (valid_bits != 0 && valid_bits != format.bits_per_sample) {
      return std::to_string(valid_bits) + " valid bits in " +
             std::to_string(format.bits_per_sample) + "-bit samples";
    }
  }
  if (format.channels == 0) return "no channels";
  if (format.channels > kMaxWaveChannels) {
    return std::to_string(format.channels) + " channels (at most " +
           std::to_string(kMaxWaveChannels) + ")";
  }
  if (format.sample_rate == 0 || format.sample_rate > kMaxWaveSampleRate) {
    return "sample rate " + std::to_string(format.sample_rate);
  }
  const WaveSampleType type = format.SampleType();
  // Samples must be packed without gaps: 2 channels of 24 bits need a block align of 2 * 3 = 6. An
  // unsupported type has no known sample size, so it passes unchecked.
  if (type != WaveSampleType::kUnsupported &&
      format.block_align != format.channels * WaveBytesPerSample(type)) {
    return "block align " + std::to_string(format.block_align) + " does not match " +
           std::to_string(format.channels) + " channels of " +
           std::to_string(format.bits_per_sample) + " bits";
  }
  return {};
}

// `count` is in samples, not frames, so a stereo frame counts as two, and `in` must hold `count`
// times WaveBytesPerSample bytes. The integer cases return 0 because no integer can decode to NaN
// or infinity.
std::size_t DecodeWaveSamples(const BYTE* in, WaveSampleType type, float* out, std::size_t count) {
  switch (type) {
    case WaveSampleType::kU8:
      // Full scale like every other width (not half): a file's level does not depend on its bits.
      for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(static_cast<int>(in[i]) - 128) / 128.0f;
      break;
    case WaveSampleType::kS16:
      for (std::size_t i = 0; i < count; ++i, in += 2) {
        // The cast to int16_t brings back the sign: 0x8000 becomes -32768 and so -1.0.
        out[i] = static_cast<float>(static_cast<int16_t>(Get16(in))) / 32768.0f;
      }
      break;
    case WaveSampleType::kS24:
      for (std::size_t i = 0; i < count; ++i, in += 3) {
        // The three bytes go into the top of a 32-bit word so that the right shift by 8 extends
        // the sign: bytes 00 00 80 make 0x80000000, then -8388608, then -1.0.
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(in[0]) << 8 |
                                            static_cast<uint32_t>(in[1]) << 16 |
                                            static_cast<uint32_t>(in[2]) << 24) >>
                       8;
        out[i] = static_cast<float>(v) / 8388608.0f;
      }
      break;
    case WaveSampleType::kS32:
      for (std::size_t i = 0; i < count; ++i, in += 4) {
        // A double holds every 32-bit integer exactly, so rounding happens once, in the cast to
        // float. The largest input, 2147483647, rounds up to 1.0.
        out[i] =
            static_cast<float>(static_cast<double>(static_cast<int32_t>(Get32(in))) / 2147483648.0);
      }
      break;
    case WaveSampleType::kF32:
      // Copied bytewise because `in` may lie at any address, where reading through a float pointer
      // would be undefined.
      for (std::size_t i = 0; i < count; ++i, in += 4) std::memcpy(&out[i], in, 4);
      return FlushBadSamples(out, count, kMaxWaveFloat);
    case WaveSampleType::kF64:
      for (std::size_t i = 0; i < count; ++i, in += 8) {
        double v;
        std::memcpy(&v, in, 8);
        // Out of the float range is out of kMaxWaveFloat too (no overflow).
        out[i] = std::fabs(v) <= kMaxWaveFloat ? static_cast<float>(v) : 0.0f;
      }
      return FlushBadSamples(out, count, kMaxWaveFloat);
    case WaveSampleType::kUnsupported:
      // Writes silence and does not touch `in`, so `out` is filled for this type as well.
      for (std::size_t i = 0; i < count; ++i) out[i] = 0.0f;
      break;
  }
  return 0;
}
