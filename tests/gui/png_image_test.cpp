// PNG decoding into the skin pixel forms: every colour type and bit depth
// gives the right 32-bit pixels and coverage bytes; damaged datastreams are
// refused and leave the output alone; the encoder round-trips.
#include "platform/gfx/png_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "png_maker.h"

using gfx::Bitmap;
using gfx::PixelFormat;
using pngtest::MakePng;
using pngtest::PngSpec;

namespace {

// Builds small PNG datastreams from explicit samples and compares what the reader makes of them
// with values worked out by hand. Each colour case goes through MakePng once and is then decoded
// twice, as 32-bit pixels and as coverage bytes. The failure tests pass in a bitmap with a known
// pixel and check that a refused read leaves it as it was. The encoder is checked against the
// reader and also against libpng directly, so that a mistake shared by encoder and reader would
// still show.
struct ColourCase {
  const char* name;
  PngSpec spec;
  // TT is transparency, 255 minus the PNG alpha: alpha 255 gives 0x00, alpha 128 gives 0x7F and
  // alpha 64 gives 0xBF.
  std::vector<std::uint32_t> pixels;   // 0xTTRRGGBB
  // Grey images give their grey level. Colour images give blue when they carry no transparency, as
  // rgb {1, 2, 3} gives 3, but green when they have an alpha channel or transparency data, as rgba
  // {10, 20, 30, 255} gives 20. The transparency itself does not enter the value.
  std::vector<std::uint8_t> coverage;  // coverage mode
};

// Samples run pixel by pixel with their channels interleaved, or are palette indexes. The height
// stays as PngSpec sets it, and the cases that do not change it list one row of pixels.
PngSpec Spec(int colour_type, int bit_depth, int width, std::vector<std::uint16_t> samples) {
  PngSpec s;
  s.colour_type = colour_type;
  s.bit_depth = bit_depth;
  s.width = width;
  s.samples = std::move(samples);
  return s;
}

std::vector<ColourCase> ColourCases() {
  std::vector<ColourCase> cases;
  cases.push_back({"grey 8",
                   Spec(PNG_COLOR_TYPE_GRAY, 8, 3, {0, 128, 255}),
                   {0x000000, 0x808080, 0xFFFFFF},
                   {0, 128, 255}});
  cases.push_back(
      {"grey 1", Spec(PNG_COLOR_TYPE_GRAY, 1, 2, {0, 1}), {0x000000, 0xFFFFFF}, {0, 255}});
  // Low bit depths are stretched to the full byte range: the largest 4-bit value is 15, so 5
  // becomes 5 * 255 / 15 = 85, or 0x55.
  cases.push_back({"grey 4", Spec(PNG_COLOR_TYPE_GRAY, 4, 1, {5}), {0x555555}, {0x55}});
  // 16-bit samples come out as their high byte, 0x1234 as 0x12.
  cases.push_back({"grey 16",
                   Spec(PNG_COLOR_TYPE_GRAY, 16, 2, {0x1234, 0xFFFF}),
                   {0x121212, 0xFFFFFF},
                   {0x12, 0xFF}});
  {
    PngSpec s = Spec(PNG_COLOR_TYPE_GRAY, 8, 2, {128, 64});
    s.has_trns_colour = true;
    // A pixel equal to this grey is fully transparent and keeps its colour, so 128 gives
    // 0xFF808080 while 64 stays opaque.
    s.trns_colour.gray = 128;
    cases.push_back({"grey with transparent colour", s, {0xFF808080, 0x00404040}, {128, 64}});
  }
  cases.push_back({"grey alpha 8",
                   Spec(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 3, {200, 255, 10, 0, 100, 128}),
                   {0x00C8C8C8, 0xFF0A0A0A, 0x7F646464},
                   {200, 10, 100}});
  cases.push_back({"grey alpha 16",
                   Spec(PNG_COLOR_TYPE_GRAY_ALPHA, 16, 1, {0xC800, 0xFFFF}),
                   {0x00C8C8C8},
                   {200}});
  {
    PngSpec s = Spec(PNG_COLOR_TYPE_PALETTE, 8, 2, {0, 1});
    s.palette = {{255, 0, 0}, {0, 0, 255}};
    cases.push_back({"palette", s, {0x00FF0000, 0x000000FF}, {0, 255}});
  }
  {
    PngSpec s = Spec(PNG_COLOR_TYPE_PALETTE, 2, 3, {0, 1, 2});
    s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Shorter than the palette on purpose: PNG treats entries without an alpha value as opaque, so
    // index 2 gives 0x000000FF.
    s.palette_alpha = {0, 128};
    cases.push_back(
        {"palette 2 with transparency", s, {0xFFFF0000, 0x7F00FF00, 0x000000FF}, {0, 255, 0}});
  }
  cases.push_back({"rgb 8", Spec(PNG_COLOR_TYPE_RGB, 8, 1, {1, 2, 3}), {0x00010203}, {3}});
  cases.push_back(
      {"rgb 16", Spec(PNG_COLOR_TYPE_RGB, 16, 1, {0x1100, 0x2200, 0x3300}), {0x00112233}, {0x33}});
  {
    PngSpec s = Spec(PNG_COLOR_TYPE_RGB, 8, 2, {1, 2, 3, 4, 5, 6});
    s.has_trns_colour = true;
    s.trns_colour.red = 1;
    s.trns_colour.green = 2;
    s.trns_colour.blue = 3;
    cases.push_back({"rgb with transparent colour", s, {0xFF010203, 0x00040506}, {2, 5}});
  }
  cases.push_back(
      {"rgba 8",
       Spec(PNG_COLOR_TYPE_RGBA, 8, 3, {10, 20, 30, 255, 10, 20, 30, 0, 10, 20, 30, 64}),
       {0x000A141E, 0xFF0A141E, 0xBF0A141E},
       {20, 20, 20}});
  cases.push_back({"rgba 16",
                   Spec(PNG_COLOR_TYPE_RGBA, 16, 1, {0xFF00, 0x8000, 0x0100, 0xFFFF}),
                   {0x00FF8001},
                   {0x80}});
  {
    // 3 x 3, every pixel different, through all seven interlace passes.
    PngSpec s = Spec(PNG_COLOR_TYPE_RGBA, 8, 3, {});
    s.height = 3;
    s.interlaced = true;
    std::vector<std::uint32_t> px;
    std::vector<std::uint8_t> cov;
    for (int i = 0; i < 9; ++i) {
      // The largest value is 8 * 20 + 2 = 162, so the samples fit in a byte. Pixel 4 has v = 80
      // and expects 0x00505152 with coverage 81, its green. A pixel put in the wrong place by the
      // interlacing changes the comparison, since no two are alike.
      const auto v = static_cast<std::uint16_t>(i * 20);
      s.samples.insert(s.samples.end(), {v, static_cast<std::uint16_t>(v + 1),
                                         static_cast<std::uint16_t>(v + 2), 255});
      px.push_back(static_cast<std::uint32_t>(v) << 16 | (v + 1) << 8 | (v + 2));
      cov.push_back(static_cast<std::uint8_t>(v + 1));
    }
    cases.push_back({"rgba interlaced", s, px, cov});
  }
  return cases;
}

// A 1 x 1 bitmap with a recognisable pixel, handed to reads that must fail.
Bitmap Sentinel() {
  Bitmap b;
  b.Allocate(1, 1, PixelFormat::Argb32);
  b.Row32(0)[0] = 0x12345678;
  return b;
}

// The size is asserted before the pixel is read, so a replaced or emptied bitmap fails there. An
// ASSERT here leaves this helper but not the calling test.
void ExpectSentinel(const Bitmap& b) {
  ASSERT_EQ(b.Width(), 1);
  ASSERT_EQ(b.Height(), 1);
  EXPECT_EQ(b.Pixel32(0, 0), 0x12345678u);
}

// Rewrites the IHDR size of a datastream and its CRC.
void SetHeaderSize(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height) {
  // PNG stores integers with the high byte first: 20000 is 0x4E20 and is written as 00 00 4E 20.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  // The CRC covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is stored
  // at 29. It must come after both sizes are written; with a stale CRC the datastream would be
  // refused for that and the size would go untested.
  put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
}

}  // namespace

