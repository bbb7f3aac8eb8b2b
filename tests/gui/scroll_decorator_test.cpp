// The scrolling panel window: when its bars appear, how far bars, wheel
// and keys scroll, that the content paints at the scroll offset, and that
// the container's panel view stores each new position.
#include <gtest/gtest.h>

#include "document/container.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/container_view.h"
#include "gui/framework/scroll_decorator.h"
#include "visual_test_objects.h"

namespace {

// Drives a ScrollDecorator inside an offscreen window and checks its bars, offsets, painting and
// hit positions. Most tests build a Scrolled fixture, in which one small red box marks the far
// corner of the content and so fixes how far there is to scroll. Input goes either straight to the
// decorator or through the window's client, and results are read back as offsets, pixels or the
// box's log. The last test instead lets a container build the decorator and reads the offset from
// the container.
constexpr COLORREF kWhite = 0xffffff;
constexpr COLORREF kRed = RGB(220, 0, 0);

// The decorated content: a large white area whose children set the extent.
class Content : public vtest::Box {
 public:
  Content() : Box(CRect(0, 0, 0, 0), kWhite) { hit_target_ = false; }
  // Far larger than the extents used here, yet a 300 x 300 extent must show no bar: the scroll
  // range comes from the children, not from this size.
  CSize GetDesiredSize() override { return {2000, 2000}; }
  void OnMouseWheel(UINT flags, int delta, int x, int y) override {
    // Calls the CVisualOb handler directly, bypassing any override in Box, so that a notch over
    // the content can end up scrolling the decorator.
    CVisualOb::OnMouseWheel(flags, delta, x, y);
  }
};

struct Scrolled {
  explicit Scrolled(CSize extent, CSize window = {300, 300})
      : root(CRect(0, 0, window.cx, window.cy)),
        corner(CRect(extent.cx - 10, extent.cy - 10, extent.cx, extent.cy), kRed) {
    content = new Content;
    content->SetStyle(vstyle::kOwned, true);
    content->AddChild(&corner, true);
    decorator = new ScrollDecorator(content);
    root.AddOwnedChild(decorator, true);
    decorator->SetRect(CRect(0, 0, window.cx, window.cy));
    win = root.OpenOffscreen();
  }
  ~Scrolled() {
    // The corner is a member, not a heap object like the content, so it is detached while the
    // content still exists, before the window closes.
    content->RemoveChild(&corner);
    root.Close();
  }
  // Declared first, so it exists before the window and is destroyed after it.
  vtest::SpacedClock clock;
  vtest::Window root;
  vtest::Box corner;
  Content* content;
  ScrollDecorator* decorator;
  ui::OffscreenWindow* win;
};

TEST(ScrollDecorator, BarsAppearOnlyForExcessLargerThanABar) {
  struct Case {
    CSize extent;
    bool horizontal, vertical;
    int h_range, h_page;
  };
  // The figures fit range = excess * 5 / 4 and page = range / 5: 400 - 300 gives 125 and 25. In
  // the third case the vertical bar takes 16 pixels of width, so 200 - 284 = -84 gives -105 and
  // -21. An excess of 10 is less than a bar, so none appears.
  const Case cases[] = {
      {{400, 200}, true, false, 125, 25},
      {{310, 200}, false, false, 12, 2},
      {{200, 1000}, false, true, -105, -21},
      {{300, 300}, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    Scrolled s(c.extent);
    EXPECT_EQ(s.decorator->HorizontalBarShown(), c.horizontal) << c.extent.cx;
    EXPECT_EQ(s.decorator->VerticalBarShown(), c.vertical) << c.extent.cx;
    EXPECT_EQ(s.decorator->RangeMax(ScrollDecorator::kHorizontal), c.h_range) << c.extent.cx;
    EXPECT_EQ(s.decorator->Page(ScrollDecorator::kHorizontal), c.h_page) << c.extent.cx;
  }
}

TEST(ScrollDecorator, BarMessagesStayWithinTheLimit) {
  Scrolled s({400, 200});
  ScrollDecorator& d = *s.decorator;
  // The end is range - page + 1 = 125 - 25 + 1 = 101, so a thumb position of 500 is cut to that.
  d.OnScroll(ScrollDecorator::kHorizontal, ScrollDecorator::kThumbTrack, 500);
  EXPECT_EQ(d.GetScrollOffset(), CPoint(101, 0));  // the end
  d.OnScroll(ScrollDecorator::kHorizontal, ScrollDecorator::kLineDown, 0);
  EXPECT_EQ(d.GetScrollOffset(), CPoint(101, 0));
  d.ScrollTo(5, 0);
  // A page is more than the 5 pixels left, so the offset stops at 0 rather than going negative.
  d.OnScroll(ScrollDecorator::kHorizontal, ScrollDecorator::kPageUp, 0);
  EXPECT_EQ(d.GetScrollOffset(), CPoint(0, 0));
  d.OnScroll(ScrollDecorator::kHorizontal, ScrollDecorator::kLineDown, 0);
  EXPECT_EQ(d.GetScrollOffset(), CPoint(10, 0));
  // The vertical bar is not shown: its messages are ignored.
  d.OnScroll(ScrollDecorator::kVertical, ScrollDecorator::kLineDown, 0);
  EXPECT_EQ(d.GetScrollOffset(), CPoint(10, 0));

  Scrolled narrow({310, 200});
  // The range is 12 here, not zero, but without a bar the message must still do nothing.
  narrow.decorator->OnScroll(ScrollDecorator::kHorizontal, ScrollDecorator::kLineDown, 0);
  EXPECT_EQ(narrow.decorator->GetScrollOffset(), CPoint(0, 0));
}

TEST(ScrollDecorator, ScrolledPanelKeepsItsBarUntilBackAtTheTop) {
  Scrolled s({200, 1000});
  s.decorator->ScrollTo(0, 40);
  // Shrinks the extent while the offset is still 40; hiding the bar now would leave the user no
  // bar to scroll back with.
  s.corner.SetRect(CRect(0, 0, 10, 10));  // now smaller than the window
  s.decorator->UpdateScrollBars();
  EXPECT_TRUE(s.decorator->VerticalBarShown());
  s.decorator->ScrollTo(0, 0);
  s.decorator->UpdateScrollBars();
  EXPECT_FALSE(s.decorator->VerticalBarShown());
}

TEST(ScrollDecorator, WheelAndKeysScrollAndTheContentPaintsAtTheOffset) {
  Scrolled s({200, 1000});
  s.win->Update();
  EXPECT_EQ(s.win->Image().GetPixel(100, 100), kWhite);
  // Forward a notch over the content: 120 pixels down.
  s.win->Client()->OnWindowMouseWheel(0, -ui::kWheelDelta, {50, 50});
  EXPECT_EQ(s.decorator->GetScrollOffset(), CPoint(0, 120));
  s.decorator->OnKeyDown(0x22, 1, 0);  // page down
  // Range minus limit is page - 1, so a page step keeps one pixel of the previous view.
  const int page = s.decorator->RangeMax(ScrollDecorator::kVertical) -
                   s.decorator->Limit(ScrollDecorator::kVertical);
  EXPECT_EQ(s.decorator->GetScrollOffset(), CPoint(0, 120 + page));
  s.decorator->OnKeyDown(0x23, 1, 0);  // end: the corner box shows
  const int limit = s.decorator->Limit(ScrollDecorator::kVertical);
  EXPECT_EQ(s.decorator->GetScrollOffset(), CPoint(0, limit));
  s.win->Update();
  // The corner (190..200, 990..1000 in the content) paints at the offset.
  EXPECT_EQ(s.win->Image().GetPixel(195, 995 - limit), kRed);
  // Content row 985 lies five pixels above the corner box, so it must still be white.
  EXPECT_EQ(s.win->Image().GetPixel(195, 985 - limit), kWhite);
  // The bar is drawn right of the client area, not the content.
  EXPECT_NE(s.win->Image().GetPixel(300 - 2, 5), kWhite);
  // Wheel back past the top stops at 0.
  s.win->Client()->OnWindowMouseWheel(0, 10 * ui::kWheelDelta, {50, 50});
  EXPECT_EQ(s.decorator->GetScrollOffset(), CPoint(0, 0));
}

TEST(ScrollDecorator, ClickOnTheContentReachesItInContentSpace) {
  Scrolled s({200, 1000});
  s.decorator->ScrollTo(0, 900);
  // Window point (193, 95) plus the offset 900 is (193, 995) in the content, which is (3, 5) from
  // the corner's origin at (190, 990).
  s.win->Client()->OnWindowLButtonDown(0, {193, 995 - 900});
  ASSERT_EQ(s.corner.log.size(), 1u);
  EXPECT_EQ(s.corner.log[0], "down 3,5");
}

TEST(ScrollDecorator, ContainerPanelIsWrappedAndStoresItsScrollPosition) {
  InstallPanelVisuals();
  CContainer container;
  struct Root : vtest::Window {
    Root() : Window(CRect(0, 0, 200, 100)) {}
    // The offset is stored per view type, so this must match the kPanelView the test asks the
    // container for.
    int GetViewType() override { return kPanelView; }
  } root;
  container.DecoratePanel(&root);
  ASSERT_EQ(root.children_.size(), 1u);
  auto* decorator = dynamic_cast<ScrollDecorator*>(root.children_.front());
  ASSERT_NE(decorator, nullptr);
  decorator->SetRect(CRect(0, 0, 200, 100));
  root.OpenOffscreen();
  // The container has no children, yet the offset is expected unchanged: ScrollTo does not apply
  // the limit that bar messages obey.
  decorator->ScrollTo(7, 30);
  EXPECT_EQ(container.GetViewOffset(kPanelView), CPoint(7, 30));
  root.Close();
}

}  // namespace
