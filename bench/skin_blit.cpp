// Skin image blits into the 128 x 128 paint tile: a 64 x 64 image whose
// pixels are all partly transparent (every pixel takes the blending path,
// the worst case), drawn with the plain and the gamma-correct blend, and a
// 64 x 64 coverage plane filled with a colour. The benchmark checks after
// the run that the tile holds blended pixels. Goal: the gamma-correct blit
// at most 20 us.
#include <benchmark/benchmark.h>

#include <memory>

#include "gui/framework/gamma_tables.h"
#include "gui/framework/skin_bitmap.h"
#include "platform/gfx/device_context.h"

namespace {

constexpr int kSide = 64;
constexpr int kTile = 128;

std::unique_ptr<CSkinBitmap> MakeImage(bool coverage) {
  gfx::Bitmap pixels;
  pixels.Allocate(kSide, kSide, coverage ? gfx::PixelFormat::Coverage8 : gfx::PixelFormat::Argb32);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const auto t = static_cast<std::uint32_t>(1 + (x * 3 + y * 5) % 254);  // never 0 or 255
      if (coverage)
        pixels.Row8(y)[x] = static_cast<std::uint8_t>(t);
      else
        pixels.Row32(y)[x] = t << 24 | static_cast<std::uint32_t>(x * 4) << 16 |
                             static_cast<std::uint32_t>(y * 4) << 8 | 0x80;
    }
  }
  auto image =
      std::make_unique<CSkinBitmap>(CString("bench"), coverage ? CSkinBitmap::kCoverageMode : 0);
  image->SetPixels(std::move(pixels));
  return image;
}

template <typename Draw>
void RunBlit(benchmark::State& state, bool coverage, Draw draw) {
  InitGammaTables();
  const std::unique_ptr<CSkinBitmap> image = MakeImage(coverage);
  auto tile = gfx::CDC::CreateImage(kTile, kTile);
  tile->FillSolidRect(CRect(0, 0, kTile, kTile), RGB(40, 90, 160));
  for (auto _ : state) {
    draw(*image, *tile);
    benchmark::ClobberMemory();
  }
  // The tile's background must have been blended into.
  const COLORREF c = tile->GetPixel(kSide / 2 + 10, kSide / 2 + 10);
  if (c == RGB(40, 90, 160)) state.SkipWithError("nothing was blended");
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_BlitPlain(benchmark::State& state) {
  RunBlit(state, false, [](const CSkinBitmap& image, gfx::CDC& tile) {
    image.Blit(tile, 10, 10, kSide, kSide, 0, 0);
  });
}
BENCHMARK(BM_BlitPlain)->Unit(benchmark::kMicrosecond);

void BM_BlitGamma(benchmark::State& state) {
  RunBlit(state, false, [](const CSkinBitmap& image, gfx::CDC& tile) {
    image.BlitGamma(tile, 10, 10, kSide, kSide, 0, 0);
  });
}
BENCHMARK(BM_BlitGamma)->Unit(benchmark::kMicrosecond);

void BM_BlitCoverage(benchmark::State& state) {
  RunBlit(state, true, [](const CSkinBitmap& image, gfx::CDC& tile) {
    image.BlitCoverage(tile, 10, 10, kSide, kSide, 0, 0, RGB(250, 200, 20));
  });
}
BENCHMARK(BM_BlitCoverage)->Unit(benchmark::kMicrosecond);

}  // namespace
