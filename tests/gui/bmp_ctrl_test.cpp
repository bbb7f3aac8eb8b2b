// The skinned bitmap control as a panel user meets it: what frame or handle
// position a value shows, how each mouse response turns a drag, click or
// key into a new value, what a missing image or a display-only image does,
// and how the controls look.
#include <gtest/gtest.h>

#include "support/golden_image.h"
#include "test_clock.h"
#include "widget_test_support.h"

using wtest::MakeBarGraph;
using wtest::MakeKnob;
using wtest::MakeSlider;
using wtest::MakeSwitch;
using wtest::RecordingMapper;
using wtest::SkinWindow;

namespace {

using guitest::FakeClock;
using guitest::g_now;

// Drives skinned bitmap controls in an off-screen window and checks the percent, frame position
// and reported values that follow. SetUp fills the window's skin with one image per mouse
// response; a test adds controls by image name, calls Show, then sends mouse events through the
// window client or keys straight to the control. The controls' mappers share one log, so reports
// from several controls appear in the order they happened. Press and Client work only after Show,
// which sets the window they use.
class BmpCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&FakeClock);
    g_now += 10000;  // no press counts as a double click
    // 24 is the frame size and 64 the number of frames, so the last frame sits at 63 * 24.
    window_.skin.AddBitmap(MakeKnob("knob", 24, 64, skin_image::kMouseVertical));
    window_.skin.AddBitmap(MakeKnob("rotary", 40, 64, skin_image::kMouseRotary));
    // The last two numbers are the ends of the handle's travel. The vertical slider shows 1 at 4
    // and 0 at 100, while the horizontal one grows from 0 to 92.
    window_.skin.AddBitmap(MakeSlider("vslider", true, 12, 120, 12, 8, 4, 100));
    window_.skin.AddBitmap(MakeSlider("hslider", false, 100, 12, 8, 12, 0, 92));
    window_.skin.AddBitmap(MakeBarGraph("bars", 10, 10, 4));
    window_.skin.AddBitmap(MakeSwitch("button", skin_image::kMouseClick, 16, 2));
    window_.skin.AddBitmap(MakeSwitch("stepper", skin_image::kMouseStep, 16, 4));
    window_.skin.AddBitmap(MakeSwitch("still", skin_image::kMouseUnset, 16, 2));
  }
  // Deletes each control still listed in the window, so a test that adds a box from its own stack
  // must take it out first. The list is then cleared so that no dangling pointers stay in the
  // window, which outlives this call.
  void TearDown() override {
    window_.Close();
    for (CVisualOb* c : window_.children_) delete c;
    window_.children_.clear();
    CVisualOb::SetClock(nullptr);
  }

  // A control at `at`, sized to its image, opened in the window.
  CMyBmpCtrl* Add(const char* name, CPoint at, float initial = 0.0f, bool toggle = false) {
    auto* ctrl = new CMyBmpCtrl(name, new RecordingMapper(&log_, initial));
    ctrl->SetToggle(toggle);
    // The control knows its image only by name and the images are in the window's skin, so it
    // joins the window before its size is asked for.
    window_.AddChild(ctrl, true);
    const CSize size = ctrl->GetDesiredSize();
    ctrl->SetRect(CRect(at.x, at.y, at.x + size.cx, at.y + size.cy));
    return ctrl;
  }
  ui::OffscreenWindow* Show() {
    win_ = window_.OpenOffscreen();
    return win_;
  }
  ui::WindowClient* Client() { return win_->Client(); }
  void Press(CPoint p, unsigned flags = 0) {
    // Moves the fake clock on by a second, so two presses in a row on the same spot count as
    // separate clicks.
    g_now += 1000;
    Client()->OnWindowLButtonDown(ui::kMouseLeft | flags, p);
  }

  SkinWindow window_{CRect(0, 0, 240, 160)};
  ui::OffscreenWindow* win_ = nullptr;
  // Holds values from all the controls of a test without saying which one sent them; tests clear
  // it before checking a new sequence.
  std::vector<float> log_;
};

