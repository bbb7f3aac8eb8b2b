// Skin image blits into the 128 x 128 paint tile: a 64 x 64 image whose
// pixels are all partly transparent (every pixel takes the blending path,
// the worst case), drawn with the plain and the gamma-correct blend, and a
// 64 x 64 coverage plane filled with a colour. The benchmark checks after
// the run that the tile holds blended pixels. Goal: the gamma-correct blit
// at most 20 us.
//
// Then the repaint after one knob moves: an 800 x 600 panel of 48 skinned
// knobs (32 x 32 frames, gamma-correct) over a tiled skin background, one
// knob turned per iteration and only its rectangle repainted. The
// benchmark checks that the turned knob was drawn in every repaint. Goal:
// under 1 ms.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <vector>

#include "gui/framework/paint_object.h"
#include "gui/framework/skins/gamma_tables.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/wnd_ob.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/window.h"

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

constexpr int kKnobSide = 32;
constexpr int kKnobFrames = 31;

// A knob strip: 31 frames of 32 x 32, antialiased edges partly transparent.
std::unique_ptr<CSkinBitmap> MakeKnobStrip() {
  gfx::Bitmap pixels;
  pixels.Allocate(kKnobSide, kKnobSide * kKnobFrames, gfx::PixelFormat::Argb32);
  for (int y = 0; y < pixels.Height(); ++y) {
    for (int x = 0; x < kKnobSide; ++x) {
      const int dx = x - 16, dy = y % kKnobSide - 16;
      const int d2 = dx * dx + dy * dy;
      const std::uint32_t t = d2 < 169 ? 0 : d2 < 225 ? static_cast<std::uint32_t>(d2 - 100) : 255;
      pixels.Row32(y)[x] = t << 24 | static_cast<std::uint32_t>(0x606878 + (y / kKnobSide));
    }
  }
  auto image = std::make_unique<CSkinBitmap>(CString("knob"), 0);
  image->SetPixels(std::move(pixels));
  return image;
}

class SkinKnob : public CPaintObject {
 public:
  SkinKnob(CRect rect, const CSkinBitmap* strip) : strip_(strip) { CVisualOb::SetRect(rect); }
  void OnDraw(CDC* dc) override {
    ++draws;
    strip_->BlitGamma(*dc, 0, 0, kKnobSide, kKnobSide, 0, frame * kKnobSide);
  }
  void Turn() {
    frame = (frame + 1) % kKnobFrames;
    InvalidateOwnRect();
  }
  int frame = 0;
  long draws = 0;

 private:
  const CSkinBitmap* strip_;
};

class SkinPanel : public CWndOb {
 public:
  explicit SkinPanel(const CSkinBitmap* tile) : tile_(tile) {}
  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children);
  }
  void PaintBackground(CDC* dc) override {
    const CRect clip = dc->GetClipBox();
    for (int y = clip.top / kSide * kSide; y < clip.bottom; y += kSide)
      for (int x = clip.left / kSide * kSide; x < clip.right; x += kSide)
        tile_->Blit(*dc, x, y, kSide, kSide, 0, 0);
  }
  std::list<CVisualOb*> children;

 private:
  const CSkinBitmap* tile_;
};

void BM_RepaintAfterOneKnobTurns(benchmark::State& state) {
  InitGammaTables();
  const std::unique_ptr<CSkinBitmap> background = MakeImage(false);
  const std::unique_ptr<CSkinBitmap> strip = MakeKnobStrip();
  SkinPanel panel(background.get());
  panel.CVisualOb::SetRect(CRect(0, 0, 800, 600));
  auto window = std::make_unique<ui::OffscreenWindow>(&panel, CRect(0, 0, 800, 600));
  ui::OffscreenWindow* win = window.get();
  panel.AttachWindow(std::move(window));
  std::vector<std::unique_ptr<SkinKnob>> knobs;
  for (int i = 0; i < 48; ++i) {
    const int x = (i % 8) * 96 + 20, y = (i / 8) * 96 + 20;
    knobs.push_back(
        std::make_unique<SkinKnob>(CRect(x, y, x + kKnobSide, y + kKnobSide), strip.get()));
    panel.AddChild(knobs.back().get(), true);
  }
  panel.Open();
  win->Update();
  SkinKnob& turned = *knobs[27];
  const long before = turned.draws;
  long repaints = 0;
  for (auto _ : state) {
    turned.Turn();
    win->Update();
    ++repaints;
  }
  if (turned.draws - before < repaints) state.SkipWithError("the turned knob was not repainted");
  if (knobs[0]->draws != 1) state.SkipWithError("more than the turned knob was repainted");
  panel.Close();
}
BENCHMARK(BM_RepaintAfterOneKnobTurns)->Unit(benchmark::kMicrosecond);

}  // namespace
