// Fuzzes the PNG decoder in both pixel forms. Any input must decode into an
// image whose every pixel can be read, or be refused; no crash, no
// overread, no allocation beyond the decoder's limits. Half the inputs get
// their chunk CRCs mended first, so mutations reach past the checksums.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/png_image.h"

namespace {

void MendChunkCrcs(std::vector<std::uint8_t>& png) {
  std::size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const std::uint32_t length = static_cast<std::uint32_t>(png[pos]) << 24 | png[pos + 1] << 16 |
                                 png[pos + 2] << 8 | png[pos + 3];
    if (length > png.size() - pos - 12) return;
    const std::size_t crc_at = pos + 8 + length;
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, png.data() + pos + 4, static_cast<uInt>(length + 4)));
    for (int i = 0; i < 4; ++i) png[crc_at + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    pos = crc_at + 4;
  }
}

void Decode(const std::uint8_t* data, std::size_t size) {
  for (bool coverage : {false, true}) {
    gfx::Bitmap image;
    if (!gfx::ReadPngFromMemory(data, size, image, coverage)) continue;
    std::uint32_t sum = 0;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        sum += coverage ? image.Coverage(x, y) : image.Pixel32(x, y);
    if (sum == 0x5EED5EED) __builtin_trap();  // keeps the reads
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Decode(data, size);
  if (size > 8 && (data[size - 1] & 1)) {
    std::vector<std::uint8_t> mended(data, data + size);
    MendChunkCrcs(mended);
    Decode(mended.data(), mended.size());
  }
  return 0;
}