TEST(PngDecode, EveryColourTypeGivesTheSkinPixelForms) {
  for (const auto& c : ColourCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> png = MakePng(c.spec);
    ASSERT_FALSE(png.empty());
    Bitmap argb;
    // The last argument picks the form: false for 32-bit pixels, true for coverage bytes.
    ASSERT_TRUE(gfx::ReadPngFromMemory(png.data(), png.size(), argb, false));
    ASSERT_EQ(argb.Format(), PixelFormat::Argb32);
    ASSERT_EQ(argb.Width(), c.spec.width);
    ASSERT_EQ(argb.Height(), c.spec.height);
    std::vector<std::uint32_t> px;
    for (int y = 0; y < argb.Height(); ++y)
      for (int x = 0; x < argb.Width(); ++x) px.push_back(argb.Pixel32(x, y));
    EXPECT_EQ(px, c.pixels);

    Bitmap coverage;
    ASSERT_TRUE(gfx::ReadPngFromMemory(png.data(), png.size(), coverage, true));
    ASSERT_EQ(coverage.Format(), PixelFormat::Coverage8);
    std::vector<std::uint8_t> cov;
    for (int y = 0; y < coverage.Height(); ++y)
      for (int x = 0; x < coverage.Width(); ++x) cov.push_back(coverage.Coverage(x, y));
    EXPECT_EQ(cov, c.coverage);
  }
}

