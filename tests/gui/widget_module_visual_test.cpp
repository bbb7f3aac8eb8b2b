// Widget modules on the panel: the widget each kind shows, bound to the
// module's feature plugs so that values pass both ways between the widget
// and what the plugs are wired to.
#include <gtest/gtest.h>

#include "document/container.h"
#include "document/modules/widget_modules.h"
#include "document/plug_family.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "gui/controls/widgets/feature_text.h"
#include "registry/module_registry.h"
#include "widget_test_support.h"

namespace {

// Fixture holding one container, one window and one box. Show() adds the box to the window, lets
// the module put its widget in the box, then opens the window and hands back the box's first
// child.
struct WidgetModuleVisual : ::testing::Test {
  WidgetModuleVisual() : top(GetModuleRegistry().FindModule("Container")) {
    InstallPanelVisuals();
    top.Init(false);
  }
  // The box is a member that the window lists by pointer. The window closes first, then the
  // widgets in the box go, and emptying the list leaves no pointer to the box, which is destroyed
  // before the window.
  ~WidgetModuleVisual() override {
    window.Close();
    visual.DeleteOwnedChildren();
    window.children_.clear();
  }
  control_ob* Add(const char* id, CRect rect) {
    auto* m = DYNAMIC_DOWNCAST(control_ob, GetModuleRegistry().CreateDocObject(id));
    top.AddChildNotify(m);
    m->Init(false);
    m->SetRect(kPanelView, rect);
    return m;
  }
  generic_feature* Holder(control_ob* m, const char* plug) {
    // The qualified call runs CPlug2's own version even if the plug's class overrides it. The plug
    // must exist, as the result of FindPlug is used unchecked.
    return m->FindPlug(CString(plug))->CPlug2::GetBoundVariable();
  }
  // The module's widget in the open window, or null.
  template <class Widget>
  Widget* Show(control_ob* m) {
    window.AddChild(&visual, true);
    m->InitVisual(&visual);
    window.OpenOffscreen();
    auto it = visual.CreateChildIterator();
    it->First();
    // Null means either an empty box or a first child of another type, so one ASSERT_NE in the
    // caller covers both.
    return it->IsDone() ? nullptr : dynamic_cast<Widget*>(it->CurrentItem());
  }

  CContainer top;
  wtest::SkinWindow window{CRect(0, 0, 120, 100)};
  vtest::Box visual{CRect(0, 0, 100, 80), RGB(40, 40, 48)};
};

TEST_F(WidgetModuleVisual, ImageShowsItsFileAndPassesThePositionBothWays) {
  // Eleven frames of 32 by 32 pixels, stacked downwards. They are larger than the 20 by 20 module
  // rectangle on purpose, so the size check below can tell which one the widget took.
  window.skin.AddBitmap(wtest::MakeKnob("knob_med", 32, 11, skin_image::kMouseVertical));
  control_ob* image = Add("Image", CRect(0, 0, 20, 20));
  image->FindPlug(CString("Filename"))->SetValueText(CString("knob_med"));
  // What a wire from the relay plug reaches: a module's variable.
  variable<float, MetaData_float> wired;
  wired.SetValue(0.5f);
  ASSERT_TRUE(dynamic_cast<generic_control*>(Holder(image, "Animation Position"))->Attach(&wired));
  variable<int, MetaData_none> frames;
  ASSERT_TRUE(dynamic_cast<generic_control*>(Holder(image, "Frame Count"))->Attach(&frames));
  auto* knob = Show<CMyBmpCtrl2>(image);
  ASSERT_NE(knob, nullptr);
  EXPECT_TRUE(knob->TestStyle(vstyle::kOwned));
  // The image's size, not the smaller stored rectangle.
  EXPECT_EQ(knob->GetRect(), CRect(0, 0, 32, 32));
  ASSERT_NE(knob->GetBitmap(), nullptr);
  EXPECT_FLOAT_EQ(knob->GetValue(), 0.5f);
  // Frames run 0 to 10, so 0.5 picks frame 5, which starts 160 pixels down the strip.
  EXPECT_EQ(knob->GetFramePosition(), 5 * 32);
  EXPECT_EQ(frames.GetValue(), 11);
  // Wired module to widget, widget to wired module.
  wired.SetValue(1.0f);
  EXPECT_EQ(knob->GetFramePosition(), 10 * 32);
  knob->SetValue(0.2f);
  EXPECT_FLOAT_EQ(wired.GetValue(), 0.2f);
}

TEST_F(WidgetModuleVisual, ListChooserFillsItsStoredRectangleAndShowsItsInputList) {
  control_ob* chooser = Add("List Entry2", CRect(10, 10, 74, 26));
  variable<short, MetaData_enum> wired;
  wired.list = "Saw,Square,Sine";
  // Entries count from zero: 1 is "Square".
  wired.SetValue(1);
  ASSERT_TRUE(dynamic_cast<generic_control*>(Holder(chooser, "List"))->Attach(&wired));
  auto* widget = Show<CMyListEntry>(chooser);
  ASSERT_NE(widget, nullptr);
  // 74 - 10 = 64 wide and 26 - 10 = 16 high. The widget starts at the box's origin, not at the
  // module's panel position.
  EXPECT_EQ(widget->GetRect(), CRect(0, 0, 64, 16));
  EXPECT_EQ(widget->GetShownText(), "Square");
}

TEST_F(WidgetModuleVisual, EveryKindMakesItsWidgetAndNoneWithoutAWidgetType) {
  struct Case {
    const char* id;
    const std::type_info& widget;
  };
  const Case cases[] = {{"Image", typeid(CMyBmpCtrl2)},
                        {"Joystick Image", typeid(MyBmpCtrl_Joystick)},
                        {"Tinted Image", typeid(CMyBmpCtrlTinted)},
                        {"List Entry2", typeid(CMyListEntry)},
                        {"Text Entry2", typeid(CMyTextLabel2)}};
  for (const Case& c : cases) {
    // A fresh box for each kind, so its first child can only be this module's widget.
    vtest::Box box(CRect(0, 0, 50, 50), 0);
    Add(c.id, CRect(0, 0, 20, 20))->InitVisual(&box);
    auto it = box.CreateChildIterator();
    it->First();
    ASSERT_FALSE(it->IsDone()) << c.id;
    // typeid compares the exact class, where a dynamic_cast would also accept a derived widget.
    EXPECT_EQ(typeid(*it->CurrentItem()), c.widget) << c.id;
    box.DeleteOwnedChildren();
  }
  // The base class has no widget: nothing is shown.
  control_ob plain;
  vtest::Box box(CRect(0, 0, 50, 50), 0);
  plain.InitVisual(&box);
  auto it = box.CreateChildIterator();
  it->First();
  EXPECT_TRUE(it->IsDone());
}

}  // namespace
