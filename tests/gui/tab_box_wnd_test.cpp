// Tab box views: only the objects of the current page show, each at its
// rectangle relative to the tab box; the "Page" feature switches pages;
// renaming the pages moves objects off vanished pages; the panel's own
// visuals of page objects are taken over when the view opens. The box draws
// no tabs; panel items dropped on it join the current page, page items
// dragged out of it go back to the panel.
#include <gtest/gtest.h>

#include <vector>

#include "document/container.h"
#include "document/panel_layout.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/container_view.h"
#include "gui/framework/tab_box_wnd.h"
#include "support/golden_image.h"
#include "support/message_capture.h"
#include "visual_test_objects.h"

namespace {

// A coloured box that wants its own size.
struct SizedBox : vtest::Box {
  using vtest::Box::Box;
  CSize GetDesiredSize() override { return GetRect().Size(); }
};

// A panel object that shows as a filled box of its panel size.
class Swatch : public control_ob_base {
 public:
  explicit Swatch(COLORREF colour) : colour_(colour) {}
  void PopulateVisual(CVisualOb* visual) override {
    const CRect r = GetRect(kPanelView);
    auto* box = new SizedBox(CRect(0, 0, r.Width(), r.Height()), colour_);
    box->SetStyle(vstyle::kOwned, true);
    visual->AddChild(box, true);
  }

 private:
  COLORREF colour_;
};

class Panel : public vtest::Window {
 public:
  using vtest::Window::Window;
  int GetViewType() override { return kPanelView; }
};

class TabBoxView : public ::testing::Test {
 protected:
  TabBoxView() {
    InstallPanelVisuals();
    tab_box_ = new CTabBox();
    container_.AddChildNotify(tab_box_);
    tab_box_->Init(false);
    tab_box_->SetRect(kPanelView, CRect(20, 10, 220, 110));
    tab_box_->PageNames().SetValue("One,Two,Three");
    red_ = AddSwatch(RGB(220, 0, 0), CRect(10, 10, 60, 40), 0);
    blue_ = AddSwatch(RGB(0, 0, 220), CRect(30, 20, 90, 60), 1);
    green_ = AddSwatch(RGB(0, 160, 0), CRect(120, 50, 190, 90), 2);
    panel_.AddChild(&background_, true);
  }
  ~TabBoxView() override { panel_.Close(); }

  Swatch* AddSwatch(COLORREF colour, CRect rect, int page) {
    auto* s = new Swatch(colour);
    container_.AddChildNotify(s);
    s->SetRect(kPanelView, rect);
    tab_box_->AddPageObject(s, page);
    return s;
  }
  // The documents the tab box view shows, in its child order.
  std::vector<CDocOb*> Shown() {
    std::vector<CDocOb*> out;
    auto it = view_->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem()->GetDocOb());
    return out;
  }
  ui::OffscreenWindow* Open() {
    auto* frame = tab_box_->CreateVisual(kPanelView);
    panel_.AddChild(frame, true);
    ui::OffscreenWindow* win = panel_.OpenOffscreen();
    auto it = frame->CreateChildIterator();
    it->First();
    view_ = it->IsDone() ? nullptr : dynamic_cast<CTabBoxWnd*>(it->CurrentItem());
    return win;
  }
  COLORREF Pixel(ui::OffscreenWindow* win, int x, int y) { return win->Image().GetPixel(x, y); }

  CContainer container_;
  CTabBox* tab_box_ = nullptr;
  Swatch *red_ = nullptr, *blue_ = nullptr, *green_ = nullptr;
  CTabBoxWnd* view_ = nullptr;
  Panel panel_{CRect(0, 0, 240, 130)};
  vtest::Box background_{CRect(0, 0, 240, 130), CWndOb::kWindowColour, -1};
};

