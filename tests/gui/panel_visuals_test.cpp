// The widgets a panel control shows for each of its appearances, the
// read-out, and what an appearance from a damaged document makes.
#include <gtest/gtest.h>

#include <typeinfo>

#include "document/container.h"
#include "document/modules/panel_controls.h"
#include "document/plug.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/controls/widgets/native_buttons.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/controls/widgets/text_label.h"
#include "gui/framework/layout_groups.h"
#include "gui/framework/owner_drawn.h"
#include "registry/module_registry.h"
#include "widget_test_support.h"

namespace {

// Builds the widgets of panel controls with InitSliderVisual, InitTitledControlVisual and
// InitPanelControlVisual and inspects what they made. The two fixtures hold a container to which a
// control is added; its plugs are then set as text, and the widgets are built into a Box on the
// stack. The tests walk the Box's children with an iterator and tell them apart by dynamic_cast.
// The widgets are owned, so DeleteOwnedChildren has to clear them before the Box goes. Tests that
// need bitmaps put the Box into a window with a skin of its own.
struct SliderVisual : ::testing::Test {
  SliderVisual() : top(GetModuleRegistry().FindModule("Container")) {
    // The container is initialised first, then the slider is added, and only then is the slider
    // initialised. PanelControlVisual follows the same order.
    top.Init(false);
    slider = DYNAMIC_DOWNCAST(Ctl_Slider, GetModuleRegistry().CreateDocObject("Slider"));
    top.AddChildNotify(slider);
    slider->Init(false);
  }
  void Set(const char* plug, const char* value) {
    CPlug2* p = slider->FindPlug(CString(plug));
    // A missing plug fails the test but returns from Set only; the calling test runs on with the
    // old value.
    ASSERT_NE(p, nullptr) << plug;
    p->SetValueText(CString(value));
  }
  // The widgets made, in the order they were made, with their tab positions.
  std::vector<std::string> Widgets() {
    // Each call builds into a fresh box, so widgets of an earlier appearance cannot show up in the
    // list.
    vtest::Box visual(CRect(0, 0, 80, 80), 0);
    InitSliderVisual(slider, &visual);
    std::vector<std::string> out;
    auto it = visual.CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
      CVisualOb* w = it->CurrentItem();
      EXPECT_TRUE(w->TestStyle(vstyle::kOwned));
      std::string name;
      // The first cast that fits gives the name. A widget of some other type keeps an empty name
      // and is listed as, say, "@1", so it fails the comparison instead of going unnoticed.
      if (dynamic_cast<CMyBmpCtrl*>(w)) {
        name = "bitmap";
      } else if (dynamic_cast<CMySliderCtrl*>(w)) {
        name = "trackbar";
      } else if (dynamic_cast<CMyButton*>(w)) {
        name = "button";
      } else if (dynamic_cast<CMyEdit*>(w)) {
        name = "readout";
      } else if (auto* label = dynamic_cast<CMyTextLabel*>(w)) {
        name = "label:" + label->GetText().str();
      }
      out.push_back(name + "@" + std::to_string(w->GetTabIndex()));
    }
    // The result holds strings only, so the widgets can go before it is returned.
    visual.DeleteOwnedChildren();
    return out;
  }
  CContainer top;
  Ctl_Slider* slider = nullptr;
};

TEST_F(SliderVisual, EachAppearanceMakesItsWidgetAndTheReadOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "trackbar@1"},
      {"1", "bitmap@1"},
      {"3", "bitmap@1"},
      {"7", "bitmap@1"},
  };
  for (const auto& [appearance, widget] : cases) {
    Set("Appearance", appearance);
    EXPECT_EQ(Widgets(), (std::vector<std::string>{widget, "readout@2"})) << appearance;
  }
  Set("Show Readout", "0");
  // The loop left the appearance at "7", so its bitmap remains once the read-out is off.
  EXPECT_EQ(Widgets(), (std::vector<std::string>{"bitmap@1"}));
}

