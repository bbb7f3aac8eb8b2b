// The panel of a "VST Plugin" module whose plug-in has no editor: a table
// of its parameters (name, knob with read-out, unit) in a scrolling frame
// under the program strip. The test plug-in "Knobs" has 41 parameters
// ("Gain" with unit "x", P1...; 10 and 40 without a name) and four programs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/modules/vst_plugin.h"
#include "gui/controls/panel_controls/hosted_plugin_panels.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/controls/panel_controls/patch_sel_strip.h"
#include "gui/controls/widgets/text_label.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/scroll_decorator.h"
#include "platform/ui/keyboard.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/message_capture.h"
#include "test_clock.h"
#include "tests/document/doc_test_util.h"
#include "widget_test_support.h"

namespace {

// Builds a small document around the test plug-in, lets the module decorate a stand-alone window,
// and checks the widgets that appear. SetUp loads the plug-in and fills the skin. Open() then
// decorates and opens the window, and has to run before Table(), Labels(), InWindow() or
// Snapshot() are of use, because it sets `strip` and `win`. From there the tests read the widget
// tree or send mouse events through the off-screen window's client, and compare with what the
// plug-in itself reports.
const std::string kKnobs = std::string(MV_BINARY_DIR) + "/tests/plugins/vst_knobs.so";

class HostedPluginPanel : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still run TearDown, so TearDown must
  // cope with a half-built fixture.
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    // The fake time is global and only moves forward, so a test starts 10000 later than the
    // previous one left it.
    guitest::g_now += 10000;
    InstallVisualAreaServices();
    InstallPanelVisuals();
    root_ = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    root_->SetDocument(&doc);
    module = dynamic_cast<Ctl_VST_Plugin*>(GetModuleRegistry().CreateDocObject("VST Plugin"));
    ASSERT_NE(module, nullptr);
    root_->AddChildNotify(module);
    ASSERT_TRUE(module->LoadPlugin(kKnobs));
    // The drag test depends on the vertical mouse mode: it moves the pointer straight up and
    // expects a higher value.
    window.skin.AddBitmap(wtest::MakeKnob("knob_sm", 24, 30, skin_image::kMouseVertical));
    window.skin.AddBitmap(wtest::MakeSwitch("arrow_left", skin_image::kMouseClick, 20, 2));
    window.skin.AddBitmap(wtest::MakeSwitch("arrow_right", skin_image::kMouseClick, 20, 2));
    window.skin.AddBitmap(wtest::MakeSwitch("drop_down", skin_image::kMouseClick, 12, 2));
    for (const char* category : {"control_label", "control_edit"})
      window.skin.AddFont(std::make_unique<SkinFontInfo>(category, "DejaVu Sans", 10, 0));
  }
  // The clock is static and shared by all visuals, so it is reset last to keep the fake one out of
  // other suites.
  void TearDown() override {
    window.DeleteOwnedChildren();
    window.Close();
    window.children_.clear();
    CVisualOb::SetClock(nullptr);
  }
  // Decorates the window as the panel view and opens it off-screen.
  void Open() {
    module->DecoratePanel(&window);
    ASSERT_EQ(window.children_.size(), 1u);
    strip = dynamic_cast<CPatchSelDecorator*>(window.children_.front());
    ASSERT_NE(strip, nullptr);
    // The window does no layout for the strip here, so the test gives it the whole client area
    // before opening.
    strip->SetRect(window.GetRect());
    win = window.OpenOffscreen();
    ASSERT_NE(Table(), nullptr);
  }
  // Finds the table by structure: the first child of the first scroll decorator among the strip's
  // items. Gives null when there is no scroller, when it is empty or when its child has another
  // type.
  CControlClient_vst1* Table() {
    for (int i = 0; i < strip->ItemCount(); ++i)
      if (auto* scroller = dynamic_cast<ScrollDecorator*>(strip->ItemAt(i))) {
        auto it = scroller->CreateChildIterator();
        it->First();
        return it->IsDone() ? nullptr : dynamic_cast<CControlClient_vst1*>(it->CurrentItem());
      }
    return nullptr;
  }
  // The texts of the labels in the table's column 0 and 2, row by row.
  std::vector<std::string> Labels() {
    std::vector<std::pair<CRect, std::string>> cells;
    auto it = Table()->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next())
      if (auto* l = dynamic_cast<CMyTextLabel*>(it->CurrentItem()))
        cells.emplace_back(l->GetRect(), l->GetText().str());
    // Sorting by top and then left makes the result independent of the child order. Labels of one
    // row must share exactly the same top, or the columns of neighbouring rows would mix.
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
      return a.first.top != b.first.top ? a.first.top < b.first.top : a.first.left < b.first.left;
    });
    std::vector<std::string> texts;
    for (const auto& c : cells) texts.push_back(c.second);
    return texts;
  }
  // The table's point `p` in window coordinates.
  CPoint InWindow(CVisualOb* v, CPoint p) {
    // Climbs from `v` to the window, adding each ancestor's origin on the way. The window's own
    // rectangle is left out because the result is relative to it.
    for (CVisualOb* o = v; o != nullptr && o != &window; o = o->GetParent()) {
      const CRect r = o->GetRect();
      p.x += r.left;
      p.y += r.top;
      // Rectangles of children do not include the parent's scroll offset, so it is subtracted at
      // each level: a child at top 50 in a parent scrolled by 20 appears at 30.
      const CPoint scroll =
          o->GetParent() != nullptr ? o->GetParent()->GetScrollOffset() : CPoint();
      p.x -= scroll.x;
      p.y -= scroll.y;
    }
    return p;
  }
  gfx::Bitmap Snapshot() {
    // Repaints first, so that the image shows changes made since the last paint.
    win->Update();
    gfx::Bitmap image;
    EXPECT_TRUE(win->Image().ToBitmap(image));
    return image;
  }

  MessageCapture messages;
  doctest::DocumentDouble doc;
  Ctl_VST_Plugin* module = nullptr;
  wtest::SkinWindow window{CRect(0, 0, 260, 200)};
  CPatchSelDecorator* strip = nullptr;
  ui::OffscreenWindow* win = nullptr;

 private:
  // Declared last and so destroyed first, while `doc`, whose address it was given, still exists.
  std::unique_ptr<CContainer> root_;
};