TEST_F(TabBoxView, PageFeatureShowsThatPageOnly) {
  // The panel's own visual of a page object is taken over by the view.
  panel_.AddChild(red_->CreateVisual(kPanelView), true);
  ui::OffscreenWindow* win = Open();
  ASSERT_NE(view_, nullptr);
  EXPECT_EQ(view_->GetRect(), CRect(0, 0, 200, 100));  // inside its frame
  EXPECT_EQ(tab_box_->GetRect(kPanelView), CRect(20, 10, 220, 110));
  EXPECT_EQ(Shown(), std::vector<CDocOb*>{red_});
  int frames_of_red = 0;
  auto it = panel_.CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    frames_of_red += it->CurrentItem()->GetDocOb() == red_;
  EXPECT_EQ(frames_of_red, 0);
  win->Update();
  // Red sits at its rectangle relative to the tab box.
  EXPECT_EQ(Pixel(win, 20 + 10, 10 + 10), RGB(220, 0, 0));
  EXPECT_EQ(Pixel(win, 20 + 9, 10 + 10), 0xFFFFFFu);
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "tab_box_page_0"));

  tab_box_->Page().SetValue(1);
  EXPECT_EQ(Shown(), std::vector<CDocOb*>{blue_});
  ASSERT_FALSE(win->PendingRects().empty());
  win->Update();
  EXPECT_EQ(Pixel(win, 20 + 10, 10 + 10), 0xFFFFFFu);
  EXPECT_EQ(Pixel(win, 20 + 30, 10 + 20), RGB(0, 0, 220));
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "tab_box_page_1"));

  tab_box_->Page().SetValue(2);
  EXPECT_EQ(Shown(), std::vector<CDocOb*>{green_});
}

TEST_F(TabBoxView, FewerPageNamesMoveObjectsToTheLastPage) {
  Open();
  ASSERT_NE(view_, nullptr);
  tab_box_->Page().SetValue(2);
  tab_box_->PageNames().SetValue("Only");
  EXPECT_EQ(tab_box_->TabNames().size(), 1u);
  EXPECT_EQ(tab_box_->Page().Value(), 0);
  for (const auto& p : tab_box_->PageObjects()) EXPECT_EQ(p.page, 0);
  EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(TabBoxView, ClosedViewHoldsNoPageVisuals) {
  Open();
  ASSERT_NE(view_, nullptr);
  view_->Close();
  EXPECT_TRUE(Shown().empty());
  tab_box_->Page().SetValue(1);  // no visuals made while closed
  EXPECT_TRUE(Shown().empty());
  view_->Open();
  EXPECT_EQ(Shown(), std::vector<CDocOb*>{blue_});
}

// A panel object on the panel itself (not on a page), with its frame.
struct Loose {
  Swatch* object;
  CVisualOb* frame;
};

class TabBoxDrops : public TabBoxView {
 protected:
  Loose AddLoose(COLORREF colour, CRect rect) {
    auto* s = new Swatch(colour);
    container_.AddChildNotify(s);
    s->SetRect(kPanelView, rect);
    CVisualOb* frame = s->CreateVisual(kPanelView);
    panel_.AddChild(frame, true);
    if (panel_.IsOpen()) frame->Open();
    return {s, frame};
  }
  bool OnPanel(CVisualOb* v) {
    auto it = panel_.CreateChildIterator();
    return it->Find(v);
  }
  int PageOf(CDocOb* object) {
    for (const auto& p : tab_box_->PageObjects())
      if (p.object == object) return p.page;
    return -1;
  }
};

TEST_F(TabBoxDrops, ItemsWhollyInsideJoinTheCurrentPage) {
  ui::OffscreenWindow* win = Open();
  ASSERT_NE(view_, nullptr);
  tab_box_->Page().SetValue(1);
  // The tab box covers (20, 10)-(220, 110) of the panel.
  const Loose inside = AddLoose(RGB(200, 120, 0), CRect(120, 20, 170, 50));
  const Loose across = AddLoose(RGB(120, 0, 160), CRect(200, 80, 235, 125));
  const Loose unselected = AddLoose(RGB(90, 90, 90), CRect(150, 60, 180, 100));
  inside.object->SetSelected(true, false);
  across.object->SetSelected(true, false);
  win->Update();

  // The drag ends over the tab box: the panel offers it the drop.
  EXPECT_TRUE(panel_.DropAt(CPoint(100, 40)));
  EXPECT_FALSE(OnPanel(inside.frame));
  EXPECT_EQ(inside.frame->GetParent(), view_);
  EXPECT_EQ(PageOf(inside.object), 1);
  // Stored relative to the tab box from now on.
  EXPECT_EQ(inside.object->GetRect(kPanelView), CRect(100, 10, 150, 40));
  EXPECT_TRUE(OnPanel(across.frame));
  EXPECT_TRUE(OnPanel(unselected.frame));
  EXPECT_EQ(PageOf(across.object), -1);
  EXPECT_EQ(PageOf(unselected.object), -1);
  win->Update();
  EXPECT_EQ(Pixel(win, 125, 25), RGB(200, 120, 0));
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "tab_box_dropped"));

  // Another page hides it; its own page shows it again.
  tab_box_->Page().SetValue(0);
  EXPECT_EQ(Shown(), std::vector<CDocOb*>{red_});
  tab_box_->Page().SetValue(1);
  EXPECT_EQ(Shown(), (std::vector<CDocOb*>{blue_, inside.object}));
}

