// Skin folders on disk: side-car geometry, BMP files with masks or a
// transparent pixel, PNG files, the image look-up (held image, skin folder,
// "default" folder, one message for a missing image), the BMP reader's
// forms and refusals, and "global.txt" font files with the font cache and
// the font selector.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/framework/skins/font_cache.h"
#include "gui/framework/skins/skin_font_select.h"
#include "gui/framework/skins/skin_registry.h"
#include "platform/gfx/bmp_image.h"
#include "platform/gfx/png_image.h"
#include "support/message_capture.h"

namespace fs = std::filesystem;

namespace {

// Each fixture test gets a private temporary folder and a registry pointed at it. A test first
// writes BMP, PNG, side-car or font files there, then loads them through an image, a SkinInfo or
// the registry, and compares the pixels, geometry, fonts and messages that result. The order
// matters, since a load sees only what is on disk at that moment. The BMP reader tests need no
// folder: they assemble files byte by byte in memory and pass them straight to the decoder.
class SkinFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep the folders of tests running in parallel
    // apart.
    root_ = fs::temp_directory_path() /
            ("mv_skins_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left files under the same name; an old image there
    // could satisfy a look-up that is meant to miss.
    fs::remove_all(root_);
    // Output streams do not create folders, so these must exist before WriteText or WriteBytes is
    // given a path inside them.
    fs::create_directories(root_ / "default");
    fs::create_directories(root_ / "Chrome");
    registry_.SetRootFolder(CString(root_.string() + "/"));
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& rel) const { return (root_ / rel).string(); }
  // Binary mode keeps "\r\n" and "\n" exactly as the test spells them. The stream is a temporary,
  // so the file is flushed and closed before the next statement loads it.
  void WriteText(const std::string& rel, const std::string& text) const {
    std::ofstream(Path(rel), std::ios::binary) << text;
  }
  void WriteBytes(const std::string& rel, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(Path(rel), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // The unique_ptr hands the skin to the registry, so the reference is good only while registry_
  // keeps it.
  SkinInfo& Skin(const char* name) {
    return *registry_.AddSkin(std::make_unique<SkinInfo>(&registry_, CString(name), 0));
  }

  fs::path root_;
  SkinRegistry registry_;
};

// The pixel is stored unchanged, top byte included. That byte is transparency, not opacity, so
// 0x123456 gives an opaque colour and 0xFF on top would be fully transparent.
gfx::Bitmap Solid(int w, int h, std::uint32_t pixel) {
  gfx::Bitmap b;
  b.Allocate(w, h, gfx::PixelFormat::Argb32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Row32(y)[x] = pixel;
  return b;
}

// A 4 x 3 image of distinct colours, each with a transparency.
gfx::Bitmap Pattern() {
  gfx::Bitmap b;
  b.Allocate(4, 3, gfx::PixelFormat::Argb32);
  // Red follows x and green follows y, so swapped or flipped coordinates show up as wrong colours.
  // At (3, 2) the transparency is 180 + 40 = 220, red 150, green 180 and blue 150, giving
  // 0xDC96B496; no channel exceeds a byte.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      b.Row32(y)[x] = static_cast<std::uint32_t>((x * 60 + y * 20) << 24 | (x * 50) << 16 |
                                                 (y * 90) << 8 | (x + y) * 30);
  return b;
}

TEST_F(SkinFolder, SideCarSetsTheGeometry) {
  CAnimBitmap image(CString("knob"), 0);
  // One text mixes the accepted forms (a ';' comment, numbers parted by a comma, a CRLF line end)
  // with four closing lines that must not disturb earlier values: the type stays knob, the frame
  // 40 x 40 and the response rotary.
  const auto side = image.ApplySideCarText(
      "type knob ; comment\n"
      "frame_size 40, 40\r\n"
      "padding 1 2 3 4\n"
      "handle_rect 5 6 7 8\n"
      "handle_range 2 30\n"
      "mouse_response rotary\n"
      "segment_count 9\n"
      "transparent_pixel 3 1\n"
      ",type slider\n"
      "type Knob\n"
      "frame_size 12\n"
      "orientation x");
  EXPECT_TRUE(side.frame_size_given);
  EXPECT_EQ(side.transparent, CPoint(3, 1));
  EXPECT_EQ(image.Type(), skin_image::kKnob);
  EXPECT_EQ(image.FrameSize(), CSize(40, 40));
  // The padding numbers come in the order top, bottom, left, right.
  EXPECT_EQ(image.GetMargins().top, 1);
  EXPECT_EQ(image.GetMargins().bottom, 2);
  EXPECT_EQ(image.GetMargins().left, 3);
  EXPECT_EQ(image.GetMargins().right, 4);
  // A cell is the frame plus its margins: 40 + 3 + 4 = 47 wide and 40 + 1 + 2 = 43 high.
  EXPECT_EQ(image.GetCellSize(), CSize(47, 43));
  EXPECT_EQ(image.HandleRect(), CRect(5, 6, 7, 8));
  EXPECT_EQ(image.GetHandleRange(), CPoint(2, 30));
  EXPECT_EQ(image.MouseResponse(), skin_image::kMouseRotary);
  EXPECT_EQ(image.SegmentCount(), 9);

  // Three keywords, orientation, tiled and mouse_response, all end up in the one mouse response
  // value.
  struct {
    const char* line;
    int response;
  } words[] = {{"orientation horizontal", 1},
               {"tiled false", 1},
               {"tiled true", 0},
               {"mouse_response click", 2},
               {"mouse_response step", 4}};
  for (const auto& w : words) {
    // A fresh image for each line keeps the previous response from showing through.
    CAnimBitmap b(CString("x"), 0);
    b.ApplySideCarText(w.line);
    EXPECT_EQ(b.MouseResponse(), w.response) << w.line;
  }
  // Hostile numbers saturate; short lines change nothing.
  CAnimBitmap hostile(CString("x"), 0);
  // Both sizes lie outside 32 bits and clamp to the nearest limit. handle_range with one number of
  // two leaves the initial (0, 50), and padding with two of four sets no margin at all.
  hostile.ApplySideCarText(
      "frame_size 99999999999999 -99999999999999\nhandle_range 5\npadding 1 2");
  EXPECT_EQ(hostile.FrameSize(), CSize(INT_MAX, INT_MIN));
  EXPECT_EQ(hostile.GetHandleRange(), CPoint(0, 50));
  EXPECT_EQ(hostile.GetMargins().top, 0);
}

TEST_F(SkinFolder, FrameCountFollowsTheSideCar) {
  // The strip is 400 high, so 40-high frames give 400 / 40 = 10 frames and a last index of 9. A
  // height of zero must not be divided by, an empty side-car makes the whole image one frame, and
  // a frame taller than the image keeps its stated size with last index 0.
  WriteBytes("default/strip.bmp", gfx::EncodeBmp24(Solid(40, 400, 0x123456)));
  struct {
    const char* side_car;
    int last_frame;
    CSize frame;
  } cases[] = {{"frame_size 40 40", 9, {40, 40}},
               {"frame_size 40 0", 0, {40, 0}},
               {"", 0, {40, 400}},
               {"frame_size 40 1000", 0, {40, 1000}}};
  for (const auto& c : cases) {
    // The loader is given just the BMP path and finds this text beside it under the same base
    // name, so it has to be rewritten before each load.
    WriteText("default/strip.txt", c.side_car);
    CAnimBitmap image(CString("strip"), 0);
    // The load calls return false on success, hence ASSERT_FALSE here and in the tests below.
    ASSERT_FALSE(image.LoadSkinBitmap(Path("default/strip.bmp")));
    EXPECT_EQ(image.LastFrameIndex(), c.last_frame) << c.side_car;
    EXPECT_EQ(image.FrameSize(), c.frame) << c.side_car;
  }
}

TEST_F(SkinFolder, BmpWithMaskGivesThePngPixels) {
  const gfx::Bitmap pattern = Pattern();
  ASSERT_TRUE(gfx::WritePngFile(Path("default/p.png"), pattern));
  gfx::Bitmap mask;
  mask.Allocate(4, 3, gfx::PixelFormat::Argb32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // A 24-bit BMP has no fourth channel, so the transparency travels in a second, grey image.
      // At (3, 2) the value 0xDC becomes the mask pixel 0xDCDCDC.
      const std::uint32_t t = pattern.Row32(y)[x] >> 24;
      mask.Row32(y)[x] = t << 16 | t << 8 | t;
    }
  WriteBytes("default/b.bmp", gfx::EncodeBmp24(pattern));
  // The load below names b.bmp alone; the mask is picked up through its "_mask" suffix.
  WriteBytes("default/b_mask.bmp", gfx::EncodeBmp24(mask));
  CSkinBitmap from_png(CString("p"), 0);
  CSkinBitmap from_bmp(CString("b"), 0);
  ASSERT_FALSE(from_png.LoadImageFile(Path("default/p.png")));
  ASSERT_FALSE(from_bmp.LoadImageFile(Path("default/b.bmp")));
  ASSERT_TRUE(from_bmp.HasPixels());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(from_bmp.GetPixel32(x, y), pattern.Row32(y)[x]) << x << "," << y;
      EXPECT_EQ(from_png.GetPixel32(x, y), pattern.Row32(y)[x]) << x << "," << y;
    }
}

TEST_F(SkinFolder, TransparentPixelAndCoverageMode) {
  // Two blue pixels, at (0, 0) and (2, 1), share the colour that will be keyed out; the green ones
  // must stay opaque and the mixed one serves the coverage check.
  gfx::Bitmap b = Solid(3, 2, 0x00FF00);
  b.Row32(0)[0] = 0x0000FF;
  b.Row32(1)[2] = 0x0000FF;
  b.Row32(1)[1] = 0x306090;
  WriteBytes("default/t.bmp", gfx::EncodeBmp24(b));
  CSkinBitmap keyed(CString("t"), 0);
  // The trailing 0, 0 pick the pixel whose colour becomes transparent. Every pixel of that colour
  // turns into 0xFF000000, losing its blue as well, not just the one picked.
  ASSERT_FALSE(keyed.LoadImageFile(Path("default/t.bmp"), 0, 0));
  EXPECT_EQ(keyed.GetPixel32(0, 0), 0xFF000000u);
  EXPECT_EQ(keyed.GetPixel32(2, 1), 0xFF000000u);
  EXPECT_EQ(keyed.GetPixel32(1, 0), 0x0000FF00u);
  CSkinBitmap plane(CString("t"), CSkinBitmap::kCoverageMode);
  ASSERT_FALSE(plane.LoadImageFile(Path("default/t.bmp"), 0, 0));
  // Coverage is the mean of the three channels: (48 + 96 + 144) / 3 = 96. The key pixel gets 255 /
  // 3 = 85, so keying does not clear it in this mode.
  EXPECT_EQ(plane.GetCoverage(1, 1), (0x30 + 0x60 + 0x90) / 3);
  EXPECT_EQ(plane.GetCoverage(0, 0), 0xFF / 3);
}

TEST_F(SkinFolder, LookupOrderAndOneMessageForAMissingImage) {
  // Each file has its own blue value, so the pixel read back tells which file answered the
  // look-up.
  ASSERT_TRUE(gfx::WritePngFile(Path("Chrome/knob.png"), Solid(2, 2, 0x000011)));
  ASSERT_TRUE(gfx::WritePngFile(Path("default/knob.png"), Solid(2, 2, 0x000022)));
  ASSERT_TRUE(gfx::WritePngFile(Path("default/led.png"), Solid(2, 2, 0x000033)));
  WriteBytes("default/button.bmp", gfx::EncodeBmp24(Solid(2, 2, 0x000044)));
  SkinInfo& chrome = Skin("Chrome");
  MessageCapture messages;

  // Asked with .bmp, only a .png there: the PNG.
  CAnimBitmap* knob = chrome.GetBitmap("knob.bmp", 0);
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->GetPixel32(0, 0), 0x11u);
  CAnimBitmap* led = chrome.GetBitmap("led", 0);  // from the default folder
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->GetPixel32(0, 0), 0x33u);
  CAnimBitmap* button = chrome.GetBitmap("button", 0);  // .png missing, then .bmp
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetPixel32(1, 1), 0x44u);
  // Held now: same object in any mode, one more reference each time.
  EXPECT_EQ(chrome.GetBitmap("knob", CSkinBitmap::kCoverageMode), knob);
  // One reference belongs to the skin and one to each of the two GetBitmap calls for the knob. The
  // Release below returns the second call's, and the loop at the end returns the first.
  EXPECT_EQ(knob->RefCount(), 3);
  EXPECT_FALSE(knob->IsCoverage());
  knob->Release();

  // With and without the extension this is the same missing image, so the second request fails
  // silently. The single message names the .bmp path in the default folder, although the search
  // was made for Chrome.
  EXPECT_EQ(chrome.GetBitmap("nothing.bmp", 0), nullptr);
  EXPECT_EQ(chrome.GetBitmap("nothing", 0), nullptr);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0],
            "Error Loading Image.  Check this file exists: " + Path("default/nothing.bmp"));
  for (CAnimBitmap* b : {knob, led, button}) b->Release();
}

