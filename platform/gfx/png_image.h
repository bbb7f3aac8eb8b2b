// PNG images through libpng: decoding a PNG datastream into a Bitmap in the
// skin pixel forms (32-bit 0xTTRRGGBB with transparency on top, or an 8-bit
// coverage plane), and the encoder that defines how stored skin images are
// formed.
//
// Decoding asks libpng for 8-bit samples, unpacked, palette and low-bit grey
// expanded, transparency chunks turned into alpha, blue-green-red order and
// inverted alpha; the rows are then converted per colour type:
//   grey        32-bit grey x 0x010101, opaque     coverage: the grey byte
//   grey+alpha  32-bit as grey, alpha as TT        coverage: the grey byte
//   RGB         32-bit opaque colour               coverage: blue
//   RGBA        32-bit colour with TT              coverage: green
// The input is untrusted: reads never pass the given byte count, the image
// size is bounded (Bitmap limits, and no larger than the input could
// inflate to) before anything is allocated, and a damaged or truncated
// datastream is refused with the output left unchanged. libpng's messages
// are not printed.
//
// No state is kept between calls; any thread, one image per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"

namespace gfx {

// Decodes the `size` bytes at `data`. On success `out` holds the image
// (Coverage8 when coverage_only, else Argb32) and the answer is true; on
// failure `out` is left as it was.
bool ReadPngFromMemory(const std::uint8_t* data, std::size_t size, Bitmap& out, bool coverage_only);

// Reads the file (byte mode) and decodes it as above; false when the file
// cannot be read or does not decode.
bool ReadPngFile(const std::string& path, Bitmap& out, bool coverage_only);

// Colour types of decoded rows (the PNG header values).
enum PngColourType { kPngGrey = 0, kPngRgb = 2, kPngGreyAlpha = 4, kPngRgba = 6 };

// Converts `height` decoded rows of `width` pixels (8-bit samples in blue,
// green, red order, alpha inverted; rows `row_bytes` apart) into `out`,
// which must already have that size; its format chooses the form. False for
// a colour type other than the four above or a size mismatch.
bool ConvertPngRows(const std::uint8_t* rows, std::size_t row_bytes, int colour_type, Bitmap& out);

// Encodes an image as an 8-bit PNG: a coverage plane as grey, 32-bit pixels
// as RGBA with alpha = 255 - TT. Each piece of the datastream goes to
// `write`. False when the image is empty or libpng fails.
using PngWriteFn = std::function<void(const std::uint8_t* data, std::size_t size)>;
bool WritePngToStream(const Bitmap& image, const PngWriteFn& write);

// The encoded datastream in memory; empty on failure.
std::vector<std::uint8_t> EncodePng(const Bitmap& image);

// Creates or truncates the file and writes the encoded image; false on
// failure.
bool WritePngFile(const std::string& path, const Bitmap& image);

}  // namespace gfx
