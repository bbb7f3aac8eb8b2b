// Fuzzes the program and bank file readers. The first byte picks program
// (bit 0 clear) or bank (set), and the opaque-chunk kind (bit 1 clear) or
// the parameter kind (set). A file is either refused with a message or
// yields a chunk inside the bytes given, or programs whose values all came
// from the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/ug_with_patches.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool program = (data[0] & 1) == 0;
  if ((data[0] & 2) != 0) {
    constexpr int kMaxPrograms = 128;
    std::vector<fx_parameter_program> programs;
    std::string message;
    if (ParseFxParameterFile(data + 1, size - 1, program, kSystemEffectId, kMaxPrograms, programs,
                             message)) {
      size_t values = 0;
      for (const fx_parameter_program& p : programs) values += p.values.size();
      if (programs.size() > kMaxPrograms || values * 4 > size) std::abort();
    } else if (message.empty()) {
      std::abort();
    }
    return 0;
  }
  fx_file_header header;
  const uint8_t* chunk = nullptr;
  size_t chunk_size = 0;
  std::string message;
  if (ParseFxChunkFile(data + 1, size - 1, program, header, chunk, chunk_size, message)) {
    if (chunk < data + 1 || chunk + chunk_size > data + size) std::abort();
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < chunk_size; ++i) sum = static_cast<uint8_t>(sum + chunk[i]);
  } else if (message.empty()) {
    std::abort();
  }
  return 0;
}
