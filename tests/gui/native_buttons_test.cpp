// Push button, browse button, track bar and spin control as a user meets
// them: what they write while held, dragged or stepped, what a cancelled
// file prompt leaves, and how they look.
#include <gtest/gtest.h>

#include "gui/controls/widgets/native_buttons.h"
#include "gui/controls/widgets/native_edit.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "widget_test_support.h"

using wtest::SkinWindow;
using wtest::TestParam;

namespace {

// Drives push button, browse button, track bar and spin control through an offscreen window with
// direct mouse and key calls, then compares the parameter's text with what the action should have
// written. Each test declares its widgets as locals, adds them to window_, and stores the opened
// window in win_. Client() and Press() dereference win_, so opening has to come first. Done()
// comes last in each test.
class NativeButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    // The fake clock is shared by the GUI tests and keeps its value between them, so a jump of ten
    // seconds separates this test's presses from earlier ones.
    guitest::g_now += 10000;
    window_.skin.AddFont(std::make_unique<SkinFontInfo>("control_edit", "DejaVu Sans", 11, 0));
  }
  // Clock and prompt handler are static settings that outlive the fixture, so both are reset here.
  void TearDown() override {
    CVisualOb::SetClock(nullptr);
    CMyBrowseButton::SetPromptHandler(nullptr);
  }
  // The widgets are locals of the test body and die before window_, which holds plain pointers to
  // them. Closing and emptying the list must happen while they still exist.
  void Done() {
    window_.Close();
    window_.children_.clear();
  }
  ui::WindowClient* Client() { return win_->Client(); }
  // Sends no release, so the button stays held until the test sends one. The one-second step keeps
  // successive presses from pairing as a double click.
  void Press(CPoint p) {
    guitest::g_now += 1000;
    Client()->OnWindowLButtonDown(ui::kMouseLeft, p);
  }

  SkinWindow window_{CRect(0, 0, 160, 80)};
  ui::OffscreenWindow* win_ = nullptr;
};

TEST_F(NativeButtons, PushButtonWritesOneWhileHeldByMouseAndSpace) {
  TestParam p;
  p.type = datatype::kBool;
  p.list = "range 0,1";
  std::vector<float> mapped;
  CMyButton button("Go", CRect(10, 10, 50, 30), new wtest::RecordingMapper(&mapped));
  button.SetParameter(&p);
  window_.AddChild(&button, true);
  win_ = window_.OpenOffscreen();
  Press({20, 20});
  EXPECT_EQ(p.value, "1");
  EXPECT_FLOAT_EQ(button.GetPosition(), 1.0f);
  Client()->OnWindowLButtonUp(0, {100, 70});  // released outside: still a release
  EXPECT_EQ(p.value, "0");
  button.DoKeyDown(widget_keys::kSpace, 1, 0);
  EXPECT_EQ(p.value, "1");
  button.DoKeyUp(widget_keys::kSpace, 1, 0);
  EXPECT_EQ(p.value, "0");
  // Two press and release pairs, mouse then space. Exactly four entries also means that attaching
  // the parameter and opening the window sent nothing to the mapper.
  EXPECT_EQ(mapped, (std::vector<float>{1, 0, 1, 0}));
  EXPECT_EQ(CMyButton("", CRect(), nullptr).GetDesiredSize(), CSize(20, 15));
  Done();
}

TEST_F(NativeButtons, TrackBarShowsAndSetsTheNormalisedValueUpsideDown) {
  TestParam p;
  p.type = datatype::kEnum;
  p.list = "range 0,100";
  p.value = "25";
  CMySliderCtrl slider;
  slider.SetRect(CRect(10, 10, 40, 66));
  slider.SetParameter(&p);
  window_.AddChild(&slider, true);
  win_ = window_.OpenOffscreen();
  // The position counts from the top: 25 in a range of 0 to 100 sits at 100 - 25 = 75.
  EXPECT_EQ(slider.GetPos(), 75);
  Press({20, 10});  // the top of the track
  EXPECT_EQ(p.value, "100");
  Client()->OnWindowMouseMove(ui::kMouseLeft, {20, 200});  // dragged past the bottom
  EXPECT_EQ(p.value, "0");
  Client()->OnWindowLButtonUp(0, {20, 200});
  // Up raises the value by one step from the 0 left by the drag.
  slider.DoKeyDown(widget_keys::kUp, 1, 0);
  EXPECT_EQ(p.value, "1");
  Done();
}

