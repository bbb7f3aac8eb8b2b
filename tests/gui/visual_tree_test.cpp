// The visual object tree as a user of the panel meets it: what is on top
// gets the click, only what changed is repainted, painting goes tile by
// tile, a drag keeps reaching the pressed object outside it, keys reach the
// focused object and Tab walks the tab order.
#include <gtest/gtest.h>

#include <memory>

#include "support/golden_image.h"
#include "test_clock.h"
#include "visual_test_objects.h"

using vtest::Box;
using vtest::Window;

namespace {

using guitest::FakeClock;
using guitest::g_now;

class VisualTree : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&FakeClock);
    g_now += 10000;
  }
  void TearDown() override { CVisualOb::SetClock(nullptr); }
};

TEST_F(VisualTree, RaisingAndLoweringKeepLayersInOrder) {
  Window w(CRect(0, 0, 100, 100));
  Box wire(CRect(), 0, kWireLayer), group(CRect(), 0, kPanelGroupLayer), a(CRect(), 0),
      b(CRect(), 0);
  w.AddChild(&wire, true);
  w.AddChild(&group, true);
  w.AddChild(&a, true);
  w.AddChild(&b, true);
  auto order = [&] {
    std::vector<CVisualOb*> v(w.children_.begin(), w.children_.end());
    return v;
  };
  EXPECT_EQ(order(), (std::vector<CVisualOb*>{&b, &a, &group, &wire}));
  wire.BringToFront();  // a wire never rises above the controls
  EXPECT_EQ(order(), (std::vector<CVisualOb*>{&b, &a, &group, &wire}));
  a.BringToFront();
  EXPECT_EQ(order(), (std::vector<CVisualOb*>{&a, &b, &group, &wire}));
  a.SendToBack();  // to the back of its own layer only
  EXPECT_EQ(order(), (std::vector<CVisualOb*>{&b, &a, &group, &wire}));
  group.BringToFront();
  EXPECT_EQ(order(), (std::vector<CVisualOb*>{&b, &a, &group, &wire}));
}

TEST_F(VisualTree, HitTestingFindsTheTopmostTargetAndHonoursPassThrough) {
  Window w(CRect(0, 0, 200, 200));
  Box back(CRect(0, 0, 100, 100), 0), front(CRect(50, 50, 150, 150), 0);
  Box frame(CRect(100, 0, 200, 100), 0);  // a container that is not itself a target
  Box inner(CRect(10, 10, 20, 20), 0);
  frame.hit_target_ = false;
  frame.AddChild(&inner, true);
  w.AddChild(&back, true);
  w.AddChild(&front, true);
  w.AddChild(&frame, true);
  struct Case {
    CPoint p;
    CVisualOb* expected;
  } cases[] = {
      {{10, 10}, &back},   {{60, 60}, &front},
      {{120, 80}, &front},  // frame is no target: the point goes on down
      {{115, 15}, &inner}, {{199, 199}, &w},
  };
  for (const Case& c : cases)
    EXPECT_EQ(w.ObjectFromPoint(c.p.x, c.p.y, nullptr), c.expected) << c.p.x << "," << c.p.y;

  Box pass(CRect(0, 0, 200, 200), 0);  // pass-through over everything
  pass.SetStyle(vstyle::kPassThrough, true);
  pass.hit_target_ = false;
  w.AddChild(&pass, true);
  EXPECT_EQ(w.ObjectFromPoint(10, 10, nullptr), &back);
}