TEST_F(HostedPluginPanel, TheTableListsTheHostedParametersUnderTheProgramStrip) {
  Open();
  const std::vector<std::string> labels = Labels();
  // Guards the `begin() + 9` below, which needs nine elements.
  ASSERT_GE(labels.size(), 9u);
  // Three header labels, then two per parameter: name and unit. The knob cell is no CMyTextLabel
  // and is skipped, while a parameter without a unit still has an empty label, which keeps the
  // pairs in step.
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 9),
            (std::vector<std::string>{"Name", "Value", "Units", "Gain", "x", "P1", "", "P2", ""}));
  // The programs never take a row.
  for (const std::string& text : labels) {
    EXPECT_NE(text, "Program");
    EXPECT_NE(text, "Program Name");
    EXPECT_NE(text, "P10");
  }
  // The unnamed parameter 40 is no parameter at all; 10 keeps its row.
  EXPECT_EQ(Table()->RowCount(), 1 + 40);
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "hosted_plugin_table"));
}

TEST_F(HostedPluginPanel, TabOrderFollowsTheRows) {
  Open();
  std::vector<std::pair<int, int>> tabs;  // tab index, top
  auto it = Table()->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (dynamic_cast<CMyTextLabel*>(it->CurrentItem()) == nullptr)
      tabs.emplace_back(it->CurrentItem()->GetTabIndex(), it->CurrentItem()->GetRect().top);
  // One edit control per parameter row; the header row has none.
  ASSERT_EQ(tabs.size(), 40u);
  std::sort(tabs.begin(), tabs.end());
  for (size_t i = 0; i < tabs.size(); ++i) {
    // After sorting, position and tab index must agree, which rules out gaps and duplicates:
    // indices 0, 1, 1 would fail at i = 2.
    EXPECT_EQ(tabs[i].first, static_cast<int>(i));
    if (i > 0) {
      EXPECT_GT(tabs[i].second, tabs[i - 1].second);
    }
  }
}

TEST_F(HostedPluginPanel, DraggingAKnobSetsTheHostedParameter) {
  Open();
  // The first edit control of row 1 ("Gain"): its knob is its left part.
  CVisualOb* gain = nullptr;
  // Tab index 0 belongs to the topmost parameter row, as the tab order test checks.
  auto it = Table()->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (dynamic_cast<CMyTextLabel*>(it->CurrentItem()) == nullptr &&
        it->CurrentItem()->GetTabIndex() == 0)
      gain = it->CurrentItem();
  ASSERT_NE(gain, nullptr);
  // Reads the value from the plug-in's own effect structure, so the test proves that the change
  // arrives there and not just in the widget.
  AEffect* effect = module->Wrapper().Effect();
  const float before = effect->getParameter(effect, 0);
  EXPECT_FLOAT_EQ(before, 0.125f);  // program "a"
  // The middle of the 24 pixel wide knob at the control's left edge.
  const CPoint knob = InWindow(gain, CPoint(12, 12));
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, knob);
  // Window y grows downwards, so minus 20 is an upward drag. Only the direction of the change is
  // checked, not its size.
  win->Client()->OnWindowMouseMove(ui::kMouseLeft, {knob.x, knob.y - 20});
  win->Client()->OnWindowLButtonUp(0, {knob.x, knob.y - 20});
  EXPECT_GT(effect->getParameter(effect, 0), before);
}

TEST_F(HostedPluginPanel, OtherViewsGetNoTable) {
  // Differs from the fixture's window only in the view type it reports, so that alone must keep
  // DecoratePanel from adding children.
  struct Properties : wtest::SkinWindow {
    using wtest::SkinWindow::SkinWindow;
    int GetViewType() override { return kPropertiesView; }
  } properties{CRect(0, 0, 100, 100)};
  module->DecoratePanel(&properties);
  EXPECT_TRUE(properties.children_.empty());
  EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
