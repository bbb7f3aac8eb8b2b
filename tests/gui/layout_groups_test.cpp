// Layout groups and borders: tables of desired sizes to the rectangles the
// children get, stretching by the fill styles, and the border's margin.
#include <gtest/gtest.h>

#include "gui/framework/layout_groups.h"
#include "visual_test_objects.h"

namespace {

// A box that asks for a given size.
class Sized : public vtest::Box {
 public:
  // The rectangle starts empty, so any size seen later was given by the group under test. A style
  // of 0 sets no flag.
  Sized(int cx, int cy, std::uint32_t style = 0) : Box(CRect(0, 0, 0, 0), 0), size_(cx, cy) {
    SetStyle(style, true);
  }
  CSize GetDesiredSize() override { return size_; }

 private:
  CSize size_;
};

TEST(LayoutGroups, GridMeasuresColumnsAndRowsWithTheirSpacing) {
  CGroup g;
  Sized a(30, 10), b(50, 20);
  g.AddItem(&a, 0, 0);
  g.AddItem(&b, 1, 0);
  EXPECT_EQ(g.RowCount(), 2);
  // Width: the wider child, 50, plus 2. Height: each row adds 4 to its child, (10 + 4) + (20 + 4)
  // = 38.
  EXPECT_EQ(g.GetDesiredSize(), CSize(52, 38));
  // The children are locals declared after the group and die before it, so they are taken out
  // first. AddItem registers a child both as grid item and as child visual, hence two removals for
  // each.
  g.RemoveItem(&a);
  g.RemoveItem(&b);
  g.RemoveChild(&a);
  g.RemoveChild(&b);
}

TEST(LayoutGroups, GridPlacesChildrenByTheirStyles) {
  struct Case {
    const char* what;
    CRect set;
    // Applied to the second child only; the first keeps the default placement in all cases.
    std::uint32_t second_style;
    CRect group, first, second;
  };
  // Child rectangles are relative to the group, so the group at (5, 5) does not shift them.
  // Filling the column gives 100 - 2 = 98 in width. Filling the row adds the spare 60 - 38 = 22 to
  // the height of 20, so the child spans 14 to 56.
  const Case cases[] = {
      {"fill column stretches its column", CRect(0, 0, 100, 38), vstyle::kFillColumn,
       CRect(0, 0, 100, 38), CRect(0, 0, 30, 10), CRect(0, 14, 98, 34)},
      {"too small grows back to the measure", CRect(5, 5, 45, 43), 0, CRect(5, 5, 57, 43),
       CRect(0, 0, 30, 10), CRect(0, 14, 50, 34)},
      {"centred in its cell", CRect(0, 0, 52, 38), vstyle::kCentredInCell, CRect(0, 0, 52, 38),
       CRect(0, 0, 30, 10), CRect(0, 14, 50, 34)},
      {"fill row takes the extra height", CRect(0, 0, 52, 60), vstyle::kFillRow,
       CRect(0, 0, 52, 60), CRect(0, 0, 30, 10), CRect(0, 14, 50, 56)},
  };
  for (const Case& c : cases) {
    CGroup g;
    Sized a(30, 10), b(50, 20, c.second_style);
    g.AddItem(&a, 0, 0);
    g.AddItem(&b, 1, 0);
    g.SetRect(c.set);
    EXPECT_EQ(g.GetRect(), c.group) << c.what;
    EXPECT_EQ(a.GetRect(), c.first) << c.what;
    EXPECT_EQ(b.GetRect(), c.second) << c.what;
    g.RemoveChild(&a);
    g.RemoveChild(&b);
    g.RemoveItem(&a);
    g.RemoveItem(&b);
  }
}

TEST(LayoutGroups, TwoColumnsCentreVerticallyInTheirRow) {
  CGroup g;
  // Without spacing the grid measures exactly 40 + 20 by 30.
  g.SetSpacing(0, 0);
  Sized label(40, 10), knob(20, 30, vstyle::kCentredInCell);
  g.AddItem(&label, 0, 0);
  g.AddItem(&knob, 0, 1);
  g.SetRect(CRect(0, 0, 60, 30));
  // Centred although it has no style set: (30 - 10) / 2 = 10 pixels above and below.
  EXPECT_EQ(label.GetRect(), CRect(0, 10, 40, 20));
  EXPECT_EQ(knob.GetRect(), CRect(40, 0, 60, 30));
  g.RemoveChild(&label);
  g.RemoveChild(&knob);
  g.RemoveItem(&label);
  g.RemoveItem(&knob);
}

TEST(LayoutGroups, LooseGroupKeepsPositionsAndSizesChildren) {
  GroupLoose g;
  Sized a(30, 10), b(20, 25);
  // Only the position of these 1 x 1 rectangles matters; the size comes from GetDesiredSize.
  a.SetRect(CRect(5, 5, 6, 6));
  b.SetRect(CRect(40, 0, 41, 1));
  g.AddChild(&a, true);
  g.AddChild(&b, true);
  // The extent reached by the children from the origin: 40 + 20 = 60 to the right and 0 + 25 = 25
  // down.
  EXPECT_EQ(g.GetDesiredSize(), CSize(60, 25));
  g.SetRect(CRect(0, 0, 60, 25));
  EXPECT_EQ(a.GetRect(), CRect(5, 5, 35, 15));
  EXPECT_EQ(b.GetRect(), CRect(40, 0, 60, 25));
  g.RemoveChild(&a);
  g.RemoveChild(&b);
}

TEST(LayoutGroups, BorderAddsItsMarginAndGivesTheChildTheRest) {
  for (const bool keep : {true, false}) {
    CBorder border;
    if (keep) border.SetStyle(vstyle::kKeepSize, true);
    Sized child(40, 20);
    // A border without a child asks for 10 x 10 with either style.
    EXPECT_EQ(border.GetDesiredSize(), CSize(10, 10));
    border.AddChild(&child, true);
    const int m = keep ? 3 : 1;
    EXPECT_EQ(border.GetDesiredSize(), CSize(40 + m, 20 + m));
    border.SetRect(CRect(10, 10, 20, 20));
    // The 10 x 10 rectangle is too small and grows to the desired size, keeping its top left
    // corner.
    EXPECT_EQ(border.GetRect(), CRect(10, 10, 50 + m, 30 + m));
    // The child starts at the origin, so the whole margin lies to its right and below.
    EXPECT_EQ(child.GetRect(), CRect(0, 0, 40, 20));
    border.RemoveChild(&child);
  }
}

// The frame is drawn outside the panel view only.
TEST(LayoutGroups, BorderDrawsARaisedFrameOutsideThePanelView) {
  for (const int view : {128, 256}) {
    vtest::Box background(CRect(0, 0, 20, 20), 0xffffff);
    struct Root : vtest::Window {
      Root(int v) : Window(CRect(0, 0, 20, 20)), view(v) {}
      int GetViewType() override { return view; }
      int view;
    } root(view);
    auto* border = new CBorder;
    border->SetRect(CRect(0, 0, 20, 20));
    root.AddChild(&background, false);
    // The root owns the border from here on, while the background is a local and has to be removed
    // by hand below.
    root.AddOwnedChild(border, true);
    ui::OffscreenWindow* win = root.OpenOffscreen();
    win->Update();
    const COLORREF top_left = win->Image().GetPixel(0, 0);
    const COLORREF bottom_right = win->Image().GetPixel(19, 19);
    if (view == 128) {
      // White is the background showing through, so no edge was painted.
      EXPECT_EQ(top_left, 0xffffffu);
      EXPECT_EQ(bottom_right, 0xffffffu);
    } else {
      EXPECT_EQ(top_left, CBorder::kLightEdge);
      EXPECT_EQ(bottom_right, CBorder::kShadowEdge);
    }
    root.Close();
    root.RemoveChild(&background);
  }
}

}  // namespace
