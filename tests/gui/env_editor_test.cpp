// The multistage envelope's editor on the panel: the envelope a user sees,
// dragging a point (the twin's segment table and the stored text follow),
// scrolling and zooming the time axis, keys, and the point's context menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/container.h"
#include "document/modules/env_edit.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/owner_drawn.h"
#include "platform/ui/menu.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/graph_harness.h"
#include "visual_test_objects.h"

namespace {

// The default envelope in a 200 x 100 area: 3 s across (200 / 3 pixels a
// second), levels -1..1 over the height. Points at (6, 0), (26, 10) and
// (66, 50).
struct EnvEditor : ::testing::Test {
  EnvEditor() : top(GetModuleRegistry().FindModule("Container")) {
    InstallPanelVisuals();
    InstallVisualAreaServices();
    top.Init(false);
    env = DYNAMIC_DOWNCAST(Ctl_Env_Edit, GetModuleRegistry().CreateDocObject("Multistage Env"));
    top.AddChildNotify(env);
    env->Init(false);
    env->ParseText(CString(Ctl_Env_Edit::kDefaultText));
    twin = env->BuildDSP();
    h.Adopt(twin);
    h.Start();
    root.AddChild(&holder, true);
    env->InitVisual(&holder);
    area = *holder.children_.begin();
    area->SetRect(CRect(0, 0, 200, 100));
    win = root.OpenOffscreen();
    win->Update();
  }
  ~EnvEditor() override {
    root.Close();
    root.RemoveChild(&holder);
    env->DetachDSP();
  }
  void Drag(CPoint from, CPoint to) {
    win->Client()->OnWindowLButtonDown(ui::kMouseLeft, from);
    win->Client()->OnWindowMouseMove(ui::kMouseLeft, to);
    win->Client()->OnWindowLButtonUp(0, to);
  }
  bool Matches(const char* golden) {
    win->Update();
    gfx::Bitmap image;
    return win->Image().ToBitmap(image) && testsupport::MatchesGolden(image, golden);
  }

  vtest::SpacedClock clock;
  CContainer top;  // outlives the twin, which holds one of its tables
  mvtest::GraphHarness h;
  Ctl_Env_Edit* env = nullptr;
  ug_base* twin = nullptr;
  vtest::Window root{CRect(0, 0, 200, 100)};
  vtest::Box holder{CRect(0, 0, 200, 100), 0};
  CVisualOb* area = nullptr;
  ui::OffscreenWindow* win = nullptr;
};

TEST_F(EnvEditor, DraggingAPointReshapesTheEnvelopeAndTheTwinsTable) {
  EXPECT_TRUE(Matches("env_editor_default"));
  // The sustain point's square, green; the first point is selected (white).
  EXPECT_EQ(win->Image().GetPixel(23, 10), Ctl_Env_Edit::kEnvelopeColour);
  EXPECT_EQ(win->Image().GetPixel(3, 2), Ctl_Env_Edit::kSelectedColour);

  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {27, 11});
  EXPECT_EQ(env->Selected(), 1);
  win->Client()->OnWindowMouseMove(ui::kMouseLeft, {40, 21});
  // 40 pixels is 0.6 s; 10 pixels down is 0.2 of the level.
  EXPECT_NEAR(env->Points()[1].time, 0.6f, 1e-5f);
  EXPECT_NEAR(env->Points()[1].level, 0.6f, 1e-5f);
  const EnvelopeSegmentTable* table = env->NewestSegmentTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->points.size(), 4u);
  EXPECT_NEAR(table->points[1].level, 0.6f, 1e-5f);
  EXPECT_NEAR(table->points[1].rate, 0.4f / 0.5f, 1e-4f);
  EXPECT_EQ(env->GetReadoutText(0).str(), Ctl_Env_Edit::kDefaultText);  // not yet
  win->Client()->OnWindowLButtonUp(0, {40, 21});
  EXPECT_EQ(env->GetReadoutText(0).str(),
            "(0.100000,1.000000)S(0.600000,0.600000)(1.000000,0.000000)");
  EXPECT_TRUE(Matches("env_editor_dragged"));

  // The last point stays at level 0 and can't pass the one before.
  Drag({66, 50}, {5, 10});
  EXPECT_EQ(env->Selected(), 2);
  EXPECT_EQ(env->Points()[2].level, 0.0f);
  EXPECT_NEAR(env->Points()[2].time, 0.6f, 1e-5f);
}

