// Skin image blits into a paint tile: the gamma tables' values, clipping,
// and the three blends checked against floating-point models (exact at full
// and no coverage, within one level elsewhere).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/framework/skins/gamma_tables.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "platform/gfx/device_context.h"

namespace {

constexpr int kTile = 128;

std::unique_ptr<gfx::CDC> Tile(COLORREF fill) {
  auto dc = gfx::CDC::CreateImage(kTile, kTile);
  dc->FillSolidRect(CRect(0, 0, kTile, kTile), fill);
  return dc;
}

// The tile pixel at a device point as 0x00RRGGBB.
std::uint32_t TilePixel(gfx::CDC& dc, int x, int y) {
  const COLORREF c = dc.GetPixel(x, y);
  return (c & 0xff) << 16 | (c & 0xff00) | ((c >> 16) & 0xff);
}

std::unique_ptr<CSkinBitmap> Image32(int width, int height, std::uint32_t pixel) {
  gfx::Bitmap b;
  b.Allocate(width, height, gfx::PixelFormat::Argb32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.Row32(y)[x] = pixel;
  auto image = std::make_unique<CSkinBitmap>(CString("img"), 0);
  image->SetPixels(std::move(b));
  return image;
}

std::unique_ptr<CSkinBitmap> Coverage(int width, int height, std::uint8_t value) {
  gfx::Bitmap b;
  b.Allocate(width, height, gfx::PixelFormat::Coverage8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.Row8(y)[x] = value;
  auto image = std::make_unique<CSkinBitmap>(CString("cov"), CSkinBitmap::kCoverageMode);
  image->SetPixels(std::move(b));
  return image;
}

double ToLinear(int v) { return std::pow(v / 255.0, 2.2); }

// The blend in linear light on the tables' scale, computed in double.
double LinearBlend(int from, int to, double weight_of_to) {
  const auto& g = skin_gamma::GetTables().to_linear;
  return g[from] + (g[to] - g[from]) * weight_of_to;
}

// A gamma-correct result matches its model when it is within one level of
// the table entry nearest the model, or its linear value within one step
// of the 0..16384 scale (the three darkest levels share linear 0, so below
// one step a level difference says nothing).
::testing::AssertionResult NearLinear(int got, double linear) {
  const auto& g = skin_gamma::GetTables().to_linear;
  int nearest = 0;
  for (int k = 1; k < 256; ++k)
    if (std::abs(g[k] - linear) < std::abs(g[nearest] - linear)) nearest = k;
  if (std::abs(got - nearest) <= 1 || std::abs(g[got] - linear) <= 1.0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << got << ", model " << nearest << " (linear " << linear << ")";
}

TEST(GammaTables, KnownEntriesAndInverse) {
  InitGammaTables();
  const auto& g = skin_gamma::GetTables();
  EXPECT_EQ(g.to_linear[0], 0);
  EXPECT_EQ(g.to_linear[2], 0);
  EXPECT_EQ(g.to_linear[3], 1);
  EXPECT_EQ(g.to_linear[128], 3597);
  EXPECT_EQ(g.to_linear[254], 16243);
  EXPECT_EQ(g.to_linear[255], 16384);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(g.to_linear[i], static_cast<int>(std::floor(ToLinear(i) * 16384 + 0.5))) << i;
  EXPECT_EQ(LinearToGamma(0), 0);
  EXPECT_EQ(LinearToGamma(16384), 255);
  for (int k = 3; k < 256; ++k) EXPECT_EQ(LinearToGamma(g.to_linear[k]), k) << k;
  for (int v = 0; v <= 16384; ++v) ASSERT_EQ(g.to_gamma[v], LinearToGamma(v)) << v;
  for (int t = 0; t < 256; ++t) EXPECT_EQ(g.weight[t], (t * 16384 + 127) / 255);
  // A value on a midpoint answers the lower index.
  EXPECT_EQ(LinearToGamma(g.midpoints[200]), 199);
  EXPECT_EQ(LinearToGamma(g.midpoints[200] + 1), 200);
}

TEST(SkinBlit, ClipsToTheClipBoxAndMovesTheSource) {
  auto dc = Tile(0);
  struct Case {
    int x, y, w, h, sx, sy;
    bool empty;
    int ex, ey, ew, eh, esx, esy;
  } cases[] = {
      {-5, 0, 20, 10, 0, 0, false, 0, 0, 15, 10, 5, 0},
      {0, -3, 10, 10, 2, 4, false, 0, 0, 10, 7, 2, 7},
      {120, 120, 20, 20, 0, 0, false, 120, 120, 8, 8, 0, 0},
      {128, 0, 10, 10, 0, 0, true, 0, 0, 0, 0, 0, 0},
      {0, 129, 10, 10, 0, 0, true, 0, 0, 0, 0, 0, 0},
      {-10, 0, 10, 10, 0, 0, true, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h, sx = c.sx, sy = c.sy;
    const bool empty = CSkinBitmap::ClipToDC(*dc, x, y, w, h, sx, sy);
    EXPECT_EQ(empty, c.empty) << c.x << "," << c.y;
    if (c.empty || empty) continue;
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
    EXPECT_EQ(w, c.ew);
    EXPECT_EQ(h, c.eh);
    EXPECT_EQ(sx, c.esx);
    EXPECT_EQ(sy, c.esy);
  }
}

TEST(SkinBlit, ClippedBlitDrawsOnlyInsideAndHonoursTheOrigin) {
  // A 20 x 4 image whose columns are numbered in the blue channel.
  gfx::Bitmap b;
  b.Allocate(20, 4, gfx::PixelFormat::Argb32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) b.Row32(y)[x] = 0x00100000u | static_cast<std::uint32_t>(x + 1);
  CSkinBitmap image(CString("cols"), 0);
  image.SetPixels(std::move(b));
  auto dc = Tile(0);
  image.Blit(*dc, -5, 0, 20, 4, 0, 0);
  EXPECT_EQ(TilePixel(*dc, 0, 0), 0x100006u);  // source column 5
  EXPECT_EQ(TilePixel(*dc, 14, 3), 0x100014u);
  EXPECT_EQ(TilePixel(*dc, 15, 0), 0u);

  // Viewport origin (-100, -50): logical (110, 60) is device (10, 10).
  auto dc2 = Tile(0);
  dc2->SetViewportOrg({-100, -50});
  image.Blit(*dc2, 110, 60, 2, 1, 3, 0);
  EXPECT_EQ(TilePixel(*dc2, 10, 10), 0x100004u);
  EXPECT_EQ(TilePixel(*dc2, 11, 10), 0x100005u);
  EXPECT_EQ(TilePixel(*dc2, 12, 10), 0u);
  EXPECT_EQ(TilePixel(*dc2, 10, 11), 0u);

  // A source rectangle past the image is cut to it.
  auto dc3 = Tile(0);
  image.Blit(*dc3, 0, 0, 64, 64, 18, 2);
  EXPECT_EQ(TilePixel(*dc3, 1, 1), 0x100014u);
  EXPECT_EQ(TilePixel(*dc3, 2, 0), 0u);
  EXPECT_EQ(TilePixel(*dc3, 0, 2), 0u);
}

TEST(SkinBlit, HalfTransparentOverBlackMatchesTheExamples) {
  auto plain = Tile(0);
  auto gamma = Tile(0);
  const auto image = Image32(1, 1, 0x80C80000u);  // red 200, transparency 128
  image->Blit(*plain, 0, 0, 1, 1, 0, 0);
  image->BlitGamma(*gamma, 0, 0, 1, 1, 0, 0);
  EXPECT_EQ(TilePixel(*plain, 0, 0), 0x640000u);  // 100
  EXPECT_EQ(TilePixel(*gamma, 0, 0), 0x920000u);  // 146
}

// Every source channel, tile channel and transparency step against models
// in double precision: exact at transparency 0 and 255, within one level
// between. The gamma model blends the table's linear values (the 0..16384
// scale cannot tell the three darkest levels apart, so a model of the
// continuous curve differs there by design).
TEST(SkinBlit, BlendsFollowTheirModels) {
  const int levels[] = {0, 1, 3, 17, 64, 100, 128, 200, 254, 255};
  const int weights[] = {0, 1, 64, 128, 192, 254, 255};
  for (int s : levels) {
    for (int d : levels) {
      for (int t : weights) {
        const COLORREF tile = RGB(d, 255 - d, d / 2);
        const auto src = static_cast<std::uint32_t>(t) << 24 | static_cast<std::uint32_t>(s) << 16 |
                         static_cast<std::uint32_t>(255 - s) << 8 | static_cast<std::uint32_t>(s);
        const auto image = Image32(1, 1, src);
        auto plain = Tile(tile);
        auto gamma = Tile(tile);
        image->Blit(*plain, 0, 0, 1, 1, 0, 0);
        image->BlitGamma(*gamma, 0, 0, 1, 1, 0, 0);
        const int src_ch[3] = {s, 255 - s, s};
        const int dst_ch[3] = {d, 255 - d, d / 2};
        const std::uint32_t got_plain = TilePixel(*plain, 0, 0);
        const std::uint32_t got_gamma = TilePixel(*gamma, 0, 0);
        for (int ch = 0; ch < 3; ++ch) {
          const int shift = 16 - 8 * ch;
          const int p = static_cast<int>((got_plain >> shift) & 0xff);
          const int q = static_cast<int>((got_gamma >> shift) & 0xff);
          const double a = t / 255.0;  // weight of the tile
          if (t == 0 || t == 255) {
            const int want = t == 0 ? src_ch[ch] : dst_ch[ch];
            EXPECT_EQ(p, want);
            EXPECT_EQ(q, want);
            continue;
          }
          const double plain_model = src_ch[ch] + (dst_ch[ch] - src_ch[ch]) * t / 256.0;
          const double gamma_model = LinearBlend(src_ch[ch], dst_ch[ch], a);
          EXPECT_LE(std::abs(p - plain_model), 1.0) << s << " " << d << " " << t;
          EXPECT_TRUE(NearLinear(q, gamma_model)) << s << " " << d << " " << t;
        }
      }
    }
  }
}

TEST(SkinBlit, CoverageFillFollowsItsModel) {
  const COLORREF colour = RGB(230, 40, 120);
  const int want_full[3] = {230, 40, 120};
  for (int c : {0, 1, 50, 128, 200, 254, 255}) {
    for (int d : {0, 90, 255}) {
      const auto plane = Coverage(2, 2, static_cast<std::uint8_t>(c));
      auto dc = Tile(RGB(d, d, d));
      plane->BlitCoverage(*dc, 0, 0, 2, 2, 0, 0, colour);
      const std::uint32_t got = TilePixel(*dc, 1, 1);
      for (int ch = 0; ch < 3; ++ch) {
        const int v = static_cast<int>((got >> (16 - 8 * ch)) & 0xff);
        if (c == 255) {
          EXPECT_EQ(v, want_full[ch]);
        } else if (c == 0) {
          EXPECT_EQ(v, d);
        } else {
          const double a = c / 255.0;
          const double model = LinearBlend(want_full[ch], d, 1 - a);
          EXPECT_TRUE(NearLinear(v, model)) << c << " " << d << " " << ch;
        }
      }
    }
  }
  // A 32-bit image has no coverage plane: nothing is drawn.
  auto dc = Tile(0);
  Image32(2, 2, 0)->BlitCoverage(*dc, 0, 0, 2, 2, 0, 0, colour);
  EXPECT_EQ(TilePixel(*dc, 0, 0), 0u);
}

// The integer formulas, one pixel at a time: the vector rows must give the
// same pixels bit for bit, at every transparency and coverage, in the
// blocks that skip (all opaque, all transparent) and in the rows' tails.
std::uint32_t ReferenceMix(std::uint32_t src, std::uint32_t tile, int t, bool gamma) {
  const auto& g = skin_gamma::GetTables();
  if (t == 0) return 0xff000000u | src;
  if (t == 255) return tile;
  std::uint32_t out = 0xff000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int s = static_cast<int>((src >> shift) & 0xff);
    const int d = static_cast<int>((tile >> shift) & 0xff);
    int v;
    if (gamma) {
      const int a = g.to_linear[s];
      v = LinearToGamma(a + (g.to_linear[d] - a) * ((t * 16384 + 127) / 255) / 16384);
    } else {
      v = s + (((d - s) * t) >> 8);
    }
    out |= static_cast<std::uint32_t>(v) << shift;
  }
  return out;
}

TEST(SkinBlit, EveryRowGivesTheFormulasPixelsBitForBit) {
  constexpr int kWidth = 67;  // blocks of four and eight and a tail
  constexpr int kHeight = 12;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Rows 0-1 fully opaque, 2-3 fully transparent, 4-5 full and no coverage,
  // the rest every byte value in turn with random colours.
  gfx::Bitmap colours, plane;
  colours.Allocate(kWidth, kHeight, gfx::PixelFormat::Argb32);
  plane.Allocate(kWidth, kHeight, gfx::PixelFormat::Coverage8);
  int counter = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint32_t t = static_cast<std::uint32_t>(counter++ % 256);
      if (y < 2) t = 0;
      if (y == 2 || y == 3) t = 255;
      std::uint32_t c = t;
      if (y == 4) c = 255;
      if (y == 5) c = 0;
      colours.Row32(y)[x] = t << 24 | (next() & 0xffffff);
      plane.Row8(y)[x] = static_cast<std::uint8_t>(c);
    }
  }
  std::vector<std::uint32_t> background(kTile * kTile);
  for (std::uint32_t& b : background) b = next() & 0xffffff;
  CSkinBitmap image(CString("img"), 0);
  image.SetPixels(gfx::Bitmap(colours));
  CSkinBitmap coverage(CString("cov"), CSkinBitmap::kCoverageMode);
  coverage.SetPixels(gfx::Bitmap(plane));
  const COLORREF colour = RGB(230, 40, 120);

  enum { kPlain, kGamma, kCoverage };
  for (int blend : {kPlain, kGamma, kCoverage}) {
    for (int left : {0, 3}) {  // unaligned starts
      auto dc = gfx::CDC::CreateImage(kTile, kTile);
      cairo_surface_t* surface = dc->Surface();
      cairo_surface_flush(surface);
      for (int y = 0; y < kTile; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                     y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < kTile; ++x)
          row[x] = 0xff000000u | background[static_cast<std::size_t>(y * kTile + x)];
      }
      cairo_surface_mark_dirty(surface);
      if (blend == kPlain) image.Blit(*dc, left, 5, kWidth, kHeight, 0, 0);
      if (blend == kGamma) image.BlitGamma(*dc, left, 5, kWidth, kHeight, 0, 0);
      if (blend == kCoverage) coverage.BlitCoverage(*dc, left, 5, kWidth, kHeight, 0, 0, colour);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const std::uint32_t below =
              background[static_cast<std::size_t>((y + 5) * kTile + x + left)];
          std::uint32_t want;
          if (blend == kCoverage) {
            const int c = plane.Row8(y)[x];
            // The colour as the source, its coverage as the opacity.
            want = ReferenceMix(0xe62878u, below, 255 - c, true);
          } else {
            const std::uint32_t p = colours.Row32(y)[x];
            want = ReferenceMix(p & 0xffffff, below, static_cast<int>(p >> 24), blend == kGamma);
          }
          ASSERT_EQ(TilePixel(*dc, x + left, y + 5), want & 0xffffff)
              << "blend " << blend << " at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
