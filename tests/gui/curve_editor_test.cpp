// The wave shapers' curve editors on the panel: the grid and the curve a
// user sees, and dragging a point, which moves the curve and rewrites the
// curve text the DSP twin reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/container.h"
#include "document/modules/wave_shape_edit.h"
#include "document/plug.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/controls/widgets/feature_text.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/owner_drawn.h"
#include "gui/framework/widget_keys.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "visual_test_objects.h"

namespace {

// The curve (the warm trace colour, smoothed into the screen on steep
// slopes; the grid and labels are cool greys) crosses
// column x within a row of `row`.
bool CurveNear(ui::OffscreenWindow* win, int x, int row) {
  for (int y = row - 1; y <= row + 1; ++y) {
    const COLORREF c = win->Image().GetPixel(x, y);
    const int r = c & 0xFF, b = (c >> 16) & 0xFF;  // the trace: red and warm
    if (r >= 0x70 && r > b + 0x40) return true;
  }
  return false;
}

// A wave shaper in a container (so its curve is a patch parameter), its
// drawing area of `w` x `h` open in an off-screen window.
struct CurveEditor {
  CurveEditor(const char* type, int w, int h)
      : top(GetModuleRegistry().FindModule("Container")),
        root(CRect(0, 0, w, h + kBelow)),
        holder(CRect(0, 0, w, h + kBelow), 0) {
    InstallPanelVisuals();
    InstallVisualAreaServices();
    top.Init(false);
    shaper = DYNAMIC_DOWNCAST(Ctl_WaveShape, GetModuleRegistry().CreateDocObject(type));
    top.AddChildNotify(shaper);
    shaper->Init(false);
    root.AddChild(&holder, true);
    shaper->InitVisual(&holder);
    // The area, or the formula editor's group of the area over its label.
    CVisualOb* panel = *holder.children_.begin();
    auto it = panel->CreateChildIterator();
    it->First();
    area = dynamic_cast<CMyOwnerDrawn*>(panel) ? panel : it->CurrentItem();
    if (area != panel) {
      it->Next();
      label = dynamic_cast<CMyTextLabel2*>(it->CurrentItem());
    }
    const int label_h = label != nullptr ? label->GetDesiredSize().cy : 0;
    panel->SetRect(CRect(0, 0, w, h + label_h));
    win = root.OpenOffscreen();
    win->Update();
  }
  ~CurveEditor() {
    root.Close();
    root.RemoveChild(&holder);
  }
  CString PlugText() { return shaper->FindPlug(CString("shape"))->GetValueText(); }
  bool Matches(const char* golden) {
    win->Update();
    gfx::Bitmap image;
    return win->Image().ToBitmap(image) && testsupport::MatchesGolden(image, golden);
  }

  vtest::SpacedClock clock;
  CContainer top;
  Ctl_WaveShape* shaper = nullptr;
  vtest::Window root;
  vtest::Box holder;
  CVisualOb* area = nullptr;
  CMyTextLabel2* label = nullptr;  // the formula's
  ui::OffscreenWindow* win = nullptr;
  static constexpr int kBelow = 40;  // room for the formula's label
};

TEST(CurveEditor, DraggingAPointMovesTheCurveAndRewritesItsText) {
  CurveEditor e("WaveShaper", 100, 100);
  EXPECT_EQ(e.PlugText().str(), Ctl_WaveShape::kDefaultPoints);
  // The centre point's square, 6 pixels wide, on the green diagonal.
  EXPECT_EQ(e.win->Image().GetPixel(47, 50), Ctl_WaveShape::kCurveColour);

  // Within 3 pixels of the centre grabs it; it moves half as far as the
  // mouse, and the text (so the twin's curve) follows each move.
  e.win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {52, 48});
  EXPECT_EQ(e.shaper->DraggedPoint(), 5);
  e.win->Client()->OnWindowMouseMove(ui::kMouseLeft, {52, 28});
  EXPECT_EQ(e.shaper->Points()[5].y, 40.0f);
  EXPECT_EQ(e.PlugText().str(),
            "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,1.0)(1.0,1.0)(2.0,2.0)"
            "(3.0,3.0)(4.0,4.0)(5.0,5.0)");
  EXPECT_TRUE(e.Matches("curve_editor_drag"));  // the point's volts in the corner
  e.win->Client()->OnWindowLButtonUp(0, {52, 28});
  EXPECT_EQ(e.shaper->DraggedPoint(), -1);
  e.win->Update();
  EXPECT_EQ(e.win->Image().GetPixel(47, 40), Ctl_WaveShape::kCurveColour);

