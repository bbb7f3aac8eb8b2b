// The "fmt " chunk of a WAVE file and the sample conversions every WAVE
// reader shares (the wave player, mvhost). Parsing checks the record's size,
// resolves the extensible form to its sub-format, and holds counts to sane
// limits; conversion turns stored samples into floats with integer PCM
// scaled by 2^(bits-1) (8-bit unsigned centred on 128), as sound editors do.
// Any thread; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mfc/types.h"

enum WaveFormatTag : uint16_t {
  kWaveFormatPcm = 1,
  kWaveFormatFloat = 3,
  kWaveFormatExtensible = 0xFFFE,
};

// Limits applied where a format is read.
constexpr uint16_t kMaxWaveChannels = 64;
constexpr uint32_t kMaxWaveSampleRate = 10'000'000;

enum class WaveSampleType { kUnsupported, kU8, kS16, kS24, kS32, kF32, kF64 };

struct WaveFormat {
  uint16_t tag = 0;  // as stored; the sub-format's tag for the extensible form
  bool extensible = false;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;

  // The stored sample kind, or kUnsupported.
  WaveSampleType SampleType() const;
};

// Reads a "fmt " chunk's bytes. Returns an empty text on success, else what
// is wrong ("no channels", "sample rate 0", "truncated fmt chunk", ...).
// Channels, rate and, for a supported sample type, the block align are
// checked; an unsupported format tag or size is not an error here.
std::string ParseWaveFormat(const BYTE* data, std::size_t size, WaveFormat& format);

int WaveBytesPerSample(WaveSampleType type);

// Float samples beyond this magnitude (96 dB above full scale) are no
// recording's: they are read as 0, like NaN and infinity.
constexpr float kMaxWaveFloat = 65536.0f;

// Converts `count` stored samples at `in` to floats (no alignment needed).
// Float samples that are NaN, infinite or beyond kMaxWaveFloat become 0;
// answers how many did. Audio thread safe.
std::size_t DecodeWaveSamples(const BYTE* in, WaveSampleType type, float* out, std::size_t count);
