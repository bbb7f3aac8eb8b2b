// Windows bitmap (BMP) files: our own small reader for the forms skin
// images come in. Headers: the 12-byte core header and the 40-, 52-, 56-,
// 108- and 124-byte info headers. Pixels: 1, 4 and 8 bits through a colour
// table, 16 bits (5-5-5 or bit fields), 24 bits and 32 bits (plain or bit
// fields); RLE8 and RLE4 compressed palette images; rows bottom-up, or
// top-down for uncompressed images with a negative height.
//
// The result is an opaque 32-bit Bitmap (0x00RRGGBB, transparency 0): the
// file's alpha, if any, is ignored, as transparency of skin bitmaps comes
// from a mask file or a transparent pixel. Pixels an RLE stream skips stay
// black.
//
// The input is untrusted: every offset and count is checked against the
// bytes given, the size is bounded by the Bitmap limits before anything is
// allocated, and a refusal says why. No state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"

namespace gfx {

// Decodes the `size` bytes at `data`. On success `out` holds the image and
// the answer is true; on failure `out` is unchanged and `error` (when not
// null) says what was wrong.
bool ReadBmpFromMemory(const std::uint8_t* data, std::size_t size, Bitmap& out,
                       std::string* error = nullptr);

// Reads the file and decodes it as above; false when it cannot be read.
bool ReadBmpFile(const std::string& path, Bitmap& out, std::string* error = nullptr);

// Encodes an image as an uncompressed 24-bit bottom-up BMP (the colour
// bytes only; the transparency is dropped). Empty for an empty image.
std::vector<std::uint8_t> EncodeBmp24(const Bitmap& image);

}  // namespace gfx
