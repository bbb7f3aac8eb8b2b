// Text labels and text buttons: size and colour from the skin font, a bound
// parameter's text, momentary and toggle buttons, the menu action on
// release, and how they look.
#include <gtest/gtest.h>

#include "document/ug.h"
#include "gui/controls/widgets/text_label.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "widget_test_support.h"

using wtest::SkinWindow;
using wtest::TestParam;

namespace {

// Fixture whose window outlives the objects of a test: the labels and buttons are locals of the
// test body, while window_ is a member destroyed after that body returns. A test that adds its
// objects to the window therefore ends with Done(); the ones that never add them need no such
// step.
class TextLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    // Ten seconds is far beyond the double-click time, so the first press of a test counts as a
    // fresh one.
    guitest::g_now += 10000;
    window_.skin.AddFont(
        std::make_unique<SkinFontInfo>("control_label", "DejaVu Sans", 12, RGB(255, 220, 0)));
  }
  void TearDown() override { CVisualOb::SetClock(nullptr); }
  // Closes the window while the test's objects still live.
  void Done() {
    // Close comes first, while the child list is still complete; clearing it then drops the plain
    // pointers to the test's locals before those go out of scope.
    window_.Close();
    window_.children_.clear();
  }
  SkinWindow window_{CRect(0, 0, 160, 60)};
};

TEST_F(TextLabel, SizeAndColourComeFromTheSkinFont) {
  CMyTextLabel empty("", CRect(0, 0, 10, 10), true);
  CMyTextLabel word("Cutoff", CRect(0, 20, 80, 36), true);
  window_.AddChild(&empty, true);
  window_.AddChild(&word, true);
  // Both sizes are taken before the window opens; the text colour is checked only after it.
  const CSize e = empty.GetDesiredSize();
  const CSize w = word.GetDesiredSize();
  EXPECT_GT(e.cy, 10);  // one line of a 12-pixel font
  EXPECT_EQ(e.cy, w.cy);
  EXPECT_GT(w.cx, e.cx);
  window_.OpenOffscreen();
  EXPECT_EQ(word.GetTextColor(), RGB(255, 220, 0));  // white means "take the skin's"
  word.SetTextColor(RGB(10, 20, 30));
  // Reopening repeats the step at which a white label takes the skin's colour, so this shows that
  // a colour set explicitly survives it.
  word.Close();
  word.Open();
  EXPECT_EQ(word.GetTextColor(), RGB(10, 20, 30));
  Done();
}

TEST_F(TextLabel, BoundLabelShowsTheParameterTextAndTitleChanges) {
  TestParam p;
  // The value is a zero-based index into the list: "1" gives Square, "2" gives Sine.
  p.type = datatype::kEnum;
  p.list = "Saw,Square,Sine";
  p.value = "1";
  CMyTextLabel label("", CRect(0, 0, 60, 16), false);
  label.SetParameter(&p);
  EXPECT_EQ(label.GetText(), "Square");
  p.SetValueText("2");
  EXPECT_EQ(label.GetText(), "Sine");
  CString title("Osc 2");
  // A title notification carries a pointer to the new text, which replaces the parameter's text
  // even while the parameter stays bound.
  label.OnNotify(nullptr, notify::kTitleChanged, &title);
  EXPECT_EQ(label.GetText(), "Osc 2");
}

TEST_F(TextLabel, ButtonsWriteTheirParameterMomentarilyOrAsToggle) {
  TestParam p;
  p.type = datatype::kBool;
  p.list = "range 0,1";
  CMyTextButton momentary("Hold", CRect(0, 0, 40, 16), RGB(255, 0, 0), RGB(80, 80, 80), nullptr);
  CMyTextButton toggle("Latch", CRect(50, 0, 90, 16), RGB(255, 0, 0), RGB(80, 80, 80), nullptr);
  toggle.SetToggle(true);
  // A second parameter of the same kind keeps the two buttons' writes apart.
  TestParam q;
  q.type = p.type;
  q.list = p.list;
  momentary.SetParameter(&p);
  toggle.SetParameter(&q);
  window_.AddChild(&momentary, true);
  window_.AddChild(&toggle, true);
  ui::OffscreenWindow* win = window_.OpenOffscreen();
  // The point (5,5) lies in the momentary button only, since the toggle starts at x = 50.
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {5, 5});
  EXPECT_EQ(p.value, "1");
  EXPECT_EQ(momentary.GetTextColor(), RGB(255, 0, 0));
  win->Client()->OnWindowLButtonUp(0, {5, 5});
  EXPECT_EQ(p.value, "0");
  EXPECT_EQ(momentary.GetTextColor(), RGB(80, 80, 80));

  toggle.DoKeyDown(widget_keys::kSpace, 1, 0);
  toggle.DoKeyUp(widget_keys::kSpace, 1, 0);
  EXPECT_EQ(q.value, "1");
  toggle.DoKeyDown(widget_keys::kSpace, 1, 0);
  EXPECT_EQ(q.value, "0");
  // Counted after the second press, so a write on the release would show even if it stored the
  // same value.
  const int writes = q.set_count;
  toggle.DoKeyUp(widget_keys::kSpace, 1, 0);
  EXPECT_EQ(q.set_count, writes);  // a toggle writes nothing on release
  Done();
}

TEST_F(TextLabel, MenuButtonRunsItsActionOnReleaseOnly) {
  struct Module : CUG {
    void OnCommand(int command) override { commands.push_back(command); }
    std::vector<int> commands;
  } module;
  // The action points at module, which is declared first and so is destroyed after the button.
  CMyTextButton help(
      "?", CRect(0, 0, 20, 16), 0, 0,
      new control_mapper_bmc_menu(control_mapper_bmc_menu::kShowHelp, &module, nullptr, nullptr));
  help.DoKeyDown(widget_keys::kSpace, 1, 0);
  EXPECT_TRUE(module.commands.empty());
  help.DoKeyUp(widget_keys::kSpace, 1, 0);
  EXPECT_EQ(module.commands, (std::vector<int>{control_mapper_bmc_menu::kHelpCommand}));
}

TEST_F(TextLabel, LabelsLookAsAligned) {
  vtest::Box background(CRect(0, 0, 160, 60), RGB(30, 40, 60));
  CMyTextLabel left("Left", CRect(4, 2, 156, 18), true);
  CMyTextLabel centred("Centre", CRect(4, 22, 156, 38), false);
  centred.SetCentered(true);
  centred.SetBkColor(RGB(0, 90, 120));
  // Right alignment is a flag of the label family's subclasses.
  struct RightLabel : CMyTextLabel {
    RightLabel(const CString& text, const CRect& rect) : CMyTextLabel(text, rect, true) {
      SetFlag(kRightAligned, true);
    }
  } right("Right", CRect(4, 42, 156, 58));
  right.SetTextColor(RGB(250, 250, 250));
  // SetUp adds no font under this name, so the image also covers a label whose font category it
  // did not supply.
  right.SetFontName("missing category");
  // Added with false, the box goes behind the labels, which are added with true.
  window_.AddChild(&background, false);
  for (CMyTextLabel* l : {&left, &centred, static_cast<CMyTextLabel*>(&right)})
    window_.AddChild(l, true);
  ui::OffscreenWindow* win = window_.OpenOffscreen();
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "text_labels"));
  Done();
}

}  // namespace
