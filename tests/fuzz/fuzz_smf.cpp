// libFuzzer target: the Standard MIDI File reader on arbitrary bytes. It
// must either read the file or refuse it with FileError.
#include <cstddef>
#include <cstdint>

#include "tools/mvhost/errors.h"
#include "tools/mvhost/smf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto file = mvhost::readMidiFile({data, size});
    double last = 0.0;
    for (const auto& e : file.events) {
      if (e.bytes.empty() || e.seconds < last) __builtin_trap();  // events must come sorted
      last = e.seconds;
    }
  } catch (const mvhost::FileError&) {
  }
  return 0;
}
