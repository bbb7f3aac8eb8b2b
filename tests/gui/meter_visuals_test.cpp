// Meters on the panel fed by their running DSP twins: a known level at the
// twin's input shows as the LED's frame, the lit segments of the peak
// meter's bar graph and the volt meter's read-out once the GUI thread
// refreshes the control, as it does at the idle after the twin asked.
#include <gtest/gtest.h>

#include <memory>

#include "document/container.h"
#include "document/modules/meter_controls.h"
#include "document/plug.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/controls/widgets/text_label.h"
#include "gui/framework/skins/skin_font_info.h"
#include "modules/control/analysis/ug_meters.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/graph_harness.h"
#include "widget_test_support.h"

namespace {

constexpr int kLedTick = 44100 / 6;  // the meters publish six times a second

// A lamp: frame 0 dark grey, frame 1 bright red.
wtest::TestBitmap* MakeLamp(const char* name, int size) {
  auto* b = new wtest::TestBitmap(name, skin_image::kKnob, skin_image::kMouseUnset, size, size, 2);
  gfx::Bitmap px;
  px.Allocate(size, 2 * size, gfx::PixelFormat::Argb32);
  for (int y = 0; y < 2 * size; ++y)
    for (int x = 0; x < size; ++x)
      px.Row32(y)[x] = y < size ? wtest::Argb(70, 70, 70) : wtest::Argb(255, 40, 40);
  b->SetPixels(std::move(px));
  return b;
}

class MetersWithTwins : public ::testing::Test {
 protected:
  void SetUp() override {
    top_.Init(false);
    window_.skin.AddBitmap(MakeLamp("led", 16));
    window_.skin.AddBitmap(wtest::MakeBarGraph("bar_graph1", 12, 10, 6));
    window_.skin.AddFont(std::make_unique<SkinFontInfo>("normal", "DejaVu Sans", 11, 0));
    window_.AddChild(&background_, false);
    led_ = Add("LED Indicator", led_box_);
    peak_ = Add("Peak Meter", peak_box_);
    volts_ = Add("Volt Meter", volts_box_);
    ASSERT_NE(led_, nullptr);
    ASSERT_NE(peak_, nullptr);
    ASSERT_NE(volts_, nullptr);
    // The volt meter averages (DC); the twin takes the mode from its plug.
    CPlug2* mode = volts_->FindPlug(CString("Mode"));
    ASSERT_NE(mode, nullptr);
    mode->SetValueText(CString("0"));
    // One source feeds the three twins.
    source_ = h_.Add<mvtest::ug_test_steps>();
    source_->initial_steps = {{0, 0.5f}};  // 5 V
    for (CControl* m : {static_cast<CControl*>(led_), static_cast<CControl*>(peak_),
                        static_cast<CControl*>(volts_)}) {
      ug_base* twin = m->BuildDSP();
      ASSERT_NE(twin, nullptr);
      h_.Adopt(twin);
      h_.Connect(source_, 0, twin, 0);
    }
    // The engine feeds an unwired signal input from its plug's text.
    CPlug2* threshold = led_->FindPlug(CString("Threshold"));
    ASSERT_NE(threshold, nullptr);
    ASSERT_EQ(threshold->GetValueText(), "3.333");
    h_.SetInput(led_->GetDspObject(), 1, "3.333");
    h_.Start();
    win_ = window_.OpenOffscreen();
  }
  void TearDown() override {
    window_.Close();
    for (vtest::Box* box : {&led_box_, &peak_box_, &volts_box_}) box->DeleteOwnedChildren();
    window_.children_.clear();
    // The harness owns the twins.
    for (CControl* m : {static_cast<CControl*>(led_), static_cast<CControl*>(peak_),
                        static_cast<CControl*>(volts_)})
      if (m != nullptr) m->DetachDSP();
  }
  static void TearDownTestSuite() { gfx::ReleaseFontCaches(); }

  CControl* Add(const char* id, vtest::Box& box) {
    auto* m = DYNAMIC_DOWNCAST(CControl, GetModuleRegistry().CreateDocObject(id));
    if (m == nullptr) return nullptr;
    top_.AddChildNotify(m);
    m->Init(false);
    window_.AddChild(&box, true);
    EXPECT_TRUE(InitPanelControlVisual(m, &box)) << id;
    return m;
  }
  // The idle's refresh of every meter, then the repaint.
  void RunAndShow(int64_t samples) {
    h_.Run(samples, 64);
    for (CControl* m : {led_, peak_, volts_}) m->Refresh();
    win_->Update();
  }
  template <class W>
  W* WidgetOf(vtest::Box& box) {
    auto it = box.CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next())
      if (auto* w = dynamic_cast<W*>(it->CurrentItem())) return w;
    return nullptr;
  }

  mvtest::GraphHarness h_{64};
  CContainer top_{GetModuleRegistry().FindModule("Container")};
  wtest::SkinWindow window_{CRect(0, 0, 120, 80)};
  vtest::Box background_{CRect(0, 0, 120, 80), RGB(50, 50, 60)};
  vtest::Box led_box_{CRect(6, 6, 22, 22), RGB(50, 50, 60)};
  vtest::Box peak_box_{CRect(30, 6, 42, 66), RGB(50, 50, 60)};
  vtest::Box volts_box_{CRect(50, 6, 114, 24), RGB(50, 50, 60)};
  CControl* led_ = nullptr;
  CControl* peak_ = nullptr;
  CControl* volts_ = nullptr;
  mvtest::ug_test_steps* source_ = nullptr;
  ui::OffscreenWindow* win_ = nullptr;
};

TEST_F(MetersWithTwins, FiveVoltsLightTheLedNineTenthsOfTheBarAndReadFive) {
  RunAndShow(6 * kLedTick);
  auto* lamp = WidgetOf<CMyBmpCtrl>(led_box_);
  auto* bar = WidgetOf<CMyBmpCtrl>(peak_box_);
  auto* readout = WidgetOf<CMyTextLabel>(volts_box_);
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(readout, nullptr);
  EXPECT_FLOAT_EQ(lamp->GetPercent(), 100.0f);
  EXPECT_NEAR(bar->GetPercent(), 90.0f, 0.1f);  // 5 V peak is -6 dB on the 0..100 dB scale
  EXPECT_EQ(readout->GetText(), "5.00");
  gfx::Bitmap image;
  ASSERT_TRUE(win_->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "meters_five_volts"));

  // The level falls to 1 V: the lamp goes dark at the next tick, the bar
  // falls and the read-out follows.
  source_->Step(6 * kLedTick + 10, 0.1f);
  RunAndShow(3 * 44100);
  EXPECT_FLOAT_EQ(lamp->GetPercent(), 0.0f);
  EXPECT_LT(bar->GetPercent(), 90.0f);
  EXPECT_EQ(readout->GetText(), "1.00");
  ASSERT_TRUE(win_->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "meters_one_volt"));
}

}  // namespace
