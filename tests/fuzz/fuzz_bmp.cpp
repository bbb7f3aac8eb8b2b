// Fuzzes the BMP reader: any input decodes into an image whose every pixel
// can be read, or is refused with a reason; no crash, no overread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/bmp_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gfx::Bitmap image;
  std::string error;
  if (!gfx::ReadBmpFromMemory(data, size, image, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::uint32_t sum = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) sum += image.Pixel32(x, y);
  if (sum == 0x5EED5EED) __builtin_trap();  // keeps the reads
  return 0;
}
