// The sequencer panel's "Clear" and "Copy" buttons: their menu mappers
// clear the current pattern and open the "Pattern Copy" dialog over the
// panel, which proposes the current pattern, copies it over the range the
// user enters, refuses numbers outside 0..32 and goes on "Close".
#include <gtest/gtest.h>

#include <memory>

#include "document/modules/pattern_sequencer.h"
#include "gui/controls/widgets/control_mapper.h"
#include "gui/controls/widgets/native_buttons.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/controls/widgets/pattern_copy_dialog.h"
#include "gui/framework/skins/skin_font_info.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/message_capture.h"
#include "test_clock.h"
#include "widget_test_support.h"

namespace {

// Drives a drum sequencer through two buttons in an offscreen window, with mouse and key events
// sent straight to the window's client. SetUp gives each button a mapper that holds a raw pointer
// to the sequencer; a click then clears the current pattern or adds the dialog to the window's
// children, where Dialog() finds it. The tests judge the outcome by the step masks in the
// sequencer and by the captured messages. SetUp has to finish before Click or Type is used, since
// both go through the window it opens last.
class SequencerButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    Module_Info* type = GetModuleRegistry().FindModule("Drum Sequencer");
    ASSERT_NE(type, nullptr);
    drums_.reset(dynamic_cast<CDrumSeq*>(type->CreateDocObject()));
    ASSERT_NE(drums_, nullptr);
    ASSERT_EQ(drums_->CurrentPattern(), 1);
    window_.skin.AddFont(std::make_unique<SkinFontInfo>("control_edit", "DejaVu Sans", 11, 0));
    window_.AddChild(&background_, false);
    // Clear spans x 4 to 43 and Copy x 48 to 87, both y 4 to 24, so the fixed points {20, 14} and
    // {60, 14} in the tests fall on Clear and Copy. If a button moves, those points must move too.
    for (auto [caption, action, left] :
         {std::tuple{"Clear", control_mapper_bmc_menu::kClearPattern, 4},
          std::tuple{"Copy", control_mapper_bmc_menu::kCopyPattern, 48}}) {
      auto* button =
          new CMyButton(caption, CRect(left, 4, left + 39, 24),
                        new control_mapper_bmc_menu(action, drums_.get(), nullptr, drums_.get()));
      window_.AddOwnedChild(button, true);
    }
    win_ = window_.OpenOffscreen();
  }
  void TearDown() override {
    // background_ is a member destroyed before window_, so the children list is emptied while both
    // still exist and keeps no pointer to it.
    window_.Close();
    window_.children_.clear();
    CVisualOb::SetClock(nullptr);
  }
  static void TearDownTestSuite() { gfx::ReleaseFontCaches(); }

  void Click(CPoint p) {
    guitest::g_now += 1000;
    win_->Client()->OnWindowLButtonDown(ui::kMouseLeft, p);
    win_->Client()->OnWindowLButtonUp(0, p);
  }
  void Type(const char* text) {
    for (const char* c = text; *c != 0; ++c)
      win_->Client()->OnWindowChar(static_cast<unsigned char>(*c));
  }
  // Returns the first dialog among the window's children, or null, which is how the tests tell
  // that it has closed.
  dlg_pattern_copy* Dialog() {
    for (CVisualOb* c : window_.children_)
      if (auto* d = dynamic_cast<dlg_pattern_copy*>(c)) return d;
    return nullptr;
  }
  // Replaces a field's text as a user does: click it (all selected), type.
  void Enter(dlg_pattern_copy* d, dlg_pattern_copy::Field f, const char* text) {
    const CRect r = d->GetField(f)->GetRect();
    Click(Centre(r));
    d->GetField(f)->SetFocus();
    Type(text);
  }
  static CPoint Centre(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // Stops at the first step whose masks differ, so one changed step is enough to tell two patterns
  // apart.
  bool SameAs(int pattern, int other) {
    for (int s = 0; s < CPattSeq::kMaxSteps; ++s)
      if (drums_->Mask(pattern, s) != drums_->Mask(other, s)) return false;
    return true;
  }

  // Stands before window_ so that it is destroyed after it: the buttons' mappers keep raw pointers
  // to the sequencer.
  std::unique_ptr<CDrumSeq> drums_;
  wtest::SkinWindow window_{CRect(0, 0, 240, 160)};
  vtest::Box background_{CRect(0, 0, 240, 160), RGB(90, 90, 110)};
  ui::OffscreenWindow* win_ = nullptr;
  MessageCapture capture_;
};