TEST_F(TabBoxDrops, ItemsDraggedOutGoBackToThePanel) {
  ui::OffscreenWindow* win = Open();
  ASSERT_NE(view_, nullptr);
  red_->SetSelected(true, false);
  // Released inside the box: nothing moves.
  EXPECT_TRUE(view_->DropAt(CPoint(50, 50)));
  EXPECT_EQ(Shown(), std::vector<CDocOb*>{red_});

  EXPECT_FALSE(view_->DropAt(CPoint(210, 50)));
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(PageOf(red_), -1);
  EXPECT_EQ(tab_box_->PageObjects().size(), 2u);
  // Back in panel coordinates: moved by the box's top-left.
  EXPECT_EQ(red_->GetRect(kPanelView), CRect(30, 20, 80, 50));
  int frames_of_red = 0;
  auto it = panel_.CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (it->CurrentItem()->GetDocOb() == red_) {
      ++frames_of_red;
      EXPECT_TRUE(it->CurrentItem()->IsOpen());
    }
  EXPECT_EQ(frames_of_red, 1);
  // Red no longer follows the pages.
  tab_box_->Page().SetValue(1);
  tab_box_->Page().SetValue(0);
  EXPECT_TRUE(Shown().empty());
  // It joined the panel at the bottom: the panel's own background (here
  // the test's white box, the lowest child) covers it until it is raised.
  auto last = panel_.CreateChildIterator();
  last->Last();
  ASSERT_FALSE(last->IsDone());
  EXPECT_EQ(last->CurrentItem()->GetDocOb(), red_);
  panel_.MoveChildToFront(last->CurrentItem());
  win->Update();
  EXPECT_EQ(Pixel(win, 35, 25), RGB(220, 0, 0));
}

TEST_F(TabBoxDrops, TabBoxesDoNotNest) {
  MessageCapture capture;
  ui::OffscreenWindow* win = Open();
  ASSERT_NE(view_, nullptr);
  const Loose first = AddLoose(RGB(200, 120, 0), CRect(30, 70, 60, 100));
  auto* inner = new CTabBox();
  container_.AddChildNotify(inner);
  inner->Init(false);
  inner->SetRect(kPanelView, CRect(100, 30, 180, 90));
  CVisualOb* inner_frame = inner->CreateVisual(kPanelView);
  panel_.AddChild(inner_frame, true);  // on top: reached first
  inner_frame->Open();
  first.object->SetSelected(true, false);
  inner->SetSelected(true, false);
  win->Update();

  panel_.DropAt(CPoint(25, 15));
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_FALSE(capture.messages[0].empty());
  EXPECT_TRUE(OnPanel(inner_frame));
  EXPECT_TRUE(OnPanel(first.frame));  // the walk stopped before it
  EXPECT_EQ(inner->GetRect(kPanelView), CRect(100, 30, 180, 90));
}

}  // namespace
