// The list entry's panel in each appearance: where a rotary switch puts its
// entry texts, the radio behaviour of lamps and stack buttons, stepping, and
// how the appearances look.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "document/container.h"
#include "document/modules/panel_controls.h"
#include "document/plug.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/controls/widgets/rotary_layout.h"
#include "gui/controls/widgets/text_label.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "widget_test_support.h"

namespace {

// Checks the list entry on two levels. The RotaryLayout tests call the pure layout function and
// compare angles and label rectangles, which are relative to the knob's centre with y pointing
// down. The ListVisual tests build real visuals for one list module, click them through an
// off-screen window and read the module's value back. Several visuals may share that one module,
// so a click in one must also show in the others. Visuals are created first and the window is
// opened afterwards, since Click() needs `win`.
constexpr float kPi = std::numbers::pi_v<float>;

TEST(RotaryLayout, OneEntrySitsRightOfTheKnobAtItsHeight) {
  const RotaryLayout l = LayOutRotarySwitch(12, CSize(32, 32), {CSize(20, 10)});
  EXPECT_FLOAT_EQ(l.start_angle, 0.0f);
  EXPECT_FLOAT_EQ(l.step_angle, 0.0f);
  // Left is 35 + 4 = 39 and right 39 + 20 = 59; the height of 10 is centred on the knob's axis,
  // from -5 to 5.
  EXPECT_EQ(l.labels[0], CRect(39, -5, 59, 5));  // R = 35, 4 pixels on
}

TEST(RotaryLayout, TenEntriesSplitFiveRightTopDownAndFiveLeftBottomUp) {
  const std::vector<CSize> sizes(10, CSize(20, 10));
  const RotaryLayout l = LayOutRotarySwitch(10, CSize(32, 32), sizes);
  EXPECT_EQ(l.per_side, 5);
  EXPECT_NEAR(l.step_angle, kPi / 5, 1e-6);
  // Entry 0 points 72 degrees above the horizontal and each step turns 36 degrees, so entry 4 ends
  // 72 degrees below it.
  EXPECT_NEAR(l.start_angle, -2 * kPi / 5, 1e-6);
  for (int i = 0; i < 5; ++i) {
    EXPECT_GT(l.labels[static_cast<size_t>(i)].left, 0) << i;
    EXPECT_LT(l.labels[static_cast<size_t>(9 - i)].right, 0) << i;
    // Entries i and 9 - i face each other at the same height: 0 with 9, and 4 with 5.
    EXPECT_EQ(l.labels[static_cast<size_t>(i)].top, l.labels[static_cast<size_t>(9 - i)].top) << i;
  }
  EXPECT_LT(l.labels[0].top, l.labels[4].top);
}

TEST(RotaryLayout, SevenEntriesPutTheMiddleOneUnderTheKnob) {
  const std::vector<CSize> sizes(7, CSize(20, 10));
  const RotaryLayout l = LayOutRotarySwitch(12, CSize(32, 32), sizes);
  EXPECT_EQ(l.per_side, 3);
  // The knob's radius with its margin is R = 35, and the full height 2R = 70 is shared by three
  // rows.
  EXPECT_NEAR(l.row_height, 70.0f / 3, 1e-4);
  EXPECT_NEAR(l.step_angle, kPi / 4, 1e-6);
  // Entries 0 to 2 point to -45, 0 and 45 degrees, which brings entry 3 to 90 degrees, straight
  // down.
  EXPECT_NEAR(l.start_angle, -kPi / 4, 1e-6);
  // Entry 3: y = 2u >= R, anchor x 0: centred below the knob.
  EXPECT_EQ(l.labels[3].left, -10);
  // 46.67 + 4 - 5 = 45.67, cut to 45 by the cast.
  EXPECT_EQ(l.labels[3].top, static_cast<int>(2 * 70.0f / 3 + 4 - 5));
  for (int i : {0, 1, 2}) EXPECT_GT(l.labels[static_cast<size_t>(i)].left, 0);
  for (int i : {4, 5, 6}) EXPECT_LT(l.labels[static_cast<size_t>(i)].right, 0);
}

// A list entry whose "Choice" list is given by the test (in a patch it
// comes from the plug it is wired to).
class TestCombo : public Ctl_Combo {
 public:
  explicit TestCombo(Module_Info* type) : Ctl_Combo(type) {}
  // An entry without a number follows its predecessor, so Sine has the value 5. The values differ
  // from the positions, which lets the tests tell the two apart.
  CString GetEnumList() override { return "Saw,Square=4,Sine,Noise=9"; }
};

class ListVisual : public ::testing::Test {
 protected:
  ListVisual() : top(GetModuleRegistry().FindModule("Container")) {
    top.Init(false);
    list = new TestCombo(GetModuleRegistry().FindModule("List Entry"));
    top.AddChildNotify(list);
    list->Init(false);
  }
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    window.skin.AddBitmap(wtest::MakeSwitch("led", skin_image::kMouseUnset, 10, 2));
    window.skin.AddBitmap(wtest::MakeSwitch("button_sm", skin_image::kMouseClick, 12, 2));
    window.skin.AddBitmap(wtest::MakeKnob("switch_rotary", 32, 64, skin_image::kMouseRotary));
    window.skin.AddBitmap(wtest::MakeSwitch("arrow_left", skin_image::kMouseClick, 12, 2));
    window.skin.AddBitmap(wtest::MakeSwitch("arrow_right", skin_image::kMouseClick, 12, 2));
    for (const char* category : {"selector_text", "switch_label", "control_edit"})
      window.skin.AddFont(
          std::make_unique<SkinFontInfo>(category, "DejaVu Sans", 10, RGB(230, 230, 230)));
  }
  // The visuals are made with `new` in Visual() and freed here, children first. The window still
  // lists them, so its child list is emptied before the window itself is destroyed.
  void TearDown() override {
    window.Close();
    for (vtest::Box* v : visuals) {
      v->DeleteOwnedChildren();
      delete v;
    }
    window.children_.clear();
    CVisualOb::SetClock(nullptr);
  }
  void Set(const char* plug, const char* value) {
    CPlug2* p = list->FindPlug(CString(plug));
    ASSERT_NE(p, nullptr) << plug;
    p->SetValueText(CString(value));
  }
  // Sets the appearance before InitListVisual, which builds the widgets for it. Visuals built
  // earlier keep their widgets when the plug changes, so different appearances can stand side by
  // side.
  vtest::Box* Visual(const char* appearance, CRect rect) {
    Set("Appearance", appearance);
    auto* v = new vtest::Box(rect, RGB(40, 44, 52));
    window.AddChild(v, true);
    visuals.push_back(v);
    InitListVisual(list, v);
    return v;
  }
  std::vector<CVisualOb*> Children(vtest::Box* v) {
    std::vector<CVisualOb*> out;
    auto it = v->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem());
    return out;
  }
  void Click(CPoint p) {
    // Moves the time on so that successive clicks do not carry the same time.
    guitest::g_now += 1000;
    win->Client()->OnWindowLButtonDown(ui::kMouseLeft, p);
    win->Client()->OnWindowLButtonUp(0, p);
  }
  std::string Value() { return list->GetValueText().str(); }

  CContainer top;
  Ctl_Combo* list = nullptr;
  wtest::SkinWindow window{CRect(0, 0, 240, 160)};
  std::vector<vtest::Box*> visuals;
  ui::OffscreenWindow* win = nullptr;
};

