// The edit box and drop-down list drawn by us: typing, caret and selection,
// commit on leaving, Enter and Tab moving on, choosing from the dropped
// list with mouse and keys, and how they look.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/controls/widgets/native_edit.h"
#include "platform/ui/popup_look.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "widget_test_support.h"

using wtest::SkinWindow;
using wtest::TestParam;

namespace {

class NativeEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    window_.skin.AddFont(std::make_unique<SkinFontInfo>("control_edit", "DejaVu Sans", 11, 0));
    text_.type = datatype::kText;
    text_.value = "Lead";
    list_.type = datatype::kEnum;
    list_.list = "Saw,Square=4,Sine,Noise=9";
    list_.value = "5";
  }
  void TearDown() override { CVisualOb::SetClock(nullptr); }
  void Done() {
    window_.Close();
    window_.children_.clear();
  }
  void Click(CPoint p) {
    guitest::g_now += 1000;
    win_->Client()->OnWindowLButtonDown(ui::kMouseLeft, p);
    win_->Client()->OnWindowLButtonUp(0, p);
  }
  void Type(const char* text) {
    for (const char* c = text; *c != 0; ++c)
      win_->Client()->OnWindowChar(static_cast<unsigned char>(*c));
  }
  void Key(unsigned key) {
    win_->Client()->OnWindowKeyDown(key, 0);
    win_->Client()->OnWindowKeyUp(key, 0);
  }

  SkinWindow window_{CRect(0, 0, 160, 130)};
  ui::OffscreenWindow* win_ = nullptr;
  TestParam text_;
  TestParam list_;
};

TEST_F(NativeEdit, TypingReplacesTheSelectionAndCommitsOnceOnLeaving) {
  CMyEdit edit(CRect(10, 10, 110, 28), datatype::kText);
  CMyEdit other(CRect(10, 40, 110, 58), datatype::kText);
  edit.SetParameter(&text_);
  window_.AddChild(&edit, true);
  window_.AddChild(&other, true);
  win_ = window_.OpenOffscreen();
  EXPECT_EQ(edit.GetText(), "Lead");

  Click({20, 15});  // the first click focuses and selects everything
  EXPECT_EQ(CVisualOb::GetFocusObject(), &edit);
  EXPECT_EQ(edit.GetSelectionStart(), 0);
  EXPECT_EQ(edit.GetSelectionEnd(), 4);
  Type("Bass");
  EXPECT_EQ(edit.GetText(), "Bass");
  Key(widget_keys::kBackspace);
  Key(widget_keys::kHome);
  Key(widget_keys::kDelete);
  Type("b");
  EXPECT_EQ(edit.GetText(), "bas");
  EXPECT_EQ(text_.value, "Lead");  // nothing written while typing
  Click({20, 45});                 // leaving commits
  EXPECT_EQ(text_.value, "bas");
  EXPECT_EQ(text_.set_count, 1);
  Click({20, 15});
  Click({20, 45});  // leaving without typing commits nothing
  EXPECT_EQ(text_.set_count, 1);

  text_.SetValueText("Pad");  // the parameter's changes show
  EXPECT_EQ(edit.GetText(), "Pad");
  Done();
}

TEST_F(NativeEdit, EnterAndTabMoveOnWithoutEnteringText) {
  CMyEdit first(CRect(10, 10, 110, 28), datatype::kText);
  CMyEdit second(CRect(10, 40, 110, 58), datatype::kText);
  first.SetParameter(&text_);
  first.SetTabIndex(0);
  second.SetTabIndex(1);
  window_.AddChild(&first, true);
  window_.AddChild(&second, true);
  win_ = window_.OpenOffscreen();
  Click({20, 15});
  Key(widget_keys::kEnd);
  Type("s\r");
  EXPECT_EQ(CVisualOb::GetFocusObject(), &second);
  EXPECT_EQ(text_.value, "Leads");  // moving on commits
  Type("\t");
  EXPECT_EQ(CVisualOb::GetFocusObject(), &first);
  EXPECT_EQ(first.GetText(), "Leads");
  Done();
}

