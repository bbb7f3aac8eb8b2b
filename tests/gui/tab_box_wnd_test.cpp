// Tab box views: only the objects of the current page show, each at its
// rectangle relative to the tab box; the "Page" feature switches pages;
// renaming the pages moves objects off vanished pages; the panel's own
// visuals of page objects are taken over when the view opens.
#include <gtest/gtest.h>

#include <vector>

#include "document/container.h"
#include "document/panel_layout.h"
#include "gui/framework/container_view.h"
#include "gui/framework/panel_visuals.h"
#include "gui/framework/tab_box_wnd.h"
#include "support/golden_image.h"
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

}  // namespace
