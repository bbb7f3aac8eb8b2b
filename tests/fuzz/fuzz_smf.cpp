// libFuzzer target: the shared Standard MIDI File reader on arbitrary bytes,
// as the host and "MIDI Player" use it. It must either read the file or
// refuse it with io::ReadError; what it reads comes sorted and well formed.
#include <cstddef>
#include <cstdint>

#include "platform/io/byte_reader.h"
#include "platform/smf/smf_reader.h"
#include "tools/mvhost/smf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const smf::File file = smf::Read({data, size});
    std::uint64_t last = 0;
    for (const auto& e : file.events) {
      if (e.tick < last) __builtin_trap();  // events must come sorted
      if (e.IsTempo() == !e.bytes.empty()) __builtin_trap();
      if (!e.IsTempo() && !e.IsSysex() && (e.bytes[0] < 0x80 || e.bytes[0] >= 0xF0))
        __builtin_trap();
      last = e.tick;
    }
    const auto timed = mvhost::readMidiFile({data, size});
    double seconds = 0.0;
    for (const auto& e : timed.events) {
      if (e.bytes.empty() || e.seconds < seconds) __builtin_trap();
      seconds = e.seconds;
    }
  } catch (const io::ReadError&) {
  }
  return 0;
}