TEST_F(SequencerButtons, CopyOpensTheDialogWhichCopiesTheRangeAndCloses) {
  drums_->SetMask(1, 7, 0x1234);  // pattern 1 differs from every other
  ASSERT_FALSE(SameAs(1, 2));
  Click({60, 14});
  dlg_pattern_copy* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetField(dlg_pattern_copy::kFrom)->GetText(), "1");
  EXPECT_EQ(dialog->GetField(dlg_pattern_copy::kFirst)->GetText(), "2");
  EXPECT_EQ(dialog->GetField(dlg_pattern_copy::kLast)->GetText(), "2");
  win_->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win_->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "pattern_copy_dialog"));

  // The panel behind takes no clicks while the dialog is up.
  Click({20, 14});
  // The click fell on Clear, which would have emptied pattern 1. Its first step holds notes
  // without the test setting them, so a non-zero mask shows that Clear did not run.
  EXPECT_NE(drums_->Mask(1, 0), 0u);

  // The range includes both ends: with the first pattern left at 2 and the last set to 4, patterns
  // 2, 3 and 4 match pattern 1 and pattern 5 still differs.
  Enter(dialog, dlg_pattern_copy::kLast, "4");
  Click(Centre(dialog->CopyButton()));
  for (int p = 2; p <= 4; ++p) EXPECT_TRUE(SameAs(p, 1)) << p;
  EXPECT_FALSE(SameAs(5, 1));
  EXPECT_TRUE(capture_.messages.empty());

  // Out of range or not a number: the message, nothing copied.
  for (const char* bad : {"33", "-1", "x", ""}) {
    // Patterns 2 to 4 already equal pattern 1, so the range now ends at 9, a pattern that still
    // differs and would give a copy away.
    Enter(dialog, dlg_pattern_copy::kLast, "9");
    Enter(dialog, dlg_pattern_copy::kFirst, bad);
    // Emptied for each input, so the comparison below demands exactly one message from this click.
    capture_.messages.clear();
    Click(Centre(dialog->CopyButton()));
    EXPECT_EQ(capture_.messages,
              std::vector<std::string>{"Please enter an integer between 0 and 32."})
        << bad;
    EXPECT_FALSE(SameAs(9, 1)) << bad;
  }

  Click(Centre(dialog->CloseButton()));
  EXPECT_EQ(Dialog(), nullptr);
  Click({20, 14});  // the panel takes clicks again
  EXPECT_EQ(drums_->Mask(1, 0), 0u);
}

TEST_F(SequencerButtons, ClearEmptiesTheCurrentPatternOnRelease) {
  drums_->SetPattern(3);
  drums_->SetMask(3, 5, 0x2);
  drums_->SetMask(1, 5, 0x2);
  // Press and release are sent separately instead of through Click, so that the mask can be read
  // between them.
  win_->Client()->OnWindowLButtonDown(ui::kMouseLeft, {20, 14});
  EXPECT_EQ(drums_->Mask(3, 5), 0x2u);  // nothing on press
  win_->Client()->OnWindowLButtonUp(0, {20, 14});
  for (int s = 0; s < CPattSeq::kMaxSteps; ++s) EXPECT_EQ(drums_->Mask(3, s), 0u) << s;
  EXPECT_EQ(drums_->Mask(1, 5), 0x2u);  // other patterns stay
}

TEST(SequencerMenuMapper, ClearAndCopyWithoutASequencerDoNothing) {
  vtest::Box owner_box(CRect(0, 0, 10, 10), 0);
  CUG owner;
  for (int action :
       {control_mapper_bmc_menu::kClearPattern, control_mapper_bmc_menu::kCopyPattern}) {
    // The last argument, the sequencer in the fixture's buttons, is null here. The mapper still
    // gets an anchor, and the check afterwards is that this box gained no child.
    control_mapper_bmc_menu mapper(action, &owner, nullptr, nullptr);
    mapper.SetAnchor(&owner_box);
    mapper.OnWidgetChanged(0.0f);
  }
  EXPECT_TRUE(owner_box.children_.empty());
}

}  // namespace
