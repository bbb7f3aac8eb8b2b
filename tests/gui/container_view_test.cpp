// Container views on the panel: one visual per child document object,
// kept in step with the container's notifications; frames around panel
// modules that the modules fill; groups that size themselves to their
// children. Panel modules here dress their group with a coloured test box
// (the widgets are not part of these tests).
#include <gtest/gtest.h>

#include "document/container.h"
#include "document/panel_layout.h"
#include "document/visual_hooks.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/container_view.h"
#include "support/golden_image.h"
#include "visual_test_objects.h"

namespace {

using vtest::Box;

// A panel-only module that shows one box of its colour over its panel
// rectangle; `dress` false leaves its frame empty.
class BoxModule : public control_ob_base {
 public:
  BoxModule(CRect rect, COLORREF colour, bool dress = true) : colour_(colour), dress_(dress) {
    panel_rect_ = rect;
  }
  int GetTypeFlags() override { return 0x80; }
  void PopulateVisual(CVisualOb* visual) override {
    if (dress_) control_ob_base::PopulateVisual(visual);
  }
  void InitVisual(CVisualOb* group) override {
    box = new Box(CRect(0, 0, panel_rect_.Width(), panel_rect_.Height()), colour_);
    box->SetStyle(vstyle::kOwned, true);
    group->AddChild(box, true);
    ++dressed;
  }
  Box* box = nullptr;
  int dressed = 0;

 private:
  COLORREF colour_;
  bool dress_;
};

// The editor's root: a panel-view window object without a scrolling window.
class PanelRoot : public vtest::Window {
 public:
  explicit PanelRoot(CRect rect) : Window(rect) { SetStyle(vstyle::kNoScrollingWindow, true); }
  int GetViewType() override { return kPanelView; }
};

class ContainerViews : public ::testing::Test {
 protected:
  void SetUp() override { InstallPanelVisuals(); }
  BoxModule* Add(CRect rect, COLORREF colour, bool dress = true) {
    auto* m = new BoxModule(rect, colour, dress);
    container.AddChild(m);
    m->SetContainer(&container);
    return m;
  }
  CMyView* ViewOf(PanelRoot& root) {
    return dynamic_cast<CMyView*>(root.children_.empty() ? nullptr : root.children_.front());
  }
  vtest::SpacedClock clock;
  CContainer container;
};

TEST_F(ContainerViews, PanelShowsEveryChildAtItsRectangleAndMatchesGolden) {
  // Added to the head of the child list: the last added is first.
  BoxModule* back = Add(CRect(10, 10, 110, 70), RGB(64, 96, 160));
  BoxModule* front = Add(CRect(60, 40, 140, 100), RGB(200, 60, 40));
  Add(CRect(150, 20, 190, 110), RGB(0, 160, 0));
  PanelRoot root(CRect(0, 0, 200, 120));
  container.DecoratePanel(&root);
  CMyView* view = ViewOf(root);
  ASSERT_NE(view, nullptr);
  view->SetRect(CRect(0, 0, 200, 120));
  ui::OffscreenWindow* win = root.OpenOffscreen();
  win->Update();

  int frames = 0;
  auto it = view->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next(), ++frames) {
    auto* frame = dynamic_cast<control_frame2*>(it->CurrentItem());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetRect(), frame->GetDocOb()->GetRect(kPanelView));
  }
  EXPECT_EQ(frames, 3);
  // A press in the overlap reaches the box on top, in its own space.
  win->Client()->OnWindowLButtonDown(0, {80, 60});
  ASSERT_NE(front->box, nullptr);
  ASSERT_EQ(front->box->log.size(), 1u);
  EXPECT_EQ(front->box->log[0], "down 20,20");
  EXPECT_TRUE(back->box->log.empty());

  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "container_view_panel"));
  root.Close();
  EXPECT_TRUE(root.children_.empty());  // the owned view went with the close
}

TEST_F(ContainerViews, ModuleAddedWhileOpenJoinsAtTheBottomInsideTheView) {
  Add(CRect(0, 0, 50, 50), RGB(10, 10, 10));
  PanelRoot root(CRect(0, 0, 200, 120));
  container.DecoratePanel(&root);
  CMyView* view = ViewOf(root);
  view->SetRect(CRect(0, 0, 200, 120));
  ui::OffscreenWindow* win = root.OpenOffscreen();
  win->Update();

  auto* added = new BoxModule(CRect(500, -300, 540, -260), RGB(90, 90, 90));
  container.AddChildNotify(added);
  auto it = view->CreateChildIterator();
  it->Last();
  ASSERT_FALSE(it->IsDone());
  EXPECT_EQ(it->CurrentItem()->GetDocOb(), added);
  EXPECT_TRUE(it->CurrentItem()->IsOpen());
  // Moved until 8 pixels of it lie inside the view.
  EXPECT_EQ(added->GetRect(kPanelView), CRect(192, -32, 232, 8));
  ASSERT_FALSE(win->PendingRects().empty());
  root.Close();
}