TEST_F(VisualTree, MovingAnObjectRepaintsExactlyTheOldAndNewArea) {
  Window w(CRect(0, 0, 300, 200));
  Box background(CRect(0, 0, 300, 200), RGB(200, 200, 200));
  Box knob(CRect(10, 10, 30, 30), RGB(255, 0, 0));
  Box far_away(CRect(200, 100, 280, 180), RGB(0, 0, 255));
  w.AddChild(&background, true);
  w.AddChild(&far_away, true);
  w.AddChild(&knob, true);
  ui::OffscreenWindow* win = w.OpenOffscreen();
  win->Update();
  EXPECT_EQ(background.painted_pixels, 300 * 200);
  background.painted_pixels = knob.painted_pixels = far_away.painted_pixels = 0;

  knob.SetRect(CRect(15, 10, 35, 30));
  ASSERT_EQ(win->PendingRects().size(), 1u);
  EXPECT_EQ(win->PendingRects()[0], CRect(10, 10, 35, 30));
  win->Update();
  EXPECT_EQ(background.painted_pixels, 25 * 20);
  EXPECT_EQ(knob.painted_pixels, 20 * 20);
  EXPECT_EQ(far_away.painted_pixels, 0);
  EXPECT_EQ(win->Image().GetPixel(12, 12), RGB(200, 200, 200));
  EXPECT_EQ(win->Image().GetPixel(34, 29), RGB(255, 0, 0));

  knob.SetRect(CRect(15, 10, 35, 30));  // same rectangle: nothing to do
  EXPECT_TRUE(win->PendingRects().empty());
  knob.Close();
  win->Update();
  knob.SetRect(CRect(50, 50, 60, 60));  // a closed object asks for nothing
  far_away.InvalidateOwnRect();
  ASSERT_EQ(win->PendingRects().size(), 1u);
  EXPECT_EQ(win->PendingRects()[0], CRect(200, 100, 280, 180));
  w.Close();
}

TEST_F(VisualTree, UpdateAreaIsPaintedInTilesFromAlignedOrigin) {
  Window w(CRect(0, 0, 400, 200));
  Box background(CRect(0, 0, 400, 200), RGB(10, 20, 30));
  w.AddChild(&background, true);
  w.OpenOffscreen();
  auto dc = gfx::CDC::CreateImage(400, 200);
  const CRect area(10, 5, 310, 135);
  dc->SelectClipRect(&area);
  const std::vector<CPoint> tiles = w.PaintTiled(*dc);
  EXPECT_EQ(tiles,
            (std::vector<CPoint>{{8, 4}, {136, 4}, {264, 4}, {8, 132}, {136, 132}, {264, 132}}));
  EXPECT_EQ(dc->GetPixel(10, 5), RGB(10, 20, 30));
  EXPECT_EQ(dc->GetPixel(309, 134), RGB(10, 20, 30));
  EXPECT_EQ(dc->GetPixel(9, 5), 0u);  // outside the update area stays untouched
  EXPECT_EQ(dc->GetPixel(310, 134), 0u);
  w.Close();
}

TEST_F(VisualTree, PaintTileLivesAsLongAsSomeWindowObject) {
  ASSERT_EQ(CWndOb::PaintTile(), nullptr);
  auto first = std::make_unique<Window>(CRect(0, 0, 10, 10));
  auto second = std::make_unique<Window>(CRect(0, 0, 10, 10));
  CDC* tile = CWndOb::PaintTile();
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->Width(), 128);
  first.reset();
  EXPECT_EQ(CWndOb::PaintTile(), tile);
  second.reset();
  EXPECT_EQ(CWndOb::PaintTile(), nullptr);
}