TEST_F(NativeButtons, SpinCountsInItsRangeAndCommitsThroughItsBuddy) {
  // Without parameter or buddy the control keeps its own range of 1 to 128.
  CMySpinButtonCtrl free_spin;
  free_spin.SetRect(CRect(100, 10, 118, 30));
  TestParam p;
  p.type = datatype::kEnum;
  p.list = "range 1,3";
  p.value = "2";
  CMyEdit buddy(CRect(10, 40, 60, 58), datatype::kEnum);
  buddy.SetParameter(&p);
  CMySpinButtonCtrl spin;
  spin.SetRect(CRect(60, 40, 78, 60));
  spin.SetBuddy(&buddy);
  spin.SetParameter(&p);
  // The list's type is spelled out because pointers to different classes give a braced list no
  // common type to deduce.
  for (CVisualOb* v : std::initializer_list<CVisualOb*>{&free_spin, &buddy, &spin})
    window_.AddChild(v, true);
  win_ = window_.OpenOffscreen();
  EXPECT_EQ(free_spin.GetMin(), 1);
  EXPECT_EQ(free_spin.GetMax(), 128);
  EXPECT_EQ(free_spin.GetPos(), 1);
  // 127 steps reach 128 from 1; the remaining 73 must not wrap or overshoot.
  for (int i = 0; i < 200; ++i) free_spin.DoKeyDown(widget_keys::kUp, 1, 0);
  EXPECT_EQ(free_spin.GetPos(), 128);

  // The control spans y 40 to 60, so 42 falls in the upper half and 58 in the lower.
  Press({65, 42});  // the upper arrow
  EXPECT_EQ(p.value, "3");
  EXPECT_EQ(buddy.GetText(), "3");
  Press({65, 42});
  EXPECT_EQ(p.value, "3");  // the end of the range
  Press({65, 58});
  EXPECT_EQ(p.value, "2");
  // The value is 2 and the minimum 1, so an unchanged value after the next press comes from the
  // lock, not from the range's end.
  p.editable = false;
  p.NotifyEditableChanged();
  Press({65, 58});
  EXPECT_EQ(p.value, "2");
  Done();
}

TEST_F(NativeButtons, BrowseWritesTheChosenPathAndACancelChangesNothing) {
  struct FileParam : TestParam {
    CString GetFileExtension() override { return "sf2"; }
  } p;
  p.type = datatype::kText;
  p.value = "old.sf2";
  CMyBrowseButton browse;
  browse.SetRect(CRect(10, 10, 30, 30));
  browse.SetParameter(&p);
  window_.AddChild(&browse, true);
  win_ = window_.OpenOffscreen();
  EXPECT_EQ(browse.GetExtension(), "sf2");
  // Static, so the lambda can write to it without a capture.
  static CString asked;
  // The path arrives holding the current value. This handler changes it and still returns false,
  // so the test shows that a cancel discards even an altered path.
  CMyBrowseButton::SetPromptHandler([](CVisualOb*, const CString& ext, CString& path) {
    asked = ext + ":" + path;
    path = "/tmp/elsewhere.sf2";
    return false;
  });
  Press({20, 20});
  EXPECT_EQ(asked, "sf2:old.sf2");
  EXPECT_EQ(p.value, "old.sf2");
  CMyBrowseButton::SetPromptHandler([](CVisualOb*, const CString&, CString& path) {
    path = "/tmp/new.sf2";
    return true;
  });
  Press({20, 20});
  EXPECT_EQ(p.value, "/tmp/new.sf2");
  EXPECT_EQ(browse.GetPath(), "/tmp/new.sf2");
  Done();
}

TEST_F(NativeButtons, ButtonsTrackBarAndSpinLookAsExpected) {
  vtest::Box background(CRect(0, 0, 160, 80), RGB(212, 208, 200));
  TestParam p;
  p.type = datatype::kEnum;
  p.list = "range 0,100";
  p.value = "30";
  CMyButton button("Play", CRect(10, 10, 60, 30), nullptr);
  CMyButton held("Hold", CRect(10, 40, 60, 60), nullptr);
  CMyBrowseButton browse;
  browse.SetRect(CRect(70, 10, 90, 30));
  CMySliderCtrl slider;
  slider.SetRect(CRect(100, 10, 130, 66));
  slider.SetParameter(&p);
  CMySpinButtonCtrl spin;
  spin.SetRect(CRect(136, 10, 154, 30));
  window_.AddChild(&background, false);
  for (CVisualOb* v : std::initializer_list<CVisualOb*>{&button, &held, &browse, &slider, &spin})
    window_.AddChild(v, true);
  win_ = window_.OpenOffscreen();
  Press({20, 50});  // "Hold" is drawn pressed
  // Painting comes before the copy, and the release after it, so the image shows the held button.
  win_->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win_->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "native_buttons"));
  Client()->OnWindowLButtonUp(0, {20, 50});
  Done();
}

}  // namespace