TEST_F(ContainerViews, TitleChangeReplacesTheVisualOnceAndLookChangeReopensIt) {
  BoxModule* m = Add(CRect(0, 0, 50, 50), RGB(10, 10, 10));
  PanelRoot root(CRect(0, 0, 100, 100));
  container.DecoratePanel(&root);
  ViewOf(root)->SetRect(CRect(0, 0, 100, 100));
  root.OpenOffscreen();
  CMyView* view = ViewOf(root);
  ASSERT_EQ(m->dressed, 1);

  container.NotifySafe(notify::kChildTitleChanged, m);
  int count = 0;
  auto it = view->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) ++count;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(m->dressed, 2);  // a new frame dressed a new group

  container.NotifySafe(notify::kPlugsChanged, m);
  EXPECT_EQ(m->dressed, 3);  // closed and opened again: dressed anew
  root.Close();
}

TEST_F(ContainerViews, FrameOfAnObjectThatSuppliesNothingIs20By20) {
  BoxModule empty(CRect(5, 5, 6, 6), 0, false);
  control_frame2 frame(&empty);
  EXPECT_EQ(frame.GetDesiredSize(), CSize(20, 20));
  EXPECT_EQ(frame.GetChild(), nullptr);
}

TEST_F(ContainerViews, AutoSizeGroupSpansItsChildrenAndFollowsThem) {
  struct Case {
    CRect a, b;
    CSize size;
    CPoint origin;
  };
  const Case cases[] = {
      {CRect(50, 40, 150, 90), CRect(120, 100, 250, 140), CSize(200, 100), CPoint(50, 40)},
      {CRect(0, 0, 10, 10), CRect(0, 0, 0, 0), CSize(10, 10), CPoint(0, 0)},  // empty skipped
      {CRect(-20, 5, 0, 25), CRect(30, 5, 40, 15), CSize(60, 20), CPoint(-20, 5)},
  };
  for (const Case& c : cases) {
    BoxModule a(c.a, 0), b(c.b, 0);
    control_group_auto_size group(nullptr);
    group.AddChild(new control_frame2(&a), false);
    group.AddChild(new control_frame2(&b), false);
    EXPECT_EQ(group.GetDesiredSize(), c.size) << c.a.left;
    EXPECT_EQ(group.GetOrigin(), c.origin) << c.a.left;
  }

  // Open: moving a child left moves the origin and resizes the group.
  BoxModule a(CRect(50, 40, 150, 90), 0), b(CRect(120, 100, 250, 140), 0);
  PanelRoot root(CRect(0, 0, 300, 200));
  auto* group = new control_group_auto_size(nullptr);
  root.AddOwnedChild(group, true);
  group->AddChild(new control_frame2(&a), false);
  group->AddChild(new control_frame2(&b), false);
  root.OpenOffscreen();
  EXPECT_EQ(group->GetOrigin(), CPoint(50, 40));
  EXPECT_EQ(group->GetRect().Size(), CSize(200, 100));
  a.SetRect(kPanelView, CRect(30, 40, 130, 90));
  EXPECT_EQ(group->GetOrigin(), CPoint(30, 40));
  EXPECT_EQ(group->GetRect().Size(), CSize(220, 100));
  root.Close();
}

TEST_F(ContainerViews, ControlGroupAsksForTheFarthestChildEdge) {
  control_group group(nullptr);
  Box a(CRect(10, 10, 20, 20), 0), b(CRect(100, 5, 120, 30), 0);
  group.AddChild(&a, true);
  group.AddChild(&b, true);
  // Boxes answer 10 x 10 as their desired size.
  EXPECT_EQ(group.GetDesiredSize(), CSize(110, 20));
  group.RemoveChild(&a);
  group.RemoveChild(&b);
}

TEST_F(ContainerViews, GroupChildrenOfAControlGroupGetNoTitleAndAnEmptyFrame) {
  control_group_ob group;
  control_frame2 frame(&group);
  EXPECT_EQ(frame.GetDesiredSize(), CSize(20, 20));
}

}  // namespace