TEST_F(SkinFolder, DamagedImageFilesAreReportedAndMissing) {
  // Both files open with a plausible signature, so the failure comes from the decoder and not from
  // a missing file. Their base names differ, which keeps the PNG request from falling through to
  // the BMP.
  WriteText("default/broken_b.bmp", "BM not really");
  WriteText("default/broken.png", "\x89PNG nope");
  SkinInfo& skin = Skin("default");
  MessageCapture messages;
  EXPECT_EQ(skin.GetBitmap("broken.png", 0), nullptr);  // no message for a PNG
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(skin.GetBitmap("broken_b.bmp", 0), nullptr);
  // One damaged BMP produces two messages, the first of which names the file.
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_NE(messages.messages[0].find("broken_b.bmp"), std::string::npos);
}

// The BMP forms skin images come in decode to the same pixels.
TEST(BmpReader, PaletteRleAndBitFieldForms) {
  // 2 x 2, 8-bit palette, RLE8: row 0 (bottom) = index 1, 1; row 1 = 2, 0.
  std::vector<std::uint8_t> rle = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  // BMP fields are little-endian, so the lowest byte goes first.
  auto u32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  };
  auto u16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
  };
  // Offset of the pixel data: 14 bytes of file header, 40 of info header and three palette entries
  // of 4 bytes, 66 in all. The file size field before it stays zero, and the reader has to accept
  // that.
  u32(rle, 14 + 40 + 3 * 4);
  u32(rle, 40);
  u32(rle, 2);
  u32(rle, 2);
  u16(rle, 1);
  u16(rle, 8);
  u32(rle, 1);  // RLE8
  for (int i = 0; i < 3; ++i) u32(rle, 0);
  u32(rle, 3);  // colours used
  u32(rle, 0);
  u32(rle, 0x000000);
  u32(rle, 0xFF0000);
  u32(rle, 0x00FF00);
  // Pairs of count and index: two pixels of index 1, end of line (0, 0), one pixel of index 2, one
  // of index 0, end of line, end of bitmap (0, 1).
  for (std::uint8_t b : {2, 1, 0, 0, 1, 2, 1, 0, 0, 0, 0, 1}) rle.push_back(b);
  gfx::Bitmap out;
  std::string error;
  ASSERT_TRUE(gfx::ReadBmpFromMemory(rle.data(), rle.size(), out, &error)) << error;
  // The first line in the file is the bottom one, so the two red pixels appear at y = 1.
  EXPECT_EQ(out.Pixel32(0, 1), 0xFF0000u);
  EXPECT_EQ(out.Pixel32(1, 1), 0xFF0000u);
  EXPECT_EQ(out.Pixel32(0, 0), 0x00FF00u);
  EXPECT_EQ(out.Pixel32(1, 0), 0u);

  // Every cut of a valid file is refused or decodes; never read past it.
  const std::vector<std::uint8_t> full = gfx::EncodeBmp24(Pattern());
  // The full length is left out, so each cut here must be refused. Every cut has its own buffer of
  // exactly n bytes, which lets a memory checker notice a read beyond it.
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    gfx::Bitmap b;
    EXPECT_FALSE(gfx::ReadBmpFromMemory(cut.data(), cut.size(), b)) << n;
  }
  // A size no bitmap may have.
  std::vector<std::uint8_t> huge = full;
  // Bytes 18 to 21 hold the width; lowest byte first, these make 0x7FFFFFFF.
  huge[18] = 0xFF;
  huge[19] = 0xFF;
  huge[20] = 0xFF;
  huge[21] = 0x7F;
  EXPECT_FALSE(gfx::ReadBmpFromMemory(huge.data(), huge.size(), out, &error));
  EXPECT_EQ(error, "image size out of range");
}