TEST_F(EnvEditor, ScrollingZoomingAndKeys) {
  // A drag on empty space scrolls; at most 10 pixels before the start.
  Drag({100, 80}, {150, 80});
  EXPECT_NEAR(env->TimeOffset(), 0.15f, 1e-6f);
  Drag({150, 80}, {50, 80});
  EXPECT_NEAR(env->TimeOffset(), -1.35f, 1e-5f);
  Drag({50, 80}, {140, 80});
  EXPECT_NEAR(env->TimeOffset(), 0.0f, 1e-5f);

  // The zoom buttons: out on the right, in on the left; held, they repeat
  // on each idle call until released.
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {195, 5});
  EXPECT_NEAR(env->TimeSpan(), 3.3f, 1e-5f);
  EXPECT_TRUE(env->OnIdle());
  EXPECT_NEAR(env->TimeSpan(), 3.63f, 1e-5f);
  win->Client()->OnWindowLButtonUp(0, {195, 5});
  EXPECT_FALSE(env->OnIdle());
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {180, 5});
  win->Client()->OnWindowLButtonUp(0, {180, 5});
  EXPECT_NEAR(env->TimeSpan(), 3.3f, 1e-4f);

  // Tab walks the points (Shift back); arrows step the selected one.
  area->SetFocus();
  ASSERT_EQ(env->Selected(), 0);
  win->Client()->OnWindowKeyDown(Ctl_Env_Edit::kKeyTab, 0);
  EXPECT_EQ(env->Selected(), 1);
  area->OnKeyDown(Ctl_Env_Edit::kKeyTab, 1, Ctl_Env_Edit::kShift);
  EXPECT_EQ(env->Selected(), 0);
  area->OnKeyDown(Ctl_Env_Edit::kKeyTab, 1, Ctl_Env_Edit::kShift);  // nothing before the first
  EXPECT_EQ(env->Selected(), 0);
  win->Client()->OnWindowKeyDown(Ctl_Env_Edit::kKeyRight, 0);
  EXPECT_NEAR(env->Points()[0].time, 0.1f + 3.3f / 200, 1e-5f);
  win->Client()->OnWindowKeyDown(Ctl_Env_Edit::kKeyDown, 0);
  EXPECT_NEAR(env->Points()[0].level, 1.0f - 1.0f / 50, 1e-5f);
  // The window's flags reach it: auto-repeats do nothing, Shift goes back.
  win->Client()->OnWindowKeyDown(Ctl_Env_Edit::kKeyDown, ui::kKeyWasDown);
  EXPECT_NEAR(env->Points()[0].level, 1.0f - 1.0f / 50, 1e-5f);
  win->Client()->OnWindowKeyDown(Ctl_Env_Edit::kKeyTab, 0);
  win->Client()->OnWindowKeyDown(Ctl_Env_Edit::kKeyTab, ui::kKeyShift);
  EXPECT_EQ(env->Selected(), 0);
}

TEST_F(EnvEditor, APointDraggedToAnEdgeKeepsMovingOnIdleCalls) {
  // The last point held at the right edge moves 5 pixels' worth of time
  // (0.075 s) later per idle call; the view follows so it stays under the
  // mouse.
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {66, 50});
  win->Client()->OnWindowMouseMove(ui::kMouseLeft, {195, 50});
  EXPECT_EQ(env->GetAutoMode(), Ctl_Env_Edit::kMoveRight);
  EXPECT_NEAR(env->Points()[2].time, 2.925f, 1e-5f);
  EXPECT_TRUE(env->OnIdle());
  EXPECT_NEAR(env->Points()[2].time, 3.0f, 1e-5f);
  EXPECT_NEAR(env->TimeOffset(), -0.075f, 1e-6f);
  win->Client()->OnWindowLButtonUp(0, {195, 50});
  EXPECT_FALSE(env->OnIdle());
  EXPECT_NEAR(env->Points()[2].time, 3.0f, 1e-5f);

  // Held at the left edge against the point before: nothing moves, the mode
  // stays.
  Drag({100, 80}, {105, 80});  // scroll back to the start
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {26, 10});
  win->Client()->OnWindowMouseMove(ui::kMouseLeft, {5, 10});
  EXPECT_NEAR(env->Points()[1].time, 0.1f, 1e-6f);
  EXPECT_TRUE(env->OnIdle());
  EXPECT_EQ(env->GetAutoMode(), Ctl_Env_Edit::kMoveLeft);
  EXPECT_NEAR(env->Points()[1].time, 0.1f, 1e-6f);
  win->Client()->OnWindowLButtonUp(0, {5, 10});
}

TEST_F(EnvEditor, ThePointsContextMenuInsertsDeletesAndMarksSustain) {
  std::vector<std::string> shown;
  int choose = 0;
  ui::SetMenuPresenter([&](const ui::Menu& menu, CPoint) {
    shown.clear();
    for (const ui::MenuItem& item : menu.Items())
      shown.push_back(item.text + (item.checked ? " *" : ""));
    return choose;
  });
  // Away from the points: no menu of the editor's.
  win->Client()->OnWindowContextMenu({120, 80});
  EXPECT_TRUE(shown.empty());
  // The last point can't be deleted.
  win->Client()->OnWindowContextMenu({66, 50});
  EXPECT_EQ(shown, (std::vector<std::string>{"Ins Segment", "Sustain Seg"}));
  EXPECT_EQ(env->Selected(), 2);
  // On the sustain point: inserting halves the way from the point before.
  choose = Ctl_Env_Edit::kCmdInsertSegment;
  win->Client()->OnWindowContextMenu({26, 10});
  EXPECT_EQ(shown, (std::vector<std::string>{"Del Segment", "Ins Segment", "Sustain Seg *"}));
  ASSERT_EQ(env->Points().size(), 4u);
  EXPECT_NEAR(env->Points()[1].time, 0.25f, 1e-6f);
  EXPECT_NEAR(env->Points()[1].level, 0.9f, 1e-6f);
  ASSERT_EQ(env->NewestSegmentTable()->points.size(), 5u);
  // Marking the inserted point moves the sustain there; deleting it leaves
  // no sustain point.
  choose = Ctl_Env_Edit::kCmdSustainSegment;
  win->Client()->OnWindowContextMenu({16, 5});
  EXPECT_EQ(env->Sustain(), 1);
  choose = Ctl_Env_Edit::kCmdDeleteSegment;
  win->Client()->OnWindowContextMenu({16, 5});
  EXPECT_EQ(env->Points().size(), 3u);
  EXPECT_EQ(env->Sustain(), -1);
  ui::SetMenuPresenter(nullptr);
}

}  // namespace
