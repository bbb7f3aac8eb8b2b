// The feature-bound text and list widgets: a click on a text label opens an
// in-place edit box on the label's own variables (not in read-only mode),
// a click on a list entry drops a list down whose choice the entry then
// shows, the editors go away with the focus, and how the labels look in
// the skin's font categories.
#include <gtest/gtest.h>

#include <memory>

#include "gui/controls/widgets/feature_text.h"
#include "gui/controls/widgets/widget_factory.h"
#include "gui/framework/skins/skin_font_info.h"
#include "platform/ui/popup_look.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "widget_test_support.h"

using wtest::SkinWindow;

namespace {

class FeatureText : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    window_.skin.AddFont(std::make_unique<SkinFontInfo>("normal", "DejaVu Sans", 11, 0));
    window_.skin.AddFont(std::make_unique<SkinFontInfo>(
        "heading 1", "DejaVu Sans", 14, RGB(255, 255, 0), RGB(0, 0, 160), skin_font::kCentred));
    text_.SetValueQuiet(CString("Lead"));
    list_.list = "Saw,Square=4,Sine,Noise=9";
    list_.SetValueQuiet(4);
  }
  void TearDown() override { CVisualOb::SetClock(nullptr); }
  void Done() {
    window_.Close();  // deletes the widgets, which the window owns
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
  int ChildCount() { return static_cast<int>(window_.children_.size()); }
  template <class T>
  T* Find() {
    for (CVisualOb* c : window_.children_)
      if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  void Attach(CMyTextLabel2& label) {
    label.text_.Attach(&text_);
    label.style_.Attach(&style_);
    label.multiline_.Attach(&multiline_);
    label.mode_.Attach(&mode_);
  }

  SkinWindow window_{CRect(0, 0, 160, 80)};
  ui::OffscreenWindow* win_ = nullptr;
  variable<CString, MetaData_filename> text_;
  variable<short, MetaData_enum> style_;
  variable<bool, MetaData_none> multiline_;
  variable<short, MetaData_enum> mode_;
  variable<short, MetaData_enum> list_;
};

TEST(WidgetFactory, MakesTheTextAndListWidgets) {
  std::unique_ptr<CVisualOb> a(CreateControlVisual(widget_type::kTextLabel));
  std::unique_ptr<CVisualOb> b(CreateControlVisual(widget_type::kTextLabel));
  std::unique_ptr<CVisualOb> list(CreateControlVisual(widget_type::kListEntry));
  EXPECT_NE(dynamic_cast<CMyTextLabel2*>(a.get()), nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(dynamic_cast<CMyListEntry*>(list.get()), nullptr);
}

TEST(FeatureTextFeatures, LabelsAndEditorsDeclareTheirFeatures) {
  const struct {
    std::unique_ptr<has_features> owner;
    std::vector<std::string> names;
  } cases[] = {
      {std::make_unique<CMyTextLabel2>(), {"Text", "Style", "Mode", "Multiline"}},
      {std::make_unique<CMyListEntry>(), {"List", "Style"}},
      {std::make_unique<CMyEdit2>(), {"Text", "Style"}},
      {std::make_unique<CMyComboBox2>(), {"List", "Style"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    it_features it(c.owner.get());
    for (it.First(); !it.IsDone(); it.Next()) {
      names.push_back(it.CurrentItem().name.str());
      if (it.CurrentItem().name == "Style") {
        EXPECT_EQ(it.CurrentItem().extra_text,
                  "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3");
      }
    }
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(FeatureText, AClickOpensAnEditorOnTheLabelsTextUnlessReadOnly) {
  auto* label = new CMyTextLabel2();  // owned by the window
  label->SetRect(CRect(10, 10, 150, 30));
  Attach(*label);
  CMyEdit other(CRect(10, 55, 150, 75), datatype::kText);
  window_.AddChild(label, true);
  window_.AddChild(&other, true);
  win_ = window_.OpenOffscreen();

  mode_.SetValue(CMyTextLabel2::kModeReadOnly);
  Click({40, 20});
  EXPECT_EQ(ChildCount(), 2);  // no editor

  mode_.SetValue(CMyTextLabel2::kModeNormal);
  Click({40, 20});
  auto* editor = Find<CMyEdit2>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetRect(), CRect(10, 10, 150, 30));
  EXPECT_EQ(editor->GetText(), "Lead");
  EXPECT_EQ(CVisualOb::GetFocusObject(), editor);
  Type("Pad");                       // replaces the selected text
  EXPECT_EQ(text_.Value(), "Lead");  // nothing written while typing
  Click({20, 65});                   // leaving commits and removes the editor
  EXPECT_EQ(text_.Value(), "Pad");
  EXPECT_EQ(Find<CMyEdit2>(), nullptr);
  EXPECT_EQ(ChildCount(), 2);
  Done();
}

TEST_F(FeatureText, AMultilineEditorKeepsEnterForItselfAndShowsEveryLine) {
  auto* label = new CMyTextLabel2();
  label->SetRect(CRect(10, 10, 150, 50));
  Attach(*label);
  multiline_.SetValue(true);
  CMyEdit other(CRect(10, 55, 150, 75), datatype::kText);
  window_.AddChild(label, true);
  window_.AddChild(&other, true);
  win_ = window_.OpenOffscreen();
  Click({40, 20});
  auto* editor = Find<CMyEdit2>();
  ASSERT_NE(editor, nullptr);
  Key(widget_keys::kEnd);
  win_->Client()->OnWindowChar(widget_keys::kReturn);
  Type("x");
  // Each line on its own row, the caret after the "x" on the second.
  win_->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win_->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "feature_text_multiline_edit"));
  // A click on the second row puts the caret there, not on the first.
  win_->Client()->OnWindowLButtonDown(ui::kMouseLeft, {13, 40});
  win_->Client()->OnWindowLButtonUp(0, {13, 40});
  EXPECT_EQ(editor->GetCaret(), 5);  // before the "x"
  // Up and Down keep the character column (or stop at a shorter line's
  // end); on the first or last line the caret stays.
  Key(widget_keys::kRight);
  Key(widget_keys::kUp);
  EXPECT_EQ(editor->GetCaret(), 1);
  Key(widget_keys::kUp);
  EXPECT_EQ(editor->GetCaret(), 1);
  Key(widget_keys::kRight);
  Key(widget_keys::kRight);
  Key(widget_keys::kDown);  // column 3 on "x": its end
  EXPECT_EQ(editor->GetCaret(), 6);
  Key(widget_keys::kDown);
  EXPECT_EQ(editor->GetCaret(), 6);
  Click({20, 65});
  EXPECT_EQ(text_.Value(), "Lead\nx");
  Done();
}

TEST_F(FeatureText, AListEntryDropsItsListAndShowsTheChoice) {
  auto* entry = new CMyListEntry();
  entry->SetRect(CRect(10, 10, 150, 30));
  entry->list_.Attach(&list_);
  entry->style_.Attach(&style_);
  CMyEdit other(CRect(10, 55, 150, 75), datatype::kText);
  window_.AddChild(entry, true);
  window_.AddChild(&other, true);
  win_ = window_.OpenOffscreen();
  EXPECT_EQ(entry->GetShownText(), "Square");

  ui::OffscreenMenuPresenter popups;
  ui::PopupMenuPresenter* previous = ui::SetPopupMenuPresenter(&popups);
  Click({40, 20});
  auto* box = Find<CMyComboBox2>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsDropped());
  EXPECT_EQ(box->GetCount(), 4);
  EXPECT_EQ(box->GetItemText(box->GetCurSel()), "Square");
  // The list's popup has the keys.
  popups.Key(ui::MenuTracker::kDown);
  popups.Key(ui::MenuTracker::kReturn);
  ui::SetPopupMenuPresenter(previous);
  EXPECT_EQ(list_.Value(), 5);
  EXPECT_EQ(entry->GetShownText(), "Sine");
  ASSERT_EQ(Find<CMyComboBox2>(), box);  // choosing keeps the box until the focus leaves
  Click({20, 65});
  EXPECT_EQ(Find<CMyComboBox2>(), nullptr);

  list_.SetValue(7);  // not in the list
  EXPECT_EQ(entry->GetShownText(), "");
  Done();
}

TEST_F(FeatureText, LabelsLookAsTheirStyleAndLinesSay) {
  vtest::Box background(CRect(0, 0, 160, 80), RGB(200, 200, 200));
  // Owned by the window.
  auto& plain = *new CMyTextLabel2();
  auto& heading = *new CMyTextLabel2();
  auto& wrapped = *new CMyTextLabel2();
  auto& entry = *new CMyListEntry();
  plain.SetRect(CRect(0, 0, 160, 18));
  heading.SetRect(CRect(0, 18, 160, 40));
  wrapped.SetRect(CRect(0, 40, 80, 80));
  entry.SetRect(CRect(80, 40, 160, 60));
  variable<CString, MetaData_filename> long_text(CString("a long text wraps here"));
  variable<short, MetaData_enum> heading_style(1);
  variable<bool, MetaData_none> on(true);
  plain.text_.Attach(&long_text);
  heading.text_.Attach(&text_);
  heading.style_.Attach(&heading_style);
  wrapped.text_.Attach(&long_text);
  wrapped.multiline_.Attach(&on);
  entry.list_.Attach(&list_);
  window_.AddChild(&background, false);
  for (CVisualOb* v : {static_cast<CVisualOb*>(&plain), static_cast<CVisualOb*>(&heading),
                       static_cast<CVisualOb*>(&wrapped), static_cast<CVisualOb*>(&entry)})
    window_.AddChild(v, true);
  win_ = window_.OpenOffscreen();
  win_->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win_->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "feature_text_labels"));
  // The heading's background fills the label inset by 3 pixels.
  EXPECT_EQ(win_->Image().GetPixel(3, 21), RGB(0, 0, 160));
  EXPECT_EQ(win_->Image().GetPixel(2, 21), RGB(200, 200, 200));
  Done();
}

TEST_F(FeatureText, DesiredSizes) {
  auto* label = new CMyTextLabel2();
  auto* fixed = new CMyTextLabel3();
  window_.AddChild(label, true);
  window_.AddChild(fixed, true);
  EXPECT_EQ(label->GetDesiredSize(), CSize(4, 4));  // in the panel view
  const CSize f = fixed->GetDesiredSize();
  EXPECT_GT(f.cx, 6 + 30);
  EXPECT_GT(f.cy, 6 + 8);
  window_.DeleteOwnedChildren();
  window_.children_.clear();
}

}  // namespace
