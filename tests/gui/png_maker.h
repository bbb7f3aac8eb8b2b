// Builds PNG datastreams of any colour type and bit depth in test code,
// through libpng's writer, so tests and fuzz seeds need no image files.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace pngtest {

struct PngSpec {
  int width = 1;
  int height = 1;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  bool interlaced = false;
  // Samples in PNG channel order (grey / grey, alpha / R, G, B / R, G, B, A /
  // palette index), pixel after pixel, rows top to bottom; each at the bit
  // depth given.
  std::vector<std::uint16_t> samples;
  std::vector<png_color> palette;
  // Palette alphas (palette images) or the one transparent colour (grey:
  // trns_colour.gray; RGB: red, green, blue).
  std::vector<std::uint8_t> palette_alpha;
  bool has_trns_colour = false;
  png_color_16 trns_colour{};
};

inline int Channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGBA:
      return 4;
    default:
      return 1;  // palette
  }
}

namespace detail {
inline void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
inline void NoFlush(png_structp) {}

inline bool Write(png_structp png, png_infop info, const PngSpec& spec,
                  std::vector<png_bytep>& rows, std::vector<std::uint8_t>& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.palette_alpha.empty())
    png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()),
                 nullptr);
  if (spec.has_trns_colour)
    png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(&spec.trns_colour));
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}
}  // namespace detail

// The datastream, or empty when libpng refused the image description.
inline std::vector<std::uint8_t> MakePng(const PngSpec& spec) {
  const int channels = Channels(spec.colour_type);
  const std::size_t row_bits = static_cast<std::size_t>(spec.width) * channels * spec.bit_depth;
  const std::size_t row_bytes = (row_bits + 7) / 8;
  std::vector<std::uint8_t> pixels(row_bytes * spec.height, 0);
  std::size_t i = 0;
  for (int y = 0; y < spec.height; ++y) {
    std::uint8_t* row = pixels.data() + row_bytes * y;
    for (int s = 0; s < spec.width * channels; ++s, ++i) {
      const std::uint16_t v = i < spec.samples.size() ? spec.samples[i] : 0;
      if (spec.bit_depth == 16) {
        row[2 * s] = static_cast<std::uint8_t>(v >> 8);
        row[2 * s + 1] = static_cast<std::uint8_t>(v);
      } else if (spec.bit_depth == 8) {
        row[s] = static_cast<std::uint8_t>(v);
      } else {
        const std::size_t bit = static_cast<std::size_t>(s) * spec.bit_depth;
        const int shift = 8 - spec.bit_depth - static_cast<int>(bit % 8);
        row[bit / 8] |= static_cast<std::uint8_t>((v & ((1 << spec.bit_depth) - 1)) << shift);
      }
    }
  }
  std::vector<png_bytep> rows(spec.height);
  for (int y = 0; y < spec.height; ++y) rows[y] = pixels.data() + row_bytes * y;

  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = detail::Write(png, info, spec, rows, out);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

}  // namespace pngtest
