// A plot's axis labels stay inside the plot, drop out where they would
// touch another label or a button, and clear a gutter in the grid around
// their text.
#include "document/modules/plot_labels.h"

#include <gtest/gtest.h>

#include <vector>

using gfx::CDC;

namespace {

constexpr COLORREF kPlot = RGB(20, 30, 40);
constexpr COLORREF kGrid = RGB(90, 90, 90);
constexpr COLORREF kText = RGB(230, 230, 230);

struct Plot {
  Plot() : dc(CDC::CreateImage(120, 60)) {
    dc->FillSolidRect(CRect(0, 0, 120, 60), kPlot);
    dc->SetFont("DejaVu Sans", 10);
    dc->SetTextColor(kText);
  }
  std::unique_ptr<CDC> dc;
};

TEST(PlotLabels, LabelsAtTheEdgesMoveInsideThePlot) {
  Plot p;
  PlotLabels labels(*p.dc, CRect(0, 0, 120, 60), kPlot);
  const CSize size = labels.Extent("-10.0");
  // Centred on the corners, as axis labels at the ends of an axis are.
  ASSERT_TRUE(labels.Place("-10.0", -size.cx / 2, -size.cy / 2));
  ASSERT_TRUE(labels.Place("10.0", 120 - 5, 60 - 3));
  const std::vector<CRect>& placed = labels.Placed();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].TopLeft(), CPoint(0, 0));
  EXPECT_EQ(placed[1].BottomRight(), CPoint(120, 60));
  // A label wider than the plot has nowhere to go.
  EXPECT_FALSE(labels.Place("a label longer than the plot is wide", 0, 20));
}

TEST(PlotLabels, ALabelTouchingAnotherOrAButtonIsDropped) {
  Plot p;
  PlotLabels labels(*p.dc, CRect(0, 0, 120, 60), kPlot);
  labels.KeepOut(CRect(100, 0, 120, 12));
  const CSize size = labels.Extent("20");
  struct Case {
    int left, top;
    bool kept;
  };
  const Case cases[] = {
      {10, 20, true},
      {10 + size.cx / 2, 20 + size.cy / 2, false},          // over the first
      {10 + size.cx + PlotLabels::kGutter, 20, false},      // inside its gutter
      {10 + size.cx + 2 * PlotLabels::kGutter, 20, true},   // just clear of it
      {100 - size.cx - PlotLabels::kGutter + 1, 0, false},  // its gutter on the button
      {100 - size.cx - PlotLabels::kGutter, 0, true},       // its gutter beside it
  };
  for (const Case& c : cases)
    EXPECT_EQ(labels.Place("20", c.left, c.top), c.kept) << c.left << "," << c.top;
  EXPECT_EQ(labels.Placed().size(), 3u);
}

TEST(PlotLabels, GridLinesStopAGutterShortOfTheText) {
  Plot p;
  p.dc->SetPen(kGrid);
  for (int y = 0; y < 60; y += 4) {  // a dense grid
    p.dc->MoveTo(0, y);
    p.dc->LineTo(120, y);
  }
  PlotLabels labels(*p.dc, CRect(0, 0, 120, 60), kPlot);
  ASSERT_TRUE(labels.Place("5.0", 40, 20));
  labels.Draw();
  const CRect box = labels.Placed().front();
  bool text = false;
  for (int y = box.top - PlotLabels::kGutter; y < box.bottom + PlotLabels::kGutter; ++y)
    for (int x = box.left - PlotLabels::kGutter; x < box.right + PlotLabels::kGutter; ++x) {
      const COLORREF c = p.dc->GetPixel(x, y);
      EXPECT_NE(c, kGrid) << x << "," << y;
      text = text || c != kPlot;
    }
  EXPECT_TRUE(text);
  EXPECT_EQ(p.dc->GetPixel(box.left - PlotLabels::kGutter - 1, 20), kGrid);  // the line resumes
}

}  // namespace