// Buttons show their caption (the control's title) and no read-out of a
// value that is only ever one end or the other.
TEST_F(SliderVisual, ButtonsShowTheirCaptionAndNoReadOut) {
  slider->SetTitle(CString("Hold"));
  // The captions expect tab position -1, unlike the buttons at 1. Appearance 6 has no label
  // because the native button carries the caption itself.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"4", {"bitmap@1", "label:Hold@-1"}},
      {"5", {"bitmap@1", "label:Hold@-1"}},
      {"6", {"button@1"}},
      {"8", {"bitmap@1", "label:Hold@-1"}},
      {"9", {"bitmap@1", "label:Hold@-1"}},
  };
  for (const auto& [appearance, widgets] : cases) {
    Set("Appearance", appearance);
    EXPECT_EQ(Widgets(), widgets) << appearance;
  }
  // The native button's caption.
  Set("Appearance", "6");
  vtest::Box visual(CRect(0, 0, 80, 80), 0);
  // Widgets() reports the native button only as "button@1", so it is built once more here to read
  // its caption.
  InitSliderVisual(slider, &visual);
  auto it = visual.CreateChildIterator();
  it->First();
  auto* button = dynamic_cast<CMyButton*>(it->CurrentItem());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetCaption(), CString("Hold"));
  visual.DeleteOwnedChildren();
  // The caption goes with the title.
  Set("Appearance", "4");
  Set("Show Title On Panel", "0");
  // Hiding the title empties the label but does not remove it: the entry is "label:" with no text,
  // then "@-1".
  EXPECT_EQ(Widgets(), (std::vector<std::string>{"bitmap@1", "label:@-1"}));
}

// On the panel a control shows its title above its widgets: centred
// across the control, the widgets below it; "Show Title On Panel" at "0"
// leaves a blank line there.
TEST_F(SliderVisual, TheTitleStandsAboveTheWidgets) {
  slider->SetTitle(CString("Cutoff"));
  Set("Appearance", "0");
  for (const char* shown : {"1", "0"}) {
    Set("Show Title On Panel", shown);
    vtest::Box visual(CRect(0, 0, 80, 80), 0);
    ASSERT_TRUE(InitTitledControlVisual(slider, &visual));
    std::vector<CVisualOb*> children;
    auto it = visual.CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) children.push_back(it->CurrentItem());
    // These are the track bar, the read-out and the title, in that order; the read-out is there
    // because nothing has switched it off.
    ASSERT_EQ(children.size(), 3u);
    auto* title = dynamic_cast<CMyTextLabel*>(children[2]);  // added last, at the bottom
    ASSERT_NE(title, nullptr);
    // The hidden title is three blanks rather than an empty text, and the height check below
    // demands that this line still takes up room.
    EXPECT_EQ(title->GetText(), std::string(shown) == "1" ? CString("Cutoff") : CString("   "));
    const CRect t = title->GetRect();
    EXPECT_EQ(t.top, 0);
    EXPECT_GT(t.Height(), 0);
    // The widgets may touch the title's lower edge but not overlap it.
    for (CVisualOb* widget : {children[0], children[1]})
      EXPECT_GE(widget->GetRect().top, t.bottom) << shown;
    EXPECT_TRUE(title->TestStyle(vstyle::kFillColumn));
    visual.DeleteOwnedChildren();
  }
  // A button's caption is its title: no title line above it.
  Set("Show Title On Panel", "1");
  Set("Appearance", "5");
  vtest::Box visual(CRect(0, 0, 80, 80), 0);
  ASSERT_TRUE(InitTitledControlVisual(slider, &visual));
  auto it = visual.CreateChildIterator();
  it->First();
  // With no title line, the first widget starts at the very top even though the title is switched
  // on.
  EXPECT_EQ(it->CurrentItem()->GetRect().top, 0);
  visual.DeleteOwnedChildren();
}

TEST_F(SliderVisual, NoneAndAppearancesOutsideTheListMakeNoWidget) {
  // Without this the read-out could appear in the lists, and an empty list would not stand for "no
  // widget".
  Set("Show Readout", "0");
  // The values -1 and 10 lie directly beside the appearances 0 to 9, and 2147483647 is the largest
  // 32-bit signed integer.
  for (const char* appearance : {"-1", "10", "-7", "2147483647", "junk"}) {
    Set("Appearance", appearance);
    // "junk" reads as 0: the plain track bar.
    const std::vector<std::string> expected = std::string(appearance) == "junk"
                                                  ? std::vector<std::string>{"trackbar@1"}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(Widgets(), expected) << appearance;
  }
}