TEST_F(ListVisual, ButtonStackActsAsRadioButtonsAndTheStepButtonWraps) {
  vtest::Box* stack = Visual("4", CRect(0, 0, 100, 100));
  vtest::Box* leds = Visual("1", CRect(120, 0, 220, 100));
  win = window.OpenOffscreen();
  const std::vector<CVisualOb*> buttons = Children(stack);
  // Four entries with a button and a label each, so the button of entry i is child 2 * i.
  ASSERT_EQ(buttons.size(), 8u);
  auto* second = dynamic_cast<CMyBmpCtrl*>(buttons[2]);  // button, label, button, ...
  ASSERT_NE(second, nullptr);
  const CRect r = second->GetRect();
  // The stack sits at the window's origin, so the child's coordinates can be used unchanged.
  Click({r.left + 2, r.top + 2});
  // The value of "Square=4", not the entry's position 1.
  EXPECT_EQ(Value(), "4");
  EXPECT_FLOAT_EQ(second->GetPercent(), 100.0f);
  auto* first = dynamic_cast<CMyBmpCtrl*>(buttons[0]);
  EXPECT_FLOAT_EQ(first->GetPercent(), 0.0f);
  // The LED stack's lamp of that entry is lit; its step button moves on.
  const std::vector<CVisualOb*> led_children = Children(leds);
  // The order differs from the button stack: the step button comes first, and child 2 is the
  // second entry's lamp.
  auto* step = dynamic_cast<CMyBmpCtrl*>(led_children[0]);
  auto* lamp2 = dynamic_cast<CMyBmpCtrl*>(led_children[2]);
  ASSERT_NE(step, nullptr);
  ASSERT_NE(lamp2, nullptr);
  // The lamp only displays the choice; in this appearance the step button changes it.
  EXPECT_TRUE(lamp2->TestStyle(vstyle::kReadOnly));
  EXPECT_FLOAT_EQ(lamp2->GetPercent(), 100.0f);
  const CRect s = step->GetRect();
  // The LED visual starts at x = 120, which has to be added to get window coordinates.
  Click({120 + s.left + 2, s.top + 2});
  // One step from Square (4) to Sine, whose value follows as 5.
  EXPECT_EQ(Value(), "5");
  EXPECT_FLOAT_EQ(lamp2->GetPercent(), 0.0f);
}

TEST_F(ListVisual, AppearancesOutsideTheListBuildNothing) {
  // One past the highest appearance used here, a negative one and one far out of range; none may
  // add children or set the style bit.
  for (const char* appearance : {"8", "-1", "99999"}) {
    vtest::Box* v = Visual(appearance, CRect(0, 0, 10, 10));
    EXPECT_TRUE(Children(v).empty()) << appearance;
    EXPECT_FALSE(v->TestStyle(0x20)) << appearance;
  }
}

TEST_F(ListVisual, AppearancesLookAsExpected) {
  // Not recorded in `visuals`, so TearDown would not free it; the test does so at its end.
  window.AddChild(new vtest::Box(CRect(0, 0, 240, 160), RGB(30, 30, 36)), false);
  // All five visuals show the same module, so one image covers five appearances of the same list
  // and value.
  Visual("2", CRect(4, 4, 84, 84));
  Visual("3", CRect(90, 4, 230, 24));
  Visual("7", CRect(90, 30, 230, 50));
  Visual("5", CRect(90, 56, 236, 156));
  Visual("0", CRect(4, 120, 84, 140));
  win = window.OpenOffscreen();
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "list_entry_appearances"));
  // The backdrop was added first and is the last in the child list. It is removed from the list as
  // well, so that TearDown finds no pointer to it.
  delete window.children_.back();
  window.children_.pop_back();
}

}  // namespace
