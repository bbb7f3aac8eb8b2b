// The analysis modules' panels as a user sees them: the spectrum on its
// logarithmic and linear axes, the frequency-response curves, and GenProg's
// level maps with the clicks that pick a band, change the display and stop
// the programmer. Each control paints its own drawing area with the curves
// and maps its twin wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "document/container.h"
#include "document/modules/analysis_displays.h"
#include "document/panel_palette.h"
#include "document/plug.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/owner_drawn.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "widget_test_support.h"

namespace {

constexpr COLORREF kTextColour = RGB(0xE0, 0xE0, 0x40);

// A panel of one module's drawing area at (0, 0), with a skin that has the
// "tty" font.
class DisplayPanel : public ::testing::Test {
 protected:
  DisplayPanel() : top(GetModuleRegistry().FindModule("Container")) {
    top.Init(false);
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    InstallVisualAreaServices();
    window.skin.AddFont(std::make_unique<SkinFontInfo>("tty", "DejaVu Sans Mono", 9,
                                                       static_cast<int>(kTextColour)));
  }
  ~DisplayPanel() override {
    window.Close();
    visual.DeleteOwnedChildren();
    window.children_.clear();
    CVisualOb::SetClock(nullptr);
  }
  static void TearDownTestSuite() { gfx::ReleaseFontCaches(); }

  template <class T>
  T* Add(const char* type) {
    T* control = DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(type));
    EXPECT_NE(control, nullptr) << type;
    top.AddChildNotify(control);
    control->Init(false);
    return control;
  }
  // Opens the module's panel visual; answers the drawn image.
  ui::OffscreenWindow* Show(Ctl_SelfDrawing* control) {
    OwnerDrawSize size;
    control->GetDefaultSize(size);
    window.SetRect(CRect(0, 0, size.width, size.height));
    visual.SetRect(CRect(0, 0, size.width, size.height));
    window.AddChild(&visual, true);
    EXPECT_TRUE(InitPanelControlVisual(control, &visual));
    ui::OffscreenWindow* win = window.OpenOffscreen();
    win->Update();
    return win;
  }
  gfx::Bitmap Image(ui::OffscreenWindow* win) {
    win->Update();
    gfx::Bitmap image;
    EXPECT_TRUE(win->Image().ToBitmap(image));
    return image;
  }
  void SetPlug(CUG* module, const char* plug, const char* value) {
    CPlug2* p = module->FindPlug(CString(plug));
    ASSERT_NE(p, nullptr) << plug;
    p->SetValueText(CString(value));
  }

  CContainer top;
  wtest::SkinWindow window{CRect(0, 0, 128, 100)};
  vtest::Box visual{CRect(0, 0, 128, 100), 0};
};

// A level curve in dB with a peak at `peak` over a floor falling to the
// right, like a tone over noise.
template <size_t N>
void FillSpectrum(std::array<float, N>& curve, int points, int peak) {
  for (int i = 0; i < points; ++i)
    curve[static_cast<size_t>(i)] =
        -50.0f - 15.0f * i / points + 48.0f * std::exp(-0.5f * std::pow((i - peak) / 4.0f, 2));
}

TEST(SpectrumScales, LevelsMapToRowsAndFrequenciesToLabels) {
  const struct {
    float level;
    int height, row;
  } rows[] = {
      {5.0f, 75, 0},    {0.0f, 75, 5},         {-70.0f, 75, 75},    {-70.0f, 50, 50},
      {-60.0f, 50, 43}, {20.0f, 50, 0},        {-1400.0f, 50, 937}, {-1600.0f, 50, 1000},
      {NAN, 50, 1000},  {-INFINITY, 50, 1000}, {INFINITY, 50, 0},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Ctl_FreqAn::LevelRow(r.level, r.height), r.row) << r.level << " at " << r.height;
  const struct {
    int hz;
    const char* label;
  } labels[] = {{20000, "20k"}, {15000, "15k"}, {1500, "1.5k"},
                {1000, "1k"},   {900, "900"},   {20, "20"}};
  for (const auto& l : labels) EXPECT_EQ(Ctl_FreqAn::FrequencyLabel(l.hz), l.label);
}

