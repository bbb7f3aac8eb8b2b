// The widgets a panel control shows for each of its appearances, the
// read-out, and what an appearance from a damaged document makes.
#include <gtest/gtest.h>

#include <typeinfo>

#include "document/container.h"
#include "document/panel_controls.h"
#include "document/plug.h"
#include "gui/controls/native_buttons.h"
#include "gui/controls/native_edit.h"
#include "gui/controls/panel_visuals.h"
#include "registry/module_registry.h"
#include "widget_test_support.h"

namespace {

struct SliderVisual : ::testing::Test {
  SliderVisual() : top(GetModuleRegistry().FindModule("Container")) {
    top.Init(false);
    slider = DYNAMIC_DOWNCAST(Ctl_Slider, GetModuleRegistry().CreateDocObject("Slider"));
    top.AddChildNotify(slider);
    slider->Init(false);
  }
  void Set(const char* plug, const char* value) {
    CPlug2* p = slider->FindPlug(CString(plug));
    ASSERT_NE(p, nullptr) << plug;
    p->SetValueText(CString(value));
  }
  // The widgets made, in the order they were made, with their tab positions.
  std::vector<std::string> Widgets() {
    vtest::Box visual(CRect(0, 0, 80, 80), 0);
    InitSliderVisual(slider, &visual);
    std::vector<std::string> out;
    auto it = visual.CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
      CVisualOb* w = it->CurrentItem();
      EXPECT_TRUE(w->TestStyle(vstyle::kOwned));
      std::string name;
      if (dynamic_cast<CMyBmpCtrl*>(w)) {
        name = "bitmap";
      } else if (dynamic_cast<CMySliderCtrl*>(w)) {
        name = "trackbar";
      } else if (dynamic_cast<CMyButton*>(w)) {
        name = "button";
      } else if (dynamic_cast<CMyEdit*>(w)) {
        name = "readout";
      }
      out.push_back(name + "@" + std::to_string(w->GetTabIndex()));
    }
    visual.DeleteOwnedChildren();
    return out;
  }
  CContainer top;
  Ctl_Slider* slider = nullptr;
};

TEST_F(SliderVisual, EachAppearanceMakesItsWidgetAndTheReadOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "trackbar@1"}, {"1", "bitmap@1"}, {"3", "bitmap@1"},
      {"5", "bitmap@1"},   {"6", "button@1"}, {"9", "bitmap@1"},
  };
  for (const auto& [appearance, widget] : cases) {
    Set("Appearance", appearance);
    EXPECT_EQ(Widgets(), (std::vector<std::string>{widget, "readout@2"})) << appearance;
  }
  Set("Show Readout", "0");
  EXPECT_EQ(Widgets(), (std::vector<std::string>{"bitmap@1"}));
}

TEST_F(SliderVisual, NoneAndAppearancesOutsideTheListMakeNoWidget) {
  Set("Show Readout", "0");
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
  EXPECT_EQ(button->GetRect().Size(), CSize(12, 12));
  button->DoKeyDown(widget_keys::kSpace, 1, 0);
  button->DoKeyUp(widget_keys::kSpace, 1, 0);
  EXPECT_FLOAT_EQ(slider->GetNormalised(), 1.0f);  // a toggle stays on
  window.Close();
  visual.DeleteOwnedChildren();
  window.children_.clear();
}

}  // namespace
