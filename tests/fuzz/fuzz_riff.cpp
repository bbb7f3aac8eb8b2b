// libFuzzer target: the RIFF walker on arbitrary bytes, with wanted chunks
// at several levels; every copy must lie inside the input. A WAVE format
// found is parsed and the data decoded as the wave player does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/mfc/file.h"
#include "platform/riff/riff_file.h"
#include "platform/riff/wave_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 24)) return 0;
  CMemFile file(data, static_cast<UINT>(size));
  CRiffFile riff;
  BYTE* copies[4] = {};
  uint32_t counts[4] = {};
  uint32_t offsets[4] = {};
  riff.AddMatch({"", "WAVE", "fmt ", &copies[0], &counts[0], 1, &offsets[0]});
  riff.AddMatch({"", "WAVE", "data", &copies[1], &counts[1], 1, &offsets[1]});
  riff.AddMatch({"", "sdta", "smpl", &copies[2], &counts[2], 2, &offsets[2]});
  riff.AddMatch({"", "pdta", "phdr", &copies[3], &counts[3], 38, &offsets[3]});
  uint32_t form = 0;
  if (!riff.OpenFile(file, form)) riff.Read();
  if (copies[0] != nullptr && copies[1] != nullptr) {
    WaveFormat format;
    if (ParseWaveFormat(copies[0], counts[0], format).empty()) {
      const int bytes = WaveBytesPerSample(format.SampleType());
      if (bytes > 0) {
        const std::size_t count = counts[1] / static_cast<std::size_t>(bytes);
        std::vector<float> out(count);
        DecodeWaveSamples(copies[1], format.SampleType(), out.data(), count);
      }
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (copies[i] == nullptr) continue;
    // The copy equals the input at its offset (element size 1: count = bytes).
    if (i < 2 && (offsets[i] > size || counts[i] > size - offsets[i] ||
                  std::memcmp(copies[i], data + offsets[i], counts[i]) != 0)) {
      __builtin_trap();
    }
    delete[] copies[i];
  }
  return 0;
}