TEST_F(BmpCtrl, ValueSelectsFrameHandleAndLitLength) {
  CMyBmpCtrl* knob = Add("knob", {0, 0});
  CMyBmpCtrl* vslider = Add("vslider", {30, 0});
  CMyBmpCtrl* hslider = Add("hslider", {50, 0});
  CMyBmpCtrl* bars = Add("bars", {160, 0});
  Show();
  struct Case {
    CMyBmpCtrl* ctrl;
    float value;
    int position;
  };
  // Positions are pixels, not frame numbers. For the vertical slider 0.25 gives 100 - 0.25 * 96 =
  // 76, for the horizontal one 0.25 * 92 = 23, and the bars light 5 of 10 steps of 4 pixels at
  // 0.5.
  const Case cases[] = {
      {knob, 0.0f, 0},      {knob, 0.5f, 32 * 24}, {knob, 1.0f, 63 * 24}, {vslider, 0.25f, 76},
      {vslider, 0.0f, 100}, {vslider, 1.0f, 4},    {hslider, 0.25f, 23},  {hslider, 1.0f, 92},
      {bars, 0.0f, 0},      {bars, 0.5f, 4 * 5},   {bars, 1.0f, 4 * 10},
  };
  for (const Case& c : cases) {
    c.ctrl->SetValue(c.value);
    EXPECT_EQ(c.ctrl->GetFramePosition(), c.position) << c.value;
  }
  EXPECT_TRUE(log_.empty());  // showing a value never reports it
}

TEST_F(BmpCtrl, AFullTurnAnimationShowsTheSameFrameAtBothEnds) {
  CMyBmpCtrl* knob = Add("knob", {0, 0});
  // Over a full turn 0 and 1 are the same angle: 0.5 falls on frame 32 of 64, and 1.0 would be
  // frame 64, which comes round to frame 0.
  knob->SetAnimation(0.0f, 1.0f);
  Show();
  auto* mapper = static_cast<RecordingMapper*>(knob->GetMapper());
  mapper->OnWidgetChanged(1.0f);
  EXPECT_EQ(knob->GetFramePosition(), 0);
  mapper->OnWidgetChanged(0.5f);
  EXPECT_EQ(knob->GetFramePosition(), 32 * 24);
  mapper->OnWidgetChanged(0.0f);
  EXPECT_EQ(knob->GetFramePosition(), 0);
}

TEST_F(BmpCtrl, DraggingMovesHalfAPercentPerPixelAndCtrlFineTunes) {
  CMyBmpCtrl* knob = Add("knob", {10, 10}, 0.5f);
  CMyBmpCtrl* hslider = Add("hslider", {60, 100}, 0.5f);
  Show();
  EXPECT_FLOAT_EQ(knob->GetPercent(), 50.0f);
  Press({20, 20});
  Client()->OnWindowMouseMove(ui::kMouseLeft, {20, 0});  // 20 pixels up
  EXPECT_FLOAT_EQ(knob->GetPercent(), 60.0f);
  // From y 0 to 100 with Ctrl held takes off only 10 percent, a tenth of a percent per pixel
  // against half a percent without it.
  Client()->OnWindowMouseMove(ui::kMouseLeft | ui::kMouseControl, {20, 100});  // 100 down, fine
  EXPECT_FLOAT_EQ(knob->GetPercent(), 50.0f);
  // Another 300 pixels down would take off 150 percent, so the value stops at 0.
  Client()->OnWindowMouseMove(ui::kMouseLeft, {20, 400});  // clamped at the end
  EXPECT_FLOAT_EQ(knob->GetPercent(), 0.0f);
  Client()->OnWindowLButtonUp(0, {20, 400});
  EXPECT_EQ(CVisualOb::GetCapture(), nullptr);
  EXPECT_FLOAT_EQ(log_.back(), 0.0f);

  Press({100, 106});
  // Ten pixels right add 5 percent; the 106 pixels up at the same time add nothing.
  Client()->OnWindowMouseMove(ui::kMouseLeft, {110, 0});  // horizontal: only x counts
  EXPECT_FLOAT_EQ(hslider->GetPercent(), 55.0f);
  Client()->OnWindowLButtonUp(0, {110, 0});
  // Without capture a move does nothing.
  Client()->OnWindowMouseMove(0, {200, 106});
  EXPECT_FLOAT_EQ(hslider->GetPercent(), 55.0f);
}

