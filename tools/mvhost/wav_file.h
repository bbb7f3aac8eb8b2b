// WAVE files: a reader for PCM 16/24/32-bit, 32-bit float and the
// extensible form of both, any channel count, and a writer for the same
// formats. Samples are floats, interleaved; integer PCM is scaled by 2^(bits-1)
// both ways, so 16-bit data survives a read and a write unchanged. The
// reader walks the RIFF chunks from memory with every size checked against
// the bytes left; messages name the chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mvhost {

enum class SampleFormat { Pcm16, Pcm24, Pcm32, Float32 };

struct AudioBuffer {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved

  std::size_t frames() const {
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
};

struct WavReadInfo {
  SampleFormat format = SampleFormat::Pcm16;
  std::vector<std::string> notes;  // accepted oddities (data chunk cut short, ...)
};

// Throws FileError on a file that cannot be read.
AudioBuffer readWav(std::span<const std::uint8_t> bytes, WavReadInfo* info = nullptr);

// A complete file: 44-byte header for PCM, WAVE_FORMAT_IEEE_FLOAT with an
// 18-byte fmt chunk and a fact chunk for float. Throws Error when the data
// does not fit a RIFF file.
std::vector<std::uint8_t> encodeWav(const AudioBuffer& audio, SampleFormat format);

// Whole-file helpers; throw Error naming the path.
std::vector<std::uint8_t> readFileBytes(const std::string& path, std::size_t maxBytes);
void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace mvhost