TEST_F(DisplayPanel, SpectrumOnTheLogarithmicAxisShowsGridLabelsAndTheCurve) {
  auto* fft = Add<Ctl_FreqAn>("Freq Analyser");
  // 1 kHz: log2(100) / 11 of the way, point 318 of 528.
  FillSpectrum(fft->LogCurve(), Ctl_FreqAn::kLogPoints, 318);
  ui::OffscreenWindow* win = Show(fft);
  const gfx::Bitmap image = Image(win);
  EXPECT_TRUE(testsupport::MatchesGolden(image, "freq_analyser_log"));
  // The peak (-11 dB) is 16/75 of the height below the top, at x 77.
  const int peak_x = 318 * 128 / 528;
  const int peak_y = Ctl_FreqAn::LevelRow(fft->LogCurve()[318], 50);
  EXPECT_EQ(peak_y, 11);
  EXPECT_EQ(win->Image().GetPixel(peak_x, peak_y), palette::kScreenTrace);
  // The -20 dB grid line at row floor(50 * 25 / 75) = 16 starts right of
  // its label's gutter; the frequency labels sit on the screen's colour.
  EXPECT_EQ(win->Image().GetPixel(120, 16), palette::kScreenAxis);
  EXPECT_EQ(win->Image().GetPixel(2, 16), palette::kScreen);
}

TEST_F(DisplayPanel, SpectrumOnTheLinearAxisFollowsTheLinearCurve) {
  auto* fft = Add<Ctl_FreqAn>("Freq Analyser");
  SetPlug(fft, "Frequency Scale", "0");
  FillSpectrum(fft->LinearCurve(), Ctl_FreqAn::kLinearPoints, 93);  // 4 kHz at 44.1 kHz
  FillSpectrum(fft->LogCurve(), Ctl_FreqAn::kLogPoints, 400);       // not shown
  ui::OffscreenWindow* win = Show(fft);
  EXPECT_TRUE(testsupport::MatchesGolden(Image(win), "freq_analyser_linear"));
  EXPECT_EQ(win->Image().GetPixel(93 * 128 / 512, Ctl_FreqAn::LevelRow(fft->LinearCurve()[93], 50)),
            palette::kScreenTrace);
  // The 20 kHz line (no engine: 44100 Hz) reaches from the bottom up to
  // its label; 4 kHz's label did not fit, so it has a tick only.
  const int x20k = static_cast<int>(128 * 2 * 20000 / 44100.0);
  EXPECT_EQ(win->Image().GetPixel(x20k, 30), palette::kScreenAxis);
  const int x4k = static_cast<int>(128 * 2 * 4000 / 44100.0);
  EXPECT_EQ(win->Image().GetPixel(x4k, 44), palette::kScreenAxis);
  EXPECT_EQ(win->Image().GetPixel(x4k, 41), palette::kScreen);
}

TEST_F(DisplayPanel, ResponseCurvesOverTheCentreCross) {
  auto* response = Add<Ctl_FreqResp>("Freq Response Test");
  auto& table = response->Table();
  for (int j = 0; j < Ctl_FreqResp::kTestPoints; ++j) {
    table[static_cast<size_t>(j)][0] = 80 - j / 2;  // falling from 80 pixels high
    table[static_cast<size_t>(j)][3] = 10 + (j * j) / 200;
    table[static_cast<size_t>(j)][10] = 95;  // column 10 is never drawn
    table[static_cast<size_t>(j)][11] = -2000000000;
  }
  ui::OffscreenWindow* win = Show(response);
  EXPECT_TRUE(testsupport::MatchesGolden(Image(win), "freq_response_curves"));
  EXPECT_EQ(win->Image().GetPixel(50, 20), palette::kScreenAxis);  // the vertical axis
  EXPECT_EQ(win->Image().GetPixel(20, 50), palette::kScreenAxis);  // the horizontal axis
  EXPECT_EQ(win->Image().GetPixel(40, 100 - 60), palette::kScreenTrace);
  EXPECT_EQ(win->Image().GetPixel(40, 100 - 95), palette::kScreen);
}