TEST_F(BmpCtrl, RotaryTurnsWithTheRimAndDragsOnTheCentreLine) {
  CMyBmpCtrl* knob = Add("rotary", {0, 0}, 0.5f);
  Show();
  // Around the rim from 9 o'clock to 12 o'clock: a quarter turn clockwise.
  Press({0, 20});
  // The image is 40 pixels wide, so its centre is (20, 20). The angle runs from pi to 1.5 pi in
  // eight steps, and as y grows downwards this goes from the left over to the top. Points are
  // rounded to whole pixels, hence the loose bounds below.
  for (int i = 1; i <= 8; ++i) {
    const float a = 3.14159265f * (1.0f + i / 16.0f);
    Client()->OnWindowMouseMove(ui::kMouseLeft,
                                {20 + static_cast<int>(std::lrint(20 * std::cos(a))),
                                 20 + static_cast<int>(std::lrint(20 * std::sin(a)))});
  }
  EXPECT_GT(knob->GetPercent(), 62.0f);
  EXPECT_LT(knob->GetPercent(), 80.0f);
  Client()->OnWindowLButtonUp(0, {20, 0});
  // Straight down the centre line: a drag of one percent per pixel.
  const float before = knob->GetPercent();
  Press({20, 10});
  // Ten moves of 2 pixels make 20 percent. The value starts above 62, so the drag cannot reach the
  // lower end and be cut short.
  for (int y = 12; y <= 30; y += 2) Client()->OnWindowMouseMove(ui::kMouseLeft, {20, y});
  EXPECT_NEAR(knob->GetPercent(), before - 20.0f, 0.01f);
  Client()->OnWindowLButtonUp(0, {20, 30});
}

TEST_F(BmpCtrl, ClickButtonsAreMomentaryOrToggleByMouseAndSpace) {
  CMyBmpCtrl* momentary = Add("button", {0, 0});
  CMyBmpCtrl* toggle = Add("button", {40, 0}, 1.0f, true);
  Show();
  Press({5, 5});
  EXPECT_FLOAT_EQ(momentary->GetPercent(), 100.0f);
  // Frame 1 of the two, each 16 pixels.
  EXPECT_EQ(momentary->GetFramePosition(), 16);
  Client()->OnWindowLButtonUp(0, {5, 5});
  EXPECT_FLOAT_EQ(momentary->GetPercent(), 0.0f);
  EXPECT_EQ(log_, (std::vector<float>{1.0f, 0.0f}));

  Press({45, 5});
  Client()->OnWindowLButtonUp(0, {45, 5});
  EXPECT_FLOAT_EQ(toggle->GetPercent(), 0.0f);  // toggled off and stays there
  Press({45, 5});
  Client()->OnWindowLButtonUp(0, {45, 5});
  EXPECT_FLOAT_EQ(toggle->GetPercent(), 100.0f);

  log_.clear();
  momentary->DoKeyDown(widget_keys::kSpace, 1, 0);
  EXPECT_FLOAT_EQ(momentary->GetPercent(), 100.0f);
  momentary->DoKeyUp(widget_keys::kSpace, 1, 0);
  EXPECT_FLOAT_EQ(momentary->GetPercent(), 0.0f);
  toggle->DoKeyDown(widget_keys::kSpace, 1, 0);
  toggle->DoKeyUp(widget_keys::kSpace, 1, 0);
  EXPECT_FLOAT_EQ(toggle->GetPercent(), 0.0f);
  // The momentary button reports both press and release, the toggle just once for the whole key
  // stroke, which makes three entries.
  EXPECT_EQ(log_, (std::vector<float>{1.0f, 0.0f, 0.0f}));
}

TEST_F(BmpCtrl, StepSwitchAdvancesOneFrameAPressAndWraps) {
  CMyBmpCtrl* stepper = Add("stepper", {0, 0});
  Show();
  std::vector<int> frames;
  for (int i = 0; i < 5; ++i) {
    Press({5, 5});
    Client()->OnWindowLButtonUp(0, {5, 5});
    frames.push_back(stepper->GetFramePosition() / 16);
  }
  // Four frames: the fourth press wraps from 3 to 0 and the fifth starts over.
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 0, 1}));
}