TEST_F(NativeEdit, ReadOnlyEditsAndLongTextsAreHandledSafely) {
  CMyEdit edit(CRect(10, 10, 110, 28), datatype::kText);
  text_.editable = false;  // the parameter's state decides when the edit opens
  edit.SetParameter(&text_);
  window_.AddChild(&edit, true);
  win_ = window_.OpenOffscreen();
  Click({20, 15});
  Type("xyz");
  Key(widget_keys::kBackspace);
  EXPECT_EQ(edit.GetText(), "Lead");
  text_.editable = true;
  text_.NotifyEditableChanged();
  Type("x");
  EXPECT_EQ(edit.GetText(), "x");
  edit.SetText(CString(std::string(300, 'a') + "\xC3\xA9"));
  edit.CommitText();
  EXPECT_EQ(text_.value.GetLength(), 255);
  edit.SetText(CString(std::string(254, 'a') + "\xC3\xA9"));  // the cut falls inside a character
  edit.CommitText();
  EXPECT_EQ(text_.value, CString(std::string(254, 'a')));
  Done();
}

TEST_F(NativeEdit, DropDownListChoosesByMouseAndKeys) {
  CMyCombobox combo(CRect(10, 10, 100, 28));
  combo.SetParameter(&list_);
  window_.AddChild(&combo, true);
  win_ = window_.OpenOffscreen();
  ASSERT_EQ(combo.GetCount(), 4);
  EXPECT_EQ(combo.GetItemText(2), "Sine");
  EXPECT_EQ(combo.GetCurSel(), 2);  // value 5

  ui::OffscreenMenuPresenter popups;
  ui::PopupMenuPresenter* previous = ui::SetPopupMenuPresenter(&popups);
  Click({50, 15});
  ASSERT_TRUE(combo.IsDropped());
  // The list is a popup of its own below the box, at least as wide, with
  // every entry and the shown one lit; the window keeps its panel.
  ASSERT_TRUE(popups.IsShowing());
  const CRect list = popups.ScreenRect();
  EXPECT_EQ(list.TopLeft(), CPoint(10, 28));
  EXPECT_GE(list.Width(), 90);
  ASSERT_EQ(popups.Tracker().Layout().rows.size(), 4u);
  EXPECT_EQ(popups.Tracker().Highlight(), 2);
  EXPECT_EQ(window_.children_, (std::list<CVisualOb*>{&combo}));
  popups.Click(popups.ItemCentre(0));
  EXPECT_FALSE(combo.IsDropped());
  EXPECT_EQ(list_.value, "0");
  EXPECT_EQ(combo.GetCurSel(), 0);

  Click({50, 15});
  popups.Key(ui::MenuTracker::kDown);
  popups.Key(ui::MenuTracker::kDown);
  popups.Key(ui::MenuTracker::kReturn);
  EXPECT_EQ(list_.value, "5");
  // A press dragged onto an entry and released there chooses it.
  Click({50, 15});
  popups.Press(popups.ItemCentre(2));
  popups.Move(popups.ItemCentre(3));
  popups.Release(popups.ItemCentre(3));
  EXPECT_EQ(list_.value, "9");
  Click({50, 15});
  popups.Key(ui::MenuTracker::kHome);
  popups.Key(ui::MenuTracker::kReturn);
  EXPECT_EQ(list_.value, "0");
  Click({50, 15});
  // Outside the list (the popup has the pointer): closes without a choice.
  popups.Press({150 - list.left, 120 - list.top});
  EXPECT_FALSE(combo.IsDropped());
  EXPECT_FALSE(popups.IsShowing());
  EXPECT_EQ(list_.value, "0");

  Key(widget_keys::kDown);  // closed: the arrows choose at once
  EXPECT_EQ(list_.value, "4");
  Key(widget_keys::kUp);
  Key(widget_keys::kUp);
  EXPECT_EQ(list_.value, "0");

  Click({50, 15});
  EXPECT_TRUE(popups.IsShowing());
  Done();  // the window goes: its list goes without a choice
  EXPECT_FALSE(popups.IsShowing());
  EXPECT_EQ(list_.value, "0");
  ui::SetPopupMenuPresenter(previous);
}

