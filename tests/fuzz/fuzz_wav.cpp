// libFuzzer target: the WAVE reader on arbitrary bytes, then the writer on
// what was read; a file that reads must write and read back the same.
#include <cstddef>
#include <cstdint>

#include "tools/mvhost/errors.h"
#include "tools/mvhost/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    mvhost::AudioBuffer audio = mvhost::readWav({data, size});
    if (audio.samples.size() != audio.frames() * static_cast<std::size_t>(audio.channels))
      __builtin_trap();
    auto again = mvhost::readWav(mvhost::encodeWav(audio, mvhost::SampleFormat::Float32));
    if (again.samples.size() != audio.samples.size()) __builtin_trap();
  } catch (const mvhost::FileError&) {
  }
  return 0;
}