TEST_F(BmpCtrl, ArrowKeysStepOnePercentOnDraggableControls) {
  CMyBmpCtrl* knob = Add("knob", {0, 0}, 0.5f);
  CMyBmpCtrl* button = Add("button", {40, 0});
  Show();
  for (unsigned key : {widget_keys::kUp, widget_keys::kRight, widget_keys::kRight})
    knob->DoKeyDown(key, 1, 0);
  knob->DoKeyDown(widget_keys::kDown, 1, 0);
  // Three steps up and one down from 50.
  EXPECT_FLOAT_EQ(knob->GetPercent(), 52.0f);
  knob->SetValue(0.0f);
  // At the lower end a further step down leaves the value at 0.
  knob->DoKeyDown(widget_keys::kLeft, 1, 0);
  EXPECT_FLOAT_EQ(knob->GetPercent(), 0.0f);
  button->DoKeyDown(widget_keys::kUp, 1, 0);
  EXPECT_FLOAT_EQ(button->GetPercent(), 0.0f);
}

TEST_F(BmpCtrl, DisplayOnlyImagesLetClicksThroughAndReadOnlyIgnoresThem) {
  vtest::Box behind(CRect(0, 0, 240, 160), 0);
  window_.AddChild(&behind, false);
  CMyBmpCtrl* bars = Add("bars", {0, 0});
  CMyBmpCtrl* still = Add("still", {40, 0});
  CMyBmpCtrl* knob = Add("knob", {80, 0});
  knob->SetStyle(vstyle::kReadOnly, true);
  Show();
  EXPECT_FALSE(bars->IsHitTarget());
  EXPECT_FALSE(still->IsHitTarget());
  Press({5, 5});
  Press({45, 5});
  // Counted before the read-only knob is pressed, so this covers just the two presses on the
  // display-only images.
  EXPECT_EQ(behind.log.size(), 2u);
  Press({90, 10});
  Client()->OnWindowMouseMove(ui::kMouseLeft, {90, 0});
  EXPECT_EQ(CVisualOb::GetCapture(), nullptr);
  EXPECT_FLOAT_EQ(knob->GetPercent(), 0.0f);
  // The box lives on this test's stack, and TearDown would otherwise delete it.
  window_.children_.remove(&behind);
}

TEST_F(BmpCtrl, AMissingImageLeavesTheControlClosedAndInert) {
  CMyBmpCtrl* ctrl = Add("no_such_image", {0, 0});
  // With no image to measure, the control asks for 20 by 20, which gives the presses below a place
  // to land.
  EXPECT_EQ(ctrl->GetDesiredSize(), CSize(20, 20));
  ui::OffscreenWindow* win = Show();
  EXPECT_FALSE(ctrl->IsOpen());
  // Painting the window must also cope with the control that did not open.
  win->Update();
  Press({5, 5});
  Client()->OnWindowMouseMove(ui::kMouseLeft, {5, 0});
  Client()->OnWindowLButtonUp(0, {5, 0});
  ctrl->DoKeyDown(widget_keys::kUp, 1, 0);
  EXPECT_TRUE(log_.empty());
}

TEST_F(BmpCtrl, ControlsLookAsTheirValuesSay) {
  // Made with new, unlike a box on the stack, because TearDown deletes it with the controls.
  window_.AddChild(new vtest::Box(CRect(0, 0, 240, 160), RGB(200, 200, 190)), false);
  Add("knob", {10, 10}, 0.0f);
  Add("knob", {40, 10}, 0.5f);
  Add("knob", {70, 10}, 1.0f);
  Add("rotary", {100, 10}, 0.25f);
  Add("vslider", {150, 10}, 0.25f);
  Add("hslider", {10, 120}, 0.75f);
  Add("bars", {180, 10}, 0.6f);
  Add("button", {200, 10}, 1.0f, true);
  // Four frames lie at thirds of the range, so 2/3 shows frame 2.
  Add("stepper", {200, 40}, 2.0f / 3.0f);
  ui::OffscreenWindow* win = Show();
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "bmp_ctrl_states"));
}

}  // namespace