TEST_F(VisualTree, DragKeepsReachingThePressedObjectOutsideIt) {
  Window w(CRect(0, 0, 200, 200));
  Box slider(CRect(20, 20, 60, 40), 0), other(CRect(100, 100, 150, 150), 0);
  slider.captures_ = true;
  w.AddChild(&slider, true);
  w.AddChild(&other, true);
  ui::OffscreenWindow* win = w.OpenOffscreen();
  ui::WindowClient* client = win->Client();
  client->OnWindowLButtonDown(ui::kMouseLeft, {25, 30});
  EXPECT_EQ(CVisualOb::GetCapture(), &slider);
  EXPECT_TRUE(win->HasCapture());
  client->OnWindowMouseMove(ui::kMouseLeft, {120, 130});  // over the other object
  client->OnWindowLButtonUp(0, {130, 140});
  EXPECT_EQ(slider.log, (std::vector<std::string>{"down 5,10", "move 100,110", "up 110,120"}));
  EXPECT_TRUE(other.log.empty());
  EXPECT_EQ(CVisualOb::GetCapture(), nullptr);
  EXPECT_FALSE(win->HasCapture());

  client->OnWindowMouseMove(0, {120, 130});  // no capture: the object under the mouse
  client->OnWindowMouseWheel(0, -ui::kWheelDelta, {120, 130});
  EXPECT_EQ(other.log, (std::vector<std::string>{"move 20,30", "wheel -120"}));

  client->OnWindowLButtonDown(ui::kMouseLeft, {25, 30});
  client->OnWindowKillFocus();  // losing the focus ends the drag with a release at (0,0)
  EXPECT_EQ(slider.log.back(), "up 0,0");
  EXPECT_EQ(CVisualOb::GetCapture(), nullptr);
  w.Close();
}

TEST_F(VisualTree, KeysGoToTheFocusAndTabWalksTheTabOrder) {
  Window w(CRect(0, 0, 200, 200));
  Box a(CRect(0, 0, 10, 10), 0), b(CRect(20, 0, 30, 10), 0), c(CRect(40, 0, 50, 10), 0);
  for (Box* box : {&a, &b, &c}) {
    box->SetStyle(vstyle::kTakesFocus, true);
    w.AddChild(box, false);
  }
  a.SetTabIndex(2);
  b.SetTabIndex(0);
  c.SetTabIndex(1);
  ui::OffscreenWindow* win = w.OpenOffscreen();
  win->Client()->OnWindowKeyDown(32, 0);  // nothing focused: the window itself
  EXPECT_EQ(w.keys, (std::vector<UINT>{32}));

  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {25, 5});  // a click focuses
  EXPECT_EQ(CVisualOb::GetFocusObject(), &b);
  win->Client()->OnWindowKeyDown(65, 0);
  EXPECT_EQ(b.log.back(), "key 65");
  const CVisualOb* expected[] = {&c, &a, &b};  // tab indices 1, 2, then wrap to 0
  for (const CVisualOb* e : expected) {
    win->Client()->OnWindowChar(0x09);
    EXPECT_EQ(CVisualOb::GetFocusObject(), e);
  }
  w.Close();
}

TEST_F(VisualTree, SecondPressWithin200msIsADoubleClick) {
  struct Clicker : Box {
    using Box::Box;
    int doubles = 0;
    void DoLButtonDblClk(UINT, int, int) override { ++doubles; }
  } box(CRect(0, 0, 10, 10), 0);
  Window w(CRect(0, 0, 20, 20));
  w.AddChild(&box, true);
  box.OnLButtonDown(0, 1, 1);
  g_now += 199;
  box.OnLButtonDown(0, 1, 1);
  g_now += 1;  // 200 ms after the first press: a fresh press
  box.OnLButtonDown(0, 1, 1);
  EXPECT_EQ(box.doubles, 1);
}

TEST_F(VisualTree, OffscreenSnapshotMatchesGolden) {
  Window w(CRect(0, 0, 160, 120));
  Box background(CRect(0, 0, 160, 120), RGB(236, 233, 216));
  Box panel(CRect(10, 10, 150, 110), RGB(64, 96, 160));
  Box knob(CRect(20, 20, 60, 60), RGB(250, 250, 250));
  Box led(CRect(5, 5, 15, 15), RGB(0, 200, 0));  // inside the knob, in its space
  Box overlapping(CRect(50, 50, 130, 90), RGB(200, 60, 40));
  knob.AddChild(&led, true);
  panel.AddChild(&overlapping, true);
  panel.AddChild(&knob, true);  // on top of the overlapping box
  w.AddChild(&background, true);
  w.AddChild(&panel, true);
  ui::OffscreenWindow* win = w.OpenOffscreen();
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "visual_tree_nested"));
  w.Close();
}

}  // namespace