TEST(PngDecode, DamagedDatastreamsAreRefusedAndLeaveTheOutputAlone) {
  PngSpec spec = Spec(PNG_COLOR_TYPE_RGBA, 8, 4, {});
  spec.height = 4;
  for (int i = 0; i < 64; ++i) spec.samples.push_back(static_cast<std::uint16_t>(i * 4));
  const std::vector<std::uint8_t> png = MakePng(spec);

  // Every proper prefix, the end chunk's included, is cut short.
  for (std::size_t n = 0; n < png.size(); ++n) {
    Bitmap out = Sentinel();
    EXPECT_FALSE(gfx::ReadPngFromMemory(png.data(), n, out, false)) << n << " bytes";
    ExpectSentinel(out);
  }

  // Each case starts from a fresh copy of the good datastream, so the kinds of damage do not add
  // up.
  std::vector<std::vector<std::uint8_t>> damaged;
  damaged.push_back(png);
  damaged.back()[17] ^= 0x01;  // header CRC no longer matches
  damaged.push_back(png);
  damaged.back()[0] = 'X';  // signature
  damaged.push_back(png);
  // The signature and header chunk take 33 bytes and the next chunk's length and type 8 more, so
  // its data starts at 41. The last 16 bytes are that data's CRC and the end chunk, which stay as
  // they were.
  for (std::size_t i = 41; i < damaged.back().size() - 16; ++i)
    damaged.back()[i] ^= 0x5A;  // compressed data
  damaged.push_back(png);
  // The header itself is valid here. As 32-bit pixels this size would need 1 GiB, while the data
  // holds 4 rows of 4 pixels.
  SetHeaderSize(damaged.back(), 16384, 16384);  // far more rows than the data holds
  damaged.push_back(png);
  SetHeaderSize(damaged.back(), 20000, 1);  // wider than any skin image may be
  damaged.push_back(png);
  // PNG does not allow a zero width, even with a correct CRC.
  SetHeaderSize(damaged.back(), 0, 4);
  damaged.push_back(std::vector<std::uint8_t>(100, 0));
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    Bitmap out = Sentinel();
    EXPECT_FALSE(gfx::ReadPngFromMemory(damaged[i].data(), damaged[i].size(), out, false))
        << "case " << i;
    ExpectSentinel(out);
  }
  Bitmap out = Sentinel();
  EXPECT_FALSE(gfx::ReadPngFromMemory(nullptr, 0, out, true));
  ExpectSentinel(out);
}

TEST(PngEncode, RoundTripsBothFormsAndStoresAlphaAsOpacity) {
  Bitmap coverage;
  ASSERT_TRUE(coverage.Allocate(2, 1, PixelFormat::Coverage8));
  coverage.Row8(0)[0] = 10;
  coverage.Row8(0)[1] = 250;
  std::vector<std::uint8_t> png = gfx::EncodePng(coverage);
  Bitmap back;
  ASSERT_TRUE(gfx::ReadPngFromMemory(png.data(), png.size(), back, true));
  EXPECT_EQ(back.Coverage(0, 0), 10);
  EXPECT_EQ(back.Coverage(1, 0), 250);

  Bitmap argb;
  ASSERT_TRUE(argb.Allocate(2, 1, PixelFormat::Argb32));
  argb.Row32(0)[0] = 0x00FF0000;  // opaque red
  // The colour under a fully transparent pixel has to survive the round trip, so it must not be
  // multiplied by its opacity.
  argb.Row32(0)[1] = 0xFF0000FF;  // fully transparent blue
  png = gfx::EncodePng(argb);
  // The bitmap still holds the coverage image from above, so this read must replace its format as
  // well as its pixels.
  ASSERT_TRUE(gfx::ReadPngFromMemory(png.data(), png.size(), back, false));
  EXPECT_EQ(back.Pixel32(0, 0), 0x00FF0000u);
  EXPECT_EQ(back.Pixel32(1, 0), 0xFF0000FFu);

  // Read by libpng itself as plain RGBA: red, green, blue, 255 - TT.
  png_image image{};
  // libpng's simplified reader needs a zeroed struct with the version set before the first call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Set after the header is read, because that call fills in the file's own format. The buffer
  // size below depends on it: 2 pixels of 4 bytes make 8.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
  EXPECT_EQ(rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 0}));

  // A bitmap without pixels gives an empty result instead of a datastream.
  EXPECT_TRUE(gfx::EncodePng(Bitmap{}).empty());
}

TEST(PngFile, ReadsAndWritesFiles) {
  Bitmap argb;
  ASSERT_TRUE(argb.Allocate(3, 2, PixelFormat::Argb32));
  // Multiples of 0x01020304 up to 5 give 0x050A0F14, so no byte carries into the next and all six
  // pixels differ. Pixel 5 lies in row 1, column 2, which would reveal swapped rows and columns.
  for (int i = 0; i < 6; ++i)
    argb.Row32(i / 3)[i % 3] = 0x01020304u * static_cast<std::uint32_t>(i);
  const std::string path = std::string(MV_BINARY_DIR) + "/png_file_test.png";
  ASSERT_TRUE(gfx::WritePngFile(path, argb));
  Bitmap back;
  ASSERT_TRUE(gfx::ReadPngFile(path, back, false));
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(back.Pixel32(i % 3, i / 3), 0x01020304u * static_cast<std::uint32_t>(i));
  std::remove(path.c_str());
  // The file has just been removed, so the same path now tests a read of a missing file.
  Bitmap out = Sentinel();
  EXPECT_FALSE(gfx::ReadPngFile(path, out, false));
  ExpectSentinel(out);
}
