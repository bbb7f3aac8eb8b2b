// Tooltips: an object with the tooltip style under a pointer that rests
// for the delay shows its text in a tip below the pointer, wrapped to the
// tip width; moving, leaving, a press, a key or the wheel takes it down,
// and objects without the style or without text show nothing.
#include <gtest/gtest.h>

#include <string>

#include "gui/framework/tool_tips.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "visual_test_objects.h"

namespace {

class TipBox : public vtest::Box {
 public:
  TipBox(CRect rect, COLORREF colour, std::string text)
      : Box(rect, colour), text_(std::move(text)) {
    SetStyle(vstyle::kHasToolTip, true);
  }
  CString GetToolTipText() override { return CString(text_); }
  std::string text_;
};

// A window that paints its background white.
struct Root : vtest::Window {
  Root() : Window(CRect(0, 0, 240, 140)) {}
  void PaintBackground(CDC* tile) override { EraseTile(tile); }
};

class ToolTips : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    knob.AddChild(&label, true);
    for (vtest::Box* b :
         {static_cast<vtest::Box*>(&knob), &plain, static_cast<vtest::Box*>(&silent)})
      root.AddChild(b, true);
    win = root.OpenOffscreen();
    win->Update();
  }
  void TearDown() override {
    root.Close();
    knob.RemoveChild(&label);
    for (vtest::Box* b :
         {static_cast<vtest::Box*>(&knob), &plain, static_cast<vtest::Box*>(&silent)})
      root.RemoveChild(b);
    CVisualOb::SetClock(nullptr);
  }
  // The pointer comes to rest at `p` for `ms` milliseconds of idle time.
  void Rest(CPoint p, std::uint32_t ms) {
    win->Client()->OnWindowMouseMove(0, p);
    guitest::g_now += ms;
    CToolTips::Idle();
  }
  bool Showing() const { return win->ToolTipImage() != nullptr; }

  Root root;
  TipBox knob{CRect(20, 20, 100, 70), RGB(90, 120, 160),
              "Cutoff frequency of the low-pass filter : 1200 Hz"};
  // Takes its text from the box it sits in.
  vtest::Box label{CRect(5, 5, 35, 20), RGB(200, 200, 120)};
  vtest::Box plain{CRect(120, 20, 180, 70), RGB(160, 90, 90)};
  TipBox silent{CRect(120, 80, 180, 120), RGB(90, 160, 90), ""};
  ui::OffscreenWindow* win = nullptr;
};

TEST_F(ToolTips, ARestingPointerShowsTheTextBelowItAfterTheDelay) {
  Rest({40, 50}, CToolTips::kDelayMs - 1);
  EXPECT_FALSE(Showing());
  guitest::g_now += 1;
  CToolTips::Idle();
  ASSERT_TRUE(Showing());
  EXPECT_EQ(CToolTips::ShowingText(), "Cutoff frequency of the low-pass filter : 1200 Hz");
  EXPECT_EQ(win->ToolTipRect().TopLeft(), CPoint(40, 50 + ui::kToolTipOffsetY));
  // The text is wrapped to the tip width.
  EXPECT_LE(win->ToolTipRect().Width(), 140);
  EXPECT_GT(win->ToolTipRect().Height(), 30);
  gfx::Bitmap shown;
  ASSERT_TRUE(win->SnapshotWithToolTip(shown));
  EXPECT_TRUE(testsupport::MatchesGolden(shown, "tool_tip_over_panel"));
}

TEST_F(ToolTips, MovingLeavingPressingAndKeysTakeTheTipDown) {
  struct Case {
    const char* what;
    void (*act)(ui::WindowClient*);
  };
  const Case cases[] = {
      {"move",
       [](ui::WindowClient* c) {
         c->OnWindowMouseMove(0, {41, 50});
       }},
      {"leave", [](ui::WindowClient* c) { c->OnWindowMouseLeave(); }},
      {"press",
       [](ui::WindowClient* c) {
         c->OnWindowLButtonDown(ui::kMouseLeft, {40, 50});
       }},
      {"key", [](ui::WindowClient* c) { c->OnWindowKeyDown('A', 0); }},
      {"wheel",
       [](ui::WindowClient* c) {
         c->OnWindowMouseWheel(0, ui::kWheelDelta, {40, 50});
       }},
  };
  for (const Case& c : cases) {
    Rest({40, 50}, CToolTips::kDelayMs);
    ASSERT_TRUE(Showing()) << c.what;
    c.act(win->Client());
    guitest::g_now += 1000;
    EXPECT_FALSE(Showing()) << c.what;
    if (std::string(c.what) != "move") {
      // Nothing comes back until the pointer moves and rests again.
      CToolTips::Idle();
      EXPECT_FALSE(Showing()) << c.what;
    }
    win->Client()->OnWindowLButtonUp(0, {40, 50});
    guitest::g_now += 1000;
  }
}

TEST_F(ToolTips, OnlyObjectsWithTheStyleAndATextShowATip) {
  struct Case {
    CPoint at;
    std::string shown;
  };
  label.SetStyle(vstyle::kHasToolTip | vstyle::kToolTipFromParent, true);
  const Case cases[] = {
      {{150, 40}, ""},                                                  // no tooltip style
      {{150, 100}, ""},                                                 // an empty text
      {{30, 30}, "Cutoff frequency of the low-pass filter : 1200 Hz"},  // the parent's text
      {{5, 130}, ""},                                                   // the bare window
  };
  for (const Case& c : cases) {
    Rest(c.at, 10 * CToolTips::kDelayMs);
    EXPECT_EQ(CToolTips::ShowingText(), c.shown) << c.at.x << "," << c.at.y;
    EXPECT_EQ(Showing(), !c.shown.empty());
  }
}

}  // namespace