TEST_F(SliderVisual, SkinnedAppearancesAskForTheirBitmapAndToggle) {
  wtest::SkinWindow window(CRect(0, 0, 100, 100));
  window.skin.AddBitmap(wtest::MakeSwitch("button_sm", skin_image::kMouseClick, 12, 2));
  vtest::Box visual(CRect(0, 0, 80, 80), 0);
  window.AddChild(&visual, true);
  Set("Show Readout", "0");
  Set("Appearance", "9");  // small toggle button
  InitSliderVisual(slider, &visual);
  window.OpenOffscreen();
  auto it = visual.CreateChildIterator();
  it->First();
  auto* button = dynamic_cast<CMyBmpCtrl*>(it->CurrentItem());
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->IsOpen());
  // The opened button has the size given to MakeSwitch, 12 x 12, not that of the 80 x 80 box.
  EXPECT_EQ(button->GetRect().Size(), CSize(12, 12));
  button->DoKeyDown(widget_keys::kSpace, 1, 0);
  // The value is read after the key is released, so a button that is on only while held would fail
  // the check below.
  button->DoKeyUp(widget_keys::kSpace, 1, 0);
  EXPECT_FLOAT_EQ(slider->GetNormalised(), 1.0f);  // a toggle stays on
  window.Close();
  visual.DeleteOwnedChildren();
  // The box is declared after the window and destroyed first, so the window's list must let go of
  // it. Clearing the list drops the pointer without deleting the box.
  window.children_.clear();
}

struct PanelControlVisual : ::testing::Test {
  PanelControlVisual() : top(GetModuleRegistry().FindModule("Container")) { top.Init(false); }
  // Returns the control in the type it came in, so that creating, adding and initialising it fit
  // into one expression.
  template <class T>
  T* Add(T* control) {
    top.AddChildNotify(control);
    control->Init(false);
    return control;
  }
  CContainer top;
};

TEST_F(PanelControlVisual, AnEditBoxAloneOrWithABrowseButtonBesideIt) {
  // A text that names a file (its output plug says so when wired).
  struct FileText : Ctl_Text {
    explicit FileText(Module_Info* type) : Ctl_Text(type) {}
    // Overriding the answer replaces the wiring: the test needs no second module connected to the
    // output plug.
    bool IsFileName() override { return true; }
  };
  // Both rounds use the registry's "Text Entry" information. The registry does not know FileText,
  // so that one is constructed directly.
  Module_Info* type = GetModuleRegistry().FindModule("Text Entry");
  ASSERT_NE(type, nullptr);
  for (bool file : {false, true}) {
    Ctl_Text* text =
        file ? Add<Ctl_Text>(new FileText(type))
             : Add(DYNAMIC_DOWNCAST(Ctl_Text, GetModuleRegistry().CreateDocObject("Text Entry")));
    text->SetPatchValueText(-1, CString("take.wav"));
    vtest::Box visual(CRect(0, 0, 200, 40), 0);
    ASSERT_TRUE(InitPanelControlVisual(text, &visual));
    std::vector<CVisualOb*> children;
    auto it = visual.CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) children.push_back(it->CurrentItem());
    // There is one child either way: the edit box itself, or the row that holds it and the browse
    // button.
    ASSERT_EQ(children.size(), 1u);
    // With a browse button both sit in one row that spans the control; the
    // edit box takes what the button leaves.
    if (file) {
      auto* row = dynamic_cast<CGroup*>(children[0]);
      ASSERT_NE(row, nullptr);
      EXPECT_TRUE(row->TestStyle(vstyle::kFillColumn));
      EXPECT_EQ(row->GetRect().TopLeft(), CPoint(0, 0));
      // The list is refilled from the row, so children[0] is the edit box in both rounds and the
      // checks after the branch can be shared.
      children.clear();
      auto in_row = row->CreateChildIterator();
      for (in_row->First(); !in_row->IsDone(); in_row->Next())
        children.push_back(in_row->CurrentItem());
      ASSERT_EQ(children.size(), 2u);
      const CRect before = children[1]->GetRect();
      // Widening the row to 300 must leave the browse button's size alone and move its right edge
      // to 300. A button w wide then leaves 300 - w to the edit box.
      row->SetRect(CRect(0, 0, 300, row->GetRect().Height()));
      EXPECT_EQ(children[1]->GetRect().Size(), before.Size());
      EXPECT_EQ(children[1]->GetRect().right, 300);
    } else {
      EXPECT_TRUE(children[0]->TestStyle(vstyle::kFillColumn));
    }
    auto* edit = dynamic_cast<CMyEdit*>(children[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->TestStyle(vstyle::kOwned));
    // Both sides are compared as pointers to the generic_parameter base, since a base class part
    // can have another address than the whole object.
    EXPECT_EQ(edit->GetParameter(), static_cast<generic_parameter*>(text));
    EXPECT_EQ(edit->GetRect().TopLeft(), CPoint(0, 0));
    if (file) {
      auto* browse = dynamic_cast<CMyBrowseButton*>(children[1]);
      ASSERT_NE(browse, nullptr);
      EXPECT_EQ(browse->GetParameter(), static_cast<generic_parameter*>(text));
      // The row places its children in its own coordinates, so the button starts exactly at the
      // edit box's right edge, on the same top line.
      EXPECT_EQ(browse->GetRect().TopLeft(), CPoint(edit->GetRect().right, 0));  // no spacing
    }
    visual.DeleteOwnedChildren();
  }
}