// RLE images: a few bytes cannot stand for a huge image (a decompression
// bomb is refused before anything is allocated), while an image whose runs
// cover it decodes whatever its size.
TEST(BmpReader, RleImagesAreBoundByTheirData) {
  // Builds a one-colour RLE8 file around the given codes. Headers and palette take 14 + 40 + 4 =
  // 58 bytes, so a file with two code bytes is 60 long.
  auto rle8 = [](std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint8_t>& codes) {
    std::vector<std::uint8_t> v = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    auto u32 = [&](std::uint32_t x) {
      for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    u32(14 + 40 + 4);
    u32(40);
    u32(width);
    u32(height);
    // One 32-bit write covers two 16-bit fields: 1 | 8 << 16 comes out as the bytes 01 00 08 00.
    u32(1 | 8 << 16);  // planes, bits
    u32(1);            // RLE8
    for (int i = 0; i < 3; ++i) u32(0);
    u32(1);  // one colour
    u32(0);
    u32(0xFFFFFF);
    v.insert(v.end(), codes.begin(), codes.end());
    return v;
  };
  // Those 60 bytes claim 67,108,864 pixels. The error text checked below shows that the refusal
  // comes from the data rule, not from the general size limit.
  const std::vector<std::uint8_t> bomb = rle8(8192, 8192, {0, 1});  // end of bitmap only
  EXPECT_EQ(bomb.size(), 60u);
  gfx::Bitmap out;
  std::string error;
  EXPECT_FALSE(gfx::ReadBmpFromMemory(bomb.data(), bomb.size(), out, &error));
  EXPECT_EQ(error, "RLE image larger than its data could describe");
  // The temporary vector lives until the call returns, so its data pointer is valid. The same 1000
  // x 1000 size is accepted further down, which proves that the missing runs are what is refused
  // here.
  EXPECT_FALSE(gfx::ReadBmpFromMemory(rle8(1000, 1000, {0, 1}).data(), 60, out));

  // 1000 x 1000 drawn with runs of 250 pixels per line.
  std::vector<std::uint8_t> codes;
  for (int line = 0; line < 1000; ++line) {
    // A run count is a single byte, so a line of 1000 pixels needs at least four runs; 4 x 250
    // fills it exactly.
    for (int run = 0; run < 4; ++run) codes.insert(codes.end(), {250, 0});
    codes.insert(codes.end(), {0, 0});
  }
  codes.insert(codes.end(), {0, 1});
  const std::vector<std::uint8_t> covered = rle8(1000, 1000, codes);
  ASSERT_TRUE(gfx::ReadBmpFromMemory(covered.data(), covered.size(), out, &error)) << error;
  EXPECT_EQ(out.Width(), 1000);
  EXPECT_EQ(out.Pixel32(999, 999), 0xFFFFFFu);
}

TEST_F(SkinFolder, GlobalTxtDeclaresFonts) {
  // Passing the family list in makes the choice of face independent of the fonts installed. The
  // unknown face is skipped and "arial" matches without regard to case, taking the list's
  // spelling.
  const std::vector<std::string> families = {"DejaVu Sans", "Arial", "Courier New"};
  SkinInfo skin(&registry_, CString("x"), 0);
  skin.ReadFontFile(
      "font-size 99\n"  // before any category: no effect
      "FONT_CATEGORY \"Heading 1\"\n"
      "font-family 'No Such Face', arial\n"
      "font-size 14 ; comment\n"
      "font-color #0000FF\n"
      "background-color 255\n"
      "text-align Center\n"
      "font-weight 600\n"
      "font-style italic\n"
      "text-decoration underline\n"
      "FONT_CATEGORY normal\n"
      "font-weight 300\n"
      "font-size\n"
      "FONT_CATEGORY normal\n"
      "font-weight 400\n"
      "text-align right",
      families);
  // "normal" is declared twice but counts once.
  ASSERT_EQ(skin.FontCount(), 3);
  // Category names are stored in lower case while the look-up is exact, so the spelling used in
  // the file itself misses.
  EXPECT_EQ(skin.GetFontInfo("Heading 1"), &SkinFontInfo::Fallback());
  const SkinFontInfo* h1 = skin.GetFontInfo("heading 1");
  EXPECT_EQ(h1->face.str(), "Arial");
  EXPECT_EQ(h1->size, 14);
  EXPECT_EQ(h1->colour, 0x0000FF);
  EXPECT_EQ(h1->background, 255);
  EXPECT_EQ(h1->flags,
            skin_font::kCentred | skin_font::kBold | skin_font::kItalic | skin_font::kUnderline);
  const SkinFontInfo* normal = skin.GetFontInfo("normal");
  // The first declaration of "normal" stands: weight 300 gives the light flag, and the later
  // weight and right alignment are ignored. The bare font-size line leaves the default of 12.
  EXPECT_EQ(normal->face.str(), "Arial");
  EXPECT_EQ(normal->size, 12);
  EXPECT_EQ(normal->flags, skin_font::kLight);
  // Indexes follow the fixed category order, not the order in the file, where heading 1 comes
  // first. An index out of range gives "normal".
  EXPECT_EQ(skin.GetFontInfoByIndex(0), normal);
  EXPECT_EQ(skin.GetFontInfoByIndex(1), h1);
  EXPECT_EQ(skin.GetFontInfoByIndex(99), normal);
}

TEST_F(SkinFolder, GlobalTxtComesFromTheSkinFolderElseDefault) {
  // The category name in each file reveals which file a skin has read.
  WriteText("default/global.txt", "FONT_CATEGORY from_default\n");
  WriteText("Chrome/global.txt", "FONT_CATEGORY from_chrome\n");
  SkinInfo chrome(&registry_, CString("Chrome"), 0);
  SkinInfo other(&registry_, CString("Other"), 0);
  SkinInfo unnamed(&registry_, CString(), 0);
  EXPECT_NE(chrome.GetFontInfo("from_chrome"), &SkinFontInfo::Fallback());
  // The files are not merged: a skin with its own global.txt sees nothing of the default one.
  EXPECT_EQ(chrome.GetFontInfo("from_default"), &SkinFontInfo::Fallback());
  EXPECT_NE(other.GetFontInfo("from_default"), &SkinFontInfo::Fallback());
  EXPECT_NE(unnamed.GetFontInfo("from_default"), &SkinFontInfo::Fallback());
}

TEST_F(SkinFolder, FontCacheKeepsElevenNewestFirst) {
  std::vector<std::unique_ptr<SkinFontInfo>> fonts;
  // Twelve sizes, 8 to 19, make twelve different fonts, one more than the cache holds.
  for (int i = 0; i < 12; ++i)
    fonts.push_back(std::make_unique<SkinFontInfo>(CString("c"), CString("DejaVu Sans"), 8 + i));
  FontCache* first = registry_.GetFontCache(*fonts[0]);
  for (int i = 1; i < 11; ++i) registry_.GetFontCache(*fonts[i]);
  EXPECT_EQ(registry_.GetFontCache(*fonts[0]), first);  // found, not moved
  EXPECT_EQ(registry_.FontCacheCount(), 11);
  // The twelfth font pushes out fonts[0] even though it was asked for a moment ago, because a hit
  // does not renew an entry's place; the oldest insertion goes first.
  registry_.GetFontCache(*fonts[11]);
  EXPECT_EQ(registry_.FontCacheCount(), 11);
  EXPECT_FALSE(registry_.HoldsFontCache(*fonts[0]));
  EXPECT_TRUE(registry_.HoldsFontCache(*fonts[1]));
  // Generic faces, flags, and a measured character size.
  const SkinFontInfo mono(CString("c"), CString("monospace"), 20, 0, -1,
                          skin_font::kBold | skin_font::kLight | skin_font::kItalic);
  const FontCache* cache = registry_.GetFontCache(mono);
  EXPECT_EQ(cache->Font().face, "Courier New");
  EXPECT_EQ(cache->Font().family, font_desc::kFamilyModern);
  // With both bold and light set, light decides the weight.
  EXPECT_EQ(cache->Font().weight, font_desc::kWeightLight);
  EXPECT_TRUE(cache->Font().italic);
  EXPECT_GT(cache->AverageWidth(), 5);
  EXPECT_GT(cache->AverageHeight(), 15);
}

// A bold and a regular font of one face and size are two fonts: whichever
// is asked for first, the other keeps its own weight.
TEST_F(SkinFolder, FontCacheKeepsBoldAndRegularApart) {
  // The three infos share face and size, so only the flags can tell their cache entries apart.
  const SkinFontInfo bold(CString("b"), CString("DejaVu Sans"), 11, 0, -1, skin_font::kBold);
  const SkinFontInfo regular(CString("r"), CString("DejaVu Sans"), 11);
  const SkinFontInfo italic(CString("i"), CString("DejaVu Sans"), 11, 0, -1, skin_font::kItalic);
  const FontCache* first = registry_.GetFontCache(bold);
  const FontCache* second = registry_.GetFontCache(regular);
  const FontCache* third = registry_.GetFontCache(italic);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(first->Font().weight, font_desc::kWeightBold);
  EXPECT_EQ(second->Font().weight, font_desc::kWeightNormal);
  EXPECT_FALSE(second->Font().italic);
  EXPECT_TRUE(third->Font().italic);
  EXPECT_EQ(registry_.GetFontCache(bold), first);
}

TEST_F(SkinFolder, FontSelectorsAlignAndRestore) {
  SkinInfo skin(&registry_, CString("x"), 0);
  skin.ReadFontFile("FONT_CATEGORY normal\ntext-align centre\nbackground-color #102030", {});
  auto dc = gfx::CDC::CreateImage(10, 10);
  // A font and colour unlike the skin's make it visible whether Restore brought them back.
  dc->SetFont("DejaVu Serif", 9, true);
  dc->SetTextColor(0x123456);
  // Selecting by name with the default alignment gives left and no background, although the
  // category declares both; selecting by index below takes both from the category.
  SkinFontSelect by_name(&skin, *dc, "normal", text_align::kDefault);
  EXPECT_EQ(by_name.Alignment(), text_align::kLeft);
  EXPECT_FALSE(by_name.Opaque());
  EXPECT_EQ(dc->GetTextColor(), 0xFFFFFFu);
  EXPECT_EQ(dc->GetFontFamily(), "Arial");
  EXPECT_EQ(dc->GetFontHeight(), 12);
  // This has to come before the second selector is made; otherwise that one would find the skin's
  // font in place and restore to it instead of DejaVu Serif.
  by_name.Restore(*dc);
  SkinFontSelect by_index(&skin, *dc, 0, text_align::kDefault);
  EXPECT_EQ(by_index.Alignment(), text_align::kCentre);
  EXPECT_TRUE(by_index.Opaque());
  EXPECT_EQ(by_index.Background(), 0x102030u);
  by_index.Restore(*dc);
  EXPECT_EQ(dc->GetTextColor(), 0x123456u);
  EXPECT_EQ(dc->GetFontFamily(), "DejaVu Serif");
  EXPECT_EQ(dc->GetFontHeight(), 9);
  EXPECT_TRUE(dc->IsFontBold());
}

TEST_F(SkinFolder, FontFlagsSelectTheFaceAndRestorePutsItBack) {
  SkinInfo skin(&registry_, CString("x"), 0);
  skin.ReadFontFile(
      "FONT_CATEGORY fancy\nfont-family 'DejaVu Sans'\nfont-size 17\nfont-style italic\n"
      "text-decoration underline\nfont-weight 300",
      {"DejaVu Sans"});
  auto dc = gfx::CDC::CreateImage(10, 10);
  // This font differs from "fancy" in family, height, weight, slant and underline, so each checked
  // property has to change on selection and change back on Restore.
  dc->SetFont("DejaVu Serif", 9, true);
  SkinFontSelect select(&skin, *dc, "fancy", text_align::kDefault);
  EXPECT_EQ(dc->GetFontFamily(), "DejaVu Sans");
  EXPECT_EQ(dc->GetFontHeight(), 17);
  EXPECT_EQ(dc->GetFont().weight, gfx::FontWeight::kLight);
  EXPECT_TRUE(dc->GetFont().italic);
  EXPECT_TRUE(dc->GetFont().underline);
  select.Restore(*dc);
  EXPECT_EQ(dc->GetFontFamily(), "DejaVu Serif");
  EXPECT_EQ(dc->GetFont().weight, gfx::FontWeight::kBold);
  EXPECT_FALSE(dc->GetFont().italic);
  EXPECT_FALSE(dc->GetFont().underline);
}

}  // namespace