// Without room below, the list opens above the box instead of covering it.
TEST_F(NativeEdit, DropDownListNearTheScreensBottomOpensAboveTheBox) {
  CMyCombobox combo(CRect(10, 100, 100, 118));
  combo.SetParameter(&list_);
  window_.AddChild(&combo, true);
  win_ = window_.OpenOffscreen();
  ui::OffscreenMenuPresenter popups(CSize(400, 150));
  ui::PopupMenuPresenter* previous = ui::SetPopupMenuPresenter(&popups);
  Click({50, 105});
  ASSERT_TRUE(popups.IsShowing());
  EXPECT_EQ(popups.ScreenRect().bottom, 100);
  EXPECT_EQ(popups.ScreenRect().left, 10);
  popups.Key(ui::MenuTracker::kEscape);
  EXPECT_FALSE(combo.IsDropped());
  EXPECT_EQ(list_.value, "5");
  ui::SetPopupMenuPresenter(previous);
  Done();
}

TEST_F(NativeEdit, ListItemsShowNoBlanksFromAfterTheListsCommas) {
  list_.list = "Sine, Saw,  Square=4";
  CMyCombobox combo(CRect(10, 10, 100, 28));
  combo.SetParameter(&list_);
  window_.AddChild(&combo, true);
  win_ = window_.OpenOffscreen();
  ASSERT_EQ(combo.GetCount(), 3);
  EXPECT_EQ(combo.GetItemText(0), "Sine");
  EXPECT_EQ(combo.GetItemText(1), "Saw");
  EXPECT_EQ(combo.GetItemText(2), "Square");
  Done();
}

TEST_F(NativeEdit, AValueOutsideTheListShowsTheFirstEntryAndWritesNothing) {
  list_.value = "7";
  CMyCombobox combo(CRect(10, 10, 100, 28));
  combo.SetParameter(&list_);
  window_.AddChild(&combo, true);
  win_ = window_.OpenOffscreen();
  EXPECT_EQ(combo.GetCurSel(), 0);
  EXPECT_EQ(list_.value, "7");
  EXPECT_EQ(list_.set_count, 0);
  list_.list = "One=7,Two";  // a new list keeps the shown value
  list_.NotifyListChanged();
  EXPECT_EQ(combo.GetCount(), 2);
  EXPECT_EQ(combo.GetCurSel(), 0);
  Done();
}

TEST_F(NativeEdit, EditAndDropDownLookAsExpected) {
  vtest::Box background(CRect(0, 0, 160, 130), RGB(212, 208, 200));
  CMyEdit edit(CRect(10, 10, 110, 28), datatype::kText);
  CMyEdit focused(CRect(10, 34, 110, 52), datatype::kText);
  CMyCombobox combo(CRect(10, 58, 110, 76));
  edit.SetParameter(&text_);
  focused.SetText("Selected");
  combo.SetParameter(&list_);
  window_.AddChild(&background, false);
  window_.AddChild(&edit, true);
  window_.AddChild(&focused, true);
  window_.AddChild(&combo, true);
  win_ = window_.OpenOffscreen();
  ui::OffscreenMenuPresenter popups;
  ui::PopupMenuPresenter* previous = ui::SetPopupMenuPresenter(&popups);
  Click({20, 40});
  Click({50, 64});  // drops the list; the edit keeps its selection drawn only while focused
  win_->Update();
  // The window with the list's popup over it, as the user sees them on a
  // screen (the popup reaches past the window's bottom edge).
  ASSERT_TRUE(popups.IsShowing());
  const CRect list = popups.ScreenRect();
  const CRect client = win_->GetClientRect();
  EXPECT_GT(list.bottom, client.bottom);
  auto screen = gfx::CDC::CreateImage(std::max(client.right, list.right),
                                      std::max(client.bottom, list.bottom));
  screen->FillSolidRect(CRect(0, 0, screen->Width(), screen->Height()), RGB(90, 90, 90));
  screen->BitBlt(0, 0, client.Width(), client.Height(), win_->Image(), 0, 0);
  screen->BitBlt(list.left, list.top, list.Width(), list.Height(), *popups.Image(), 0, 0);
  gfx::Bitmap image;
  ASSERT_TRUE(screen->ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "native_edit_combo"));
  combo.CloseDropDown();
  EXPECT_FALSE(popups.IsShowing());
  ui::SetPopupMenuPresenter(previous);
  Done();
}

}  // namespace