// Maps with a rising band over time and a tone on band 128; "Original" is
// the same shifted one band up.
void FillMaps(Ctl_GenProg& gp) {
  for (int f = 0; f < Ctl_GenProg::kFrames; ++f)
    for (int b = 0; b < Ctl_GenProg::kBands; ++b) {
      const size_t cell = static_cast<size_t>(f * Ctl_GenProg::kBands + b);
      const float level = b == 128 ? 0.5f + 0.004f * f : std::abs(b - 2.5f * f) < 6 ? 0.8f : 0.1f;
      gp.WorkingMap()[cell] = level;
      gp.OriginalMap()[cell] = b + 1 < Ctl_GenProg::kBands ? 0.0f : level;
    }
  for (int f = 0; f < Ctl_GenProg::kFrames; ++f)
    for (int b = Ctl_GenProg::kBands - 1; b > 0; --b)
      gp.OriginalMap()[static_cast<size_t>(f * Ctl_GenProg::kBands + b)] =
          gp.WorkingMap()[static_cast<size_t>(f * Ctl_GenProg::kBands + b - 1)];
}

TEST_F(DisplayPanel, GenProgClicksPickTheBandCycleTheDisplayAndStop) {
  auto* gp = Add<Ctl_GenProg>("GenProg");
  FillMaps(*gp);
  ui::OffscreenWindow* win = Show(gp);
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_CURRENT);
  EXPECT_TRUE(testsupport::MatchesGolden(Image(win), "genprog_current_test"));

  auto click = [&](int x, int y) {
    guitest::g_now += 1000;  // a single click each
    win->Client()->OnWindowLButtonDown(0, {x, y});
    win->Client()->OnWindowLButtonUp(0, {x, y});
  };
  // The band: y * 256 / 100 on the left.
  click(50, 20);
  EXPECT_EQ(gp->SelectedBand(), 51);
  EXPECT_FALSE(win->PendingRects().empty());  // shown again
  click(50, 50);
  EXPECT_EQ(gp->SelectedBand(), 128);
  // Right: the display cycles; "Original", "Error", the population (none
  // prepared: only the texts), "Current test" again.
  click(100, 50);
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_ORIGINAL);
  click(100, 50);
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_ERROR);
  EXPECT_TRUE(testsupport::MatchesGolden(Image(win), "genprog_error"));
  click(100, 50);
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_POPULATION);
  const gfx::Bitmap population = Image(win);
  EXPECT_TRUE(testsupport::MatchesGolden(population, "genprog_texts_only"));
  for (int x = 0; x < 128; ++x)
    EXPECT_EQ(win->Image().GetPixel(x, 2), palette::kScreen) << x;  // no bar
  click(100, 90);
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_CURRENT);
  EXPECT_FALSE(gp->StopRequested());
  // Bottom right: stop.
  click(100, 91);
  EXPECT_TRUE(gp->StopRequested());
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_CURRENT);
}

TEST_F(DisplayPanel, GenProgBelowItsMapsKeepsTheLastBand) {
  // A frame can make the area taller than the maps' 100 rows.
  auto* gp = Add<Ctl_GenProg>("GenProg");
  gp->OnLButtonDown(nullptr, 0, 20, 180);
  EXPECT_EQ(gp->SelectedBand(), Ctl_GenProg::kBands - 1);
  gp->OnLButtonDown(nullptr, 0, 20, -5);
  EXPECT_EQ(gp->SelectedBand(), 0);
  Image(Show(gp));  // paints the band's curve without reading past the maps
}

TEST(GenProgRamp, RanksRunFromDarkRedToLightYellow) {
  EXPECT_EQ(Ctl_GenProg::RampColour(0), RGB(176, 2, 29));
  EXPECT_EQ(Ctl_GenProg::RampColour(49), RGB(242, 229, 28));
  EXPECT_EQ(Ctl_GenProg::RampColour(50), RGB(244, 234, 28));
  EXPECT_EQ(Ctl_GenProg::RampColour(99), RGB(290 & 0xFF, 254, 78));  // low byte of red
}

}  // namespace
