// Wires in the structure view: routing between connection points with
// stubs, fitting, hit tolerance, re-routing when a plug's connection point
// moves, colours, and the polyline drawn on screen.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"
#include "gui/framework/multi_line.h"
#include "gui/framework/vector2d.h"
#include "visual_test_objects.h"

namespace {

class StructureView : public vtest::Window {
 public:
  using vtest::Window::Window;
  int GetViewType() override { return kStructureView; }
};

// Points of a line in its parent's space.
std::vector<CPoint> Absolute(CVisualOb& line, const std::vector<CPoint>& points) {
  std::vector<CPoint> out;
  const CRect r = line.GetRect();
  for (const CPoint& p : points) out.emplace_back(p.x + r.left, p.y + r.top);
  return out;
}

struct Wired {
  CUG source_module, dest_module;
  CPlug2 out, in, other_out;
  std::unique_ptr<CLine2> wire, second;
  StructureView view{CRect(0, 0, 400, 200)};
  vtest::Box background{CRect(0, 0, 400, 200), CWndOb::kWindowColour, -1};
  CLineWnd* line = nullptr;

  Wired(CPoint s, CPoint d, bool two_wires) {
    EXPECT_EQ(in.GetDirection(), DR_IN);
    out.SetOwner(&source_module);
    in.SetOwner(&dest_module);
    out.SetPinPosition(s.x, s.y);
    in.SetPinPosition(d.x, d.y);
    // Bare plugs read as inputs; the wire takes its second plug as the
    // output side then.
    wire = std::make_unique<CLine2>(&in, &out);
    if (two_wires) second = std::make_unique<CLine2>(&in, &other_out);
    line = new CLineWnd(wire.get());
    view.AddChild(&background, true);
    view.AddChild(line, true);
    view.OpenOffscreen();
  }
  ~Wired() { view.Close(); }
};

TEST(Wires, RoutesWithStubsWhereNeeded) {
  struct {
    CPoint s, d;
    bool two_wires;
    std::vector<CPoint> points;
  } cases[] = {
      {{100, 50}, {300, 80}, false, {{100, 50}, {300, 80}}},
      {{100, 50}, {300, 80}, true, {{100, 50}, {290, 80}, {300, 80}}},
      {{300, 50}, {100, 80}, false, {{300, 50}, {310, 50}, {90, 80}, {100, 80}}},
      {{100, 50}, {115, 50}, false, {{100, 50}, {110, 50}, {105, 50}, {115, 50}}},
  };
  for (const auto& c : cases) {
    Wired w(c.s, c.d, c.two_wires);
    EXPECT_EQ(Absolute(*w.line, w.line->Points()), c.points) << c.s.x << "->" << c.d.x;
  }
  // A horizontal two-point wire: 14 high, 6 wider than its span.
  Wired w({100, 50}, {300, 50}, false);
  EXPECT_EQ(w.line->GetRect(), CRect(97, 43, 303, 57));
}

TEST(Wires, FollowAMovedConnectionPoint) {
  Wired w({100, 50}, {300, 80}, false);
  ui::OffscreenWindow* win = static_cast<ui::OffscreenWindow*>(w.view.GetWnd());
  win->Update();
  w.out.SetPinPosition(110, 50);  // the box moved by (10, 0)
  EXPECT_EQ(Absolute(*w.line, w.line->Points()), (std::vector<CPoint>{{110, 50}, {300, 80}}));
  EXPECT_FALSE(win->PendingRects().empty());
  win->Update();
  // The wire is drawn in its data-type colour along its path.
  const PlugColour c = CPlug2::GetDataTypeColour(w.out.GetDataType(), false);
  EXPECT_EQ(win->Image().GetPixel(205, 65), RGB(c.red, c.green, c.blue));
  EXPECT_EQ(win->Image().GetPixel(205, 75), CWndOb::kWindowColour);
}

TEST(Wires, HitWithinTheirToleranceOnly) {
  Wired w({100, 50}, {300, 50}, false);
  auto hit = [&](int x, int y) {
    const CRect r = w.line->GetRect();
    return w.line->HitTest(CPoint(x - r.left, y - r.top));
  };
  EXPECT_TRUE(hit(200, 50));
  EXPECT_TRUE(hit(200, 52));
  EXPECT_TRUE(hit(200, 48));
  EXPECT_FALSE(hit(200, 53));
  EXPECT_FALSE(hit(200, 47));
  EXPECT_TRUE(hit(302, 50));
  EXPECT_FALSE(hit(303, 50));  // past the end, on the line's extension
  EXPECT_FALSE(vec2::PointNearSegment({5, 5}, {5, 5}, {5, 5}, 4));
}

TEST(Wires, ColourFollowsSelectionAndFeedback) {
  Wired w({100, 50}, {300, 80}, false);
  const int type = w.out.GetDataType();
  const PlugColour plain = CPlug2::GetDataTypeColour(type, false);
  const PlugColour lit = CPlug2::GetDataTypeColour(type, true);
  EXPECT_EQ(w.line->ChooseColour(), RGB(plain.red, plain.green, plain.blue));
  w.dest_module.SetSelected(true, false);
  EXPECT_EQ(w.line->ChooseColour(), RGB(lit.red, lit.green, lit.blue));
  w.wire->MarkFeedback();
  EXPECT_EQ(w.line->ChooseColour(), CLineWnd::kFeedbackColour);
}

}  // namespace