  // The first point keeps x 0; dragged far above the area, y stops at the
  // top (+5 V).
  e.win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {1, 99});
  EXPECT_EQ(e.shaper->DraggedPoint(), 0);
  e.win->Client()->OnWindowMouseMove(ui::kMouseLeft, {60, -400});
  e.win->Client()->OnWindowLButtonUp(0, {60, -400});
  EXPECT_EQ(e.shaper->Points()[0].x, 0.0f);
  EXPECT_EQ(e.shaper->Points()[0].y, 0.0f);
  EXPECT_EQ(e.PlugText().Left(11).str(), "(-5.0,5.0)(");

  // A point between neighbours stays one unit inside them.
  e.win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {20, 80});
  ASSERT_EQ(e.shaper->DraggedPoint(), 2);
  e.win->Client()->OnWindowMouseMove(ui::kMouseLeft, {300, 80});
  e.win->Client()->OnWindowLButtonUp(0, {300, 80});
  EXPECT_EQ(e.shaper->Points()[2].x, 29.0f);

  // A press away from every point drags nothing.
  const CString before = e.PlugText();
  e.win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {80, 5});
  e.win->Client()->OnWindowMouseMove(ui::kMouseLeft, {70, 15});
  e.win->Client()->OnWindowLButtonUp(0, {70, 15});
  EXPECT_EQ(e.PlugText(), before);
}

TEST(CurveEditor, TheFormulaEditorPlotsItsFormula) {
  CurveEditor e("WaveShaper2", 200, 100);
  EXPECT_EQ(e.PlugText().str(), Ctl_WaveShape2::kDefaultFormula);
  EXPECT_TRUE(e.Matches("curve_editor_formula"));
  // 5 sin(x / pi) at a few columns: x = (i - 100) * 10 / 190.
  for (const int i : {10, 60, 150, 190}) {
    const double x = (i - 100) * 10.0 / 190.0;
    const int row = static_cast<int>(50 - 5 * std::sin(x / 3.14159265358979) * 100 * 0.095 + 0.5);
    EXPECT_TRUE(CurveNear(e.win, i, row)) << i;
    EXPECT_FALSE(CurveNear(e.win, i, row + 12)) << i;
  }
  // The formula typed into the label under the graph redraws the plot: a
  // flat line at +2.5 V.
  ASSERT_NE(e.label, nullptr);
  EXPECT_EQ(e.label->GetRect().top, 100);
  const CRect r = e.label->GetRect();
  const CPoint on_label((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  e.win->Client()->OnWindowLButtonDown(ui::kMouseLeft, on_label);
  e.win->Client()->OnWindowLButtonUp(0, on_label);
  for (const char c : std::string("2.5"))
    e.win->Client()->OnWindowChar(static_cast<unsigned char>(c));
  e.win->Client()->OnWindowChar(widget_keys::kReturn);
  EXPECT_EQ(e.PlugText().str(), "2.5");
  e.win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {5, 5});  // the editor goes
  e.win->Client()->OnWindowLButtonUp(0, {5, 5});
  e.win->Update();
  for (const int i : {10, 60, 150, 190}) {
    EXPECT_EQ(e.win->Image().GetPixel(i, 26), Ctl_WaveShape::kCurveColour) << i;
  }
}

}  // namespace