TEST_F(PanelControlVisual, ControlsThatDrawThemselvesGetTheirDrawingArea) {
  auto* monitor =
      Add(DYNAMIC_DOWNCAST(Ctl_SelfDrawing, GetModuleRegistry().CreateDocObject("Monitor")));
  ASSERT_NE(monitor, nullptr);
  vtest::Box visual(CRect(0, 0, 100, 100), 0);
  ASSERT_TRUE(InitPanelControlVisual(monitor, &visual));
  auto it = visual.CreateChildIterator();
  it->First();
  ASSERT_FALSE(it->IsDone());
  EXPECT_NE(dynamic_cast<CMyOwnerDrawn*>(it->CurrentItem()), nullptr);
  // A second step must reach the end: the drawing area is the only widget, with no label or
  // read-out beside it.
  it->Next();
  EXPECT_TRUE(it->IsDone());
  visual.DeleteOwnedChildren();
  // Other document objects build nothing.
  EXPECT_FALSE(InitPanelControlVisual(&top, &visual));
}

TEST_F(PanelControlVisual, MetersShowTheirLampBarGraphOrReadOut) {
  const struct {
    const char* module;
    const char* bitmap;  // null: the read-out label
  } cases[] = {{"LED Indicator", "led"}, {"Peak Meter", "bar_graph1"}, {"Volt Meter", nullptr}};
  for (const auto& c : cases) {
    auto* meter = Add(DYNAMIC_DOWNCAST(CControl, GetModuleRegistry().CreateDocObject(c.module)));
    ASSERT_NE(meter, nullptr) << c.module;
    wtest::SkinWindow window(CRect(0, 0, 100, 100));
    // Both bitmaps are in the skin in each round, so a meter that asks for the wrong one still
    // finds an image and is caught by the comparison with c.bitmap.
    window.skin.AddBitmap(wtest::MakeSwitch("led", skin_image::kMouseUnset, 10, 2));
    window.skin.AddBitmap(wtest::MakeBarGraph("bar_graph1", 8, 10, 4));
    vtest::Box visual(CRect(0, 0, 80, 80), 0);
    window.AddChild(&visual, true);
    ASSERT_TRUE(InitPanelControlVisual(meter, &visual)) << c.module;
    window.OpenOffscreen();
    auto it = visual.CreateChildIterator();
    it->First();
    ASSERT_FALSE(it->IsDone());
    CVisualOb* widget = it->CurrentItem();
    if (c.bitmap != nullptr) {
      auto* image = dynamic_cast<CMyBmpCtrl*>(widget);
      ASSERT_NE(image, nullptr) << c.module;
      EXPECT_TRUE(image->TestStyle(vstyle::kReadOnly));
      ASSERT_NE(image->GetBitmap(), nullptr) << c.module;
      // Comparing pointers shows that the widget uses the very bitmap the skin holds, not a copy
      // of it.
      EXPECT_EQ(image->GetBitmap(), window.skin.FindHeldBitmap(c.bitmap));
      EXPECT_FLOAT_EQ(image->GetPercent(), 0.0f);  // no twin yet: nothing lit
      EXPECT_NE(image->GetMapper(), nullptr);
    } else {
      auto* label = dynamic_cast<CMyTextLabel*>(widget);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->GetParameter(), static_cast<generic_parameter*>(meter));
      EXPECT_TRUE(label->TestStyle(vstyle::kFillColumn));
    }
    // Window and box are new in each round, so they are taken apart here: close, delete the
    // widgets, then drop the window's pointer to the box, which is destroyed first.
    window.Close();
    visual.DeleteOwnedChildren();
    window.children_.clear();
  }
}

}  // namespace
