// The fuzz seeds of the PNG decoder and the skins block are made here, the
// PNGs by libpng's writer and the skins blocks by the docwriter. This test
// keeps the stored seeds in step: set MV_UPDATE_FUZZ_SEEDS=1 to rewrite them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "png_maker.h"
#include "tools/docwriter/skin_records.h"

using Seeds = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

namespace {

// Fills the samples with a fixed pattern, not random data, because Check compares the encoded
// files byte for byte and each run must give the same ones.
pngtest::PngSpec Spec(int colour_type, int bit_depth, int width, int height) {
  pngtest::PngSpec s;
  s.colour_type = colour_type;
  s.bit_depth = bit_depth;
  s.width = width;
  s.height = height;
  const int count = width * height * pngtest::Channels(colour_type);
  const int top = (1 << bit_depth) - 1;
  // One entry per channel sample, not packed, and the mask keeps each within the bit depth: at 4
  // bits the run is 0, 5, 10, 15, 4, at 1 bit it alternates 0 and 1.
  for (int i = 0; i < count; ++i) s.samples.push_back(static_cast<std::uint16_t>((i * 37) & top));
  return s;
}

Seeds PngSeeds() {
  Seeds seeds;
  seeds.emplace_back("grey1.png", pngtest::MakePng(Spec(PNG_COLOR_TYPE_GRAY, 1, 9, 3)));
  seeds.emplace_back("grey16.png", pngtest::MakePng(Spec(PNG_COLOR_TYPE_GRAY, 16, 2, 2)));
  seeds.emplace_back("grey_alpha.png", pngtest::MakePng(Spec(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 3, 2)));
  {
    pngtest::PngSpec s = Spec(PNG_COLOR_TYPE_PALETTE, 4, 5, 2);
    // Sixteen entries cover every index a 4-bit sample can hold.
    for (int i = 0; i < 16; ++i)
      s.palette.push_back({static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i), 7});
    // Shorter than the palette on purpose: PNG lets the alpha list stop early, and entries 3 to 15
    // then count as opaque.
    s.palette_alpha = {0, 64, 128};
    seeds.emplace_back("palette_trns.png", pngtest::MakePng(s));
  }
  {
    pngtest::PngSpec s = Spec(PNG_COLOR_TYPE_RGB, 8, 2, 2);
    s.has_trns_colour = true;
    seeds.emplace_back("rgb_trns.png", pngtest::MakePng(s));
  }
  seeds.emplace_back("rgba16.png", pngtest::MakePng(Spec(PNG_COLOR_TYPE_RGBA, 16, 2, 1)));
  {
    // 5 by 5 is the smallest size at which none of the seven interlace passes is empty; the second
    // starts at column 4 and the third at row 4.
    pngtest::PngSpec s = Spec(PNG_COLOR_TYPE_RGBA, 8, 5, 5);
    s.interlaced = true;
    seeds.emplace_back("rgba_interlaced.png", pngtest::MakePng(s));
  }
  return seeds;
}

// Skins blocks, each after its version selector byte (the fuzz target's
// table: 0 is version 58, 1 is 59, 3 is 94961, 10 is 95710).
Seeds SkinSeeds() {
  using namespace docwriter;
  SkinRecord skin{"default", {}, {}};
  SkinImageRecord knob =
      SkinImageRecord::FromPixels("knob", 2, 2, {0x00FF0000, 0xFF00FF00, 0x80000000, 0x00FFFFFF});
  // Has to come before the push_back, which stores a copy.
  knob.margins[0] = 1;
  skin.images.push_back(knob);
  skin.images.push_back(SkinImageRecord::FromCoverage("glyph", 2, 1, {0, 255}));
  skin.fonts.push_back({"normal", "Arial", 12, 0xFF, -1, 0x80});
  SkinRecord other{
      "Other", {SkinImageRecord::FromPixels("led", 1, 1, {0x00123456})}, {{"heading 1", "Serif"}}};

  Seeds seeds;
  // The selector and the version must name the same row of the table above; nothing here checks
  // that they agree.
  auto add = [&](const char* name, std::uint8_t selector, int version,
                 const std::vector<SkinRecord>& skins) {
    ArchiveWriter w(version);
    w.Byte(selector);
    SkinsBlock(w, skins);
    seeds.emplace_back(name, w.Take());
  };
  add("current.bin", 10, 95710, {skin, other});
  add("png_no_mode.bin", 3, 94961, {other});
  SkinRecord raw{"raw", {SkinImageRecord::FromPixels("raw", 2, 1, {1, 2})}, {{"normal", "Mono"}}};
  // The same record goes out as version 59 and as 58, so the two seeds differ only by selector and
  // by what the writer does per version.
  add("raw_pixels.bin", 1, 59, {raw});
  add("single.bin", 0, 58, {raw});
  return seeds;
}

void Check(const std::string& folder, const Seeds& seeds) {
  const std::string dir = std::string(MV_SOURCE_DIR) + "/tests/fuzz/corpus/" + folder + "/";
  // Only the variable's presence counts, so even an empty value or "0" rewrites the files.
  const bool update = std::getenv("MV_UPDATE_FUZZ_SEEDS") != nullptr;
  for (const auto& [name, bytes] : seeds) {
    // A missing file reads back as no bytes, so an empty seed would match it unnoticed.
    ASSERT_FALSE(bytes.empty()) << name;
    const std::string path = dir + name;
    if (update) {
      // The temporary stream is closed at the end of this statement, so the read below sees the
      // whole file, and a failed write shows up as a mismatch.
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> stored((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << path << " is out of date; run with MV_UPDATE_FUZZ_SEEDS=1";
  }
}

}  // namespace

TEST(SkinFuzzSeeds, MatchWhatTheWritersWrite) {
  Check("png", PngSeeds());
  Check("skins", SkinSeeds());
}
