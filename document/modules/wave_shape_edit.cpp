// The wave shapers' document halves: the curve text as a patch parameter.
#include "document/modules/wave_shape_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "document/document_services.h"
#include "document/modules/plot_labels.h"
#include "document/plug.h"
#include "document/visual_hooks.h"
#include "engine/document_version.h"
#include "engine/evaluator.h"
#include "params/patch_manager.h"
#include "platform/gfx/device_context.h"

// Keeps a shaper's curve as text in the module's shape plug and shows it on a self-drawn area.
// BindFeaturePlug creates the variable that holds the text and must run before Init, which ties it
// to a patch parameter and loads it. A drag alters points_, writes the whole text anew and sets
// it; the variable's change returns through OnFeatureChange to LoadShape, which parses the text
// back into points_ and repaints. The formula variant shares the text and the grid, but plots by
// evaluating the text once for each pixel column.
IMPLEMENT_SERIAL(Ctl_WaveShape, Ctl_SelfDrawing2, 1)
IMPLEMENT_SERIAL(Ctl_WaveShape2, Ctl_WaveShape, 1)

void Ctl_WaveShape::Serialize(CArchive& ar) {
  // Older documents stored no panel rectangle for these modules.
  if (GetDocumentVersion() >= kPanelRectVersion)
    Ctl_SelfDrawing2::Serialize(ar);
  else
    CUG::Serialize(ar);
}

// The plug owns the new variable; shape_ is only a borrowed pointer to it and must not be deleted
// here. Pins other than the shape pin stay unbound.
void Ctl_WaveShape::BindFeaturePlug(int pin_index, CPlug2* plug) {
  if (pin_index != kShapePin) return;
  auto* shape = new variable_addin<CString, MetaData_filename>(this, plug->GetStoredValueText());
  plug->SetBoundVariable(std::unique_ptr<generic_feature>(shape));
  shape_ = shape;
}

void Ctl_WaveShape::Init(bool loaded) {
  Ctl_SelfDrawing2::Init(loaded);
  CPatchManager* manager = GetPatchManager();
  CPlug2* plug = nullptr;
  for (CPlug2* p : plugs_)
    if (p->GetPinIndex() == kShapePin) plug = p;
  // If the patch manager, the plug or the variable is missing, parameter_ stays null and the curve
  // lives in the plug's text alone.
  if (manager != nullptr && plug != nullptr && shape_ != nullptr)
    parameter_ = manager->GetOrCreateParameter(plug, 0);
  // Loading comes after the parameter is made, so that a default written for an empty text reaches
  // the parameter too.
  LoadShape();
}

void Ctl_WaveShape::Delete() {
  if (CPatchManager* manager = GetPatchManager()) manager->RemoveParametersOf(this);
  // The patch memory owned the parameter, so the pointer must not outlive the removal.
  parameter_ = nullptr;
  Ctl_SelfDrawing2::Delete();
}

void Ctl_WaveShape::OnFeatureChange(generic_variable* variable) {
  // Before binding shape_ is null, and without the first test a null variable would match it.
  if (variable != nullptr && variable == shape_) {
    LoadShape();
    return;
  }
  Ctl_SelfDrawing2::OnFeatureChange(variable);
}

CString Ctl_WaveShape::GetShapeText() {
  // The variable holds the current text once bound; before that the plug is looked up by name.
  if (shape_ != nullptr) return shape_->Value();
  CPlug2* plug = FindPlug(CString("shape"));
  return plug != nullptr ? plug->GetValueText() : CString();
}

void Ctl_WaveShape::SetShapeText(const CString& text) {
  if (shape_ != nullptr) shape_->SetValue(text);
}

void Ctl_WaveShape::LoadShape() {
  const CString text = GetShapeText();
  // Setting the default comes back here through OnFeatureChange with a text that is not empty, and
  // that inner call does the parsing. Without a bound variable nothing is written and the points
  // stay as they are.
  if (text.IsEmpty()) {
    if (shape_ != nullptr) SetShapeText(DefaultShape());
    return;
  }
  ParseShape(points_, text.view());
  Redraw();
}

// ---- drawing and dragging

namespace {
constexpr int kPointBox = 3;  // half the side of a point's square, pixels
// The grid runs 0..100 units across the area.
constexpr double kUnitsToPixels = 0.01;

std::string Format(const char* format, double v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

void SelectTtyFont(void* area, gfx::CDC& dc) {
  if (DrawAreaServices* services = GetDrawAreaServices()) services->SelectFont(area, "tty", dc);
}
}  // namespace

// Coordinates count from the area's own top left corner. At scale 1 the range of -5 to 5 V fills
// the area; a smaller scale draws both axes closer to the centre, so the diagonal still marks
// output equal to input.
void Ctl_WaveShape::DrawGrid(void* area, double scale, gfx::CDC& dc) {
  const CRect r = DrawAreaRect(area);
  const int w = r.Width(), h = r.Height();
  dc.SetPen(kGridColour, 1);
  dc.MoveTo(0, h / 2);
  dc.LineTo(w, h / 2);
  dc.MoveTo(w / 2, 0);
  dc.LineTo(w / 2, h);
  dc.MoveTo(0, h);
  dc.LineTo(w, 0);
  for (int p = -10; p <= 10; p += 2) {
    // p counts half volts: in an area 200 high at scale 1, p = 2 lies 20 pixels from the centre,
    // which is 1 V. The long ticks fall on p = -10, 0 and 10.
    const int half = p % 5 == 0 ? 4 : 2;
    const int y = static_cast<int>(h / 2 + p * h * scale * 0.05);
    dc.MoveTo(w / 2 - half, y);
    dc.LineTo(w / 2 + half, y);
    const int x = static_cast<int>(w / 2 + p * w * scale * 0.05);
    dc.MoveTo(x, h / 2 - half);
    dc.LineTo(x, h / 2 + half);
  }
  // The font is selected before the labels are measured, since their extents depend on it.
  SelectTtyFont(area, dc);
  PlotLabels labels(dc, CRect(0, 0, w, h), kBackgroundColour);
  for (const int v : {-4, -2, 0, 2, 4}) {
    const std::string text = Format("%.0f", v);
    const CSize size = labels.Extent(text);
    const int x = static_cast<int>(w / 2 + v * w * scale * 0.1);
    labels.Place(text, x - size.cx / 2, h / 2 + 4 + PlotLabels::kGutter);
  }
  for (const int v : {5, -5, 3, -3, 1, -1}) {
    const std::string text = Format("%.0f", v);
    const CSize size = labels.Extent(text);
    // Rows grow downwards, so volts are subtracted: 3 V in an area 200 high at scale 1 gives row
    // 100 - 60 = 40.
    const int y = static_cast<int>(h / 2 - v * h * scale * 0.1);
    labels.Place(text, w / 2 + 4 + PlotLabels::kGutter, y - size.cy / 2);
  }
  labels.Draw();
}

void Ctl_WaveShape::OnPaint(void* area, void* dc_ptr) {
  auto* dc = static_cast<gfx::CDC*>(dc_ptr);
  if (dc == nullptr) return;
  dc->SaveDC();
  DrawGrid(area, 1.0, *dc);
  const CRect r = DrawAreaRect(area);
  const double w = r.Width(), h = r.Height();
  auto at = [&](const shape_point& p) {
    return CPoint(static_cast<int>(p.x * w * kUnitsToPixels),
                  static_cast<int>(p.y * h * kUnitsToPixels));
  };
  dc->SetPen(kCurveColour, 1);
  const CPoint last = at(points_.back());
  dc->MoveTo(last.x, last.y);
  for (auto it = points_.rbegin() + 1; it != points_.rend(); ++it) {
    const CPoint p = at(*it);
    dc->LineTo(p.x, p.y);
  }
  for (const shape_point& point : points_) {
    const CPoint p = at(point);
    dc->FrameRect(CRect(p.x - kPointBox, p.y - kPointBox, p.x + kPointBox, p.y + kPointBox),
                  kCurveColour);
  }
  if (dragged_ >= 0) {
    const shape_point& p = points_[static_cast<size_t>(dragged_)];
    // Volts of the grid values truncated to whole units.
    char text[64];
    // A point at x 57.8, y 30.6 is truncated to 57 and 30 and reads "0.7,2.0".
    std::snprintf(text, sizeof text, "%3.1f,%3.1f", std::trunc(p.x) * 0.1 - 5.0,
                  5.0 - std::trunc(p.y) * 0.1);
    SelectTtyFont(area, *dc);
    PlotLabels readout(*dc, r, kBackgroundColour);
    readout.Place(text, 0, 0);
    readout.Draw();
  }
  dc->RestoreDC();
}

void Ctl_WaveShape::OnLButtonDown(void* area, unsigned, int x, int y) {
  const CRect r = DrawAreaRect(area);
  const double w = r.Width(), h = r.Height();
  dragged_ = -1;
  // The search runs backwards because OnPaint draws later points on top, so where squares overlap
  // the visible one is picked.
  for (int i = static_cast<int>(points_.size()) - 1; i >= 0; --i) {
    const shape_point& p = points_[static_cast<size_t>(i)];
    const double left = p.x * w * kUnitsToPixels - kPointBox;
    const double top = p.y * h * kUnitsToPixels - kPointBox;
    if (x >= left && x <= left + 2 * kPointBox && y >= top && y <= top + 2 * kPointBox) {
      dragged_ = i;
      break;
    }
  }
  last_mouse_ = CPoint(x, y);
  DrawAreaServices* services = GetDrawAreaServices();
  if (services == nullptr) return;
  services->SelectArea(area);
  // Held while dragging, so that moves past the area still reach the point.
  if (dragged_ >= 0) services->SetCapture(area);
}

void Ctl_WaveShape::OnMouseMove(void* area, unsigned, int x, int y) {
  if (dragged_ < 0) return;
  const CRect r = DrawAreaRect(area);
  // An empty area would make the divisions below divide by zero.
  if (r.IsRectEmpty()) return;
  const auto i = static_cast<size_t>(dragged_);
  shape_point& p = points_[i];
  // A point moves half as far as the mouse, in grid units.
  p.x += static_cast<float>((x - last_mouse_.x) / (r.Width() * 0.02));
  // In an area 200 high, 8 pixels of mouse travel give 8 / 4 = 2 units, which is 4 pixels on
  // screen.
  p.y += static_cast<float>((y - last_mouse_.y) / (r.Height() * 0.02));
  // Strictly between the neighbours; the ends stay at the grid's edges.
  if (i == 0)
    p.x = 0.0f;
  else if (i + 1 == points_.size())
    p.x = 100.0f;
  else
    p.x = std::min(std::max(p.x, points_[i - 1].x + 1.0f), points_[i + 1].x - 1.0f);
  // The bounds of x can cross when the neighbours are less than 2 units apart, which std::clamp
  // does not allow, hence min and max there; these bounds are fixed.
  p.y = std::clamp(p.y, 0.0f, 100.0f);
  last_mouse_ = CPoint(x, y);
  std::string text;
  char pair[64];
  // All points are written, with y turned back to point up: grid (60, 20) becomes "(1.0,3.0)".
  for (const shape_point& q : points_) {
    std::snprintf(pair, sizeof pair, "(%3.1f,%3.1f)", q.x * 0.1 - 5.0, 5.0 - q.y * 0.1);
    text += pair;
  }
  // One decimal of a volt is one grid unit. While the rounded text stays the same no change is
  // announced, so points_ keeps the fraction and slow moves add up.
  SetShapeText(CString(text));
}

void Ctl_WaveShape::OnLButtonUp(void* area, unsigned, int, int) {
  // Capture is released only if this area holds it, so another area's drag is left alone.
  if (DrawAreaServices* services = GetDrawAreaServices(); services && services->HasCapture(area))
    services->ReleaseCapture();
  if (dragged_ < 0) return;
  // Cleared before the repaint, so that the readout disappears.
  dragged_ = -1;
  Redraw();
}

// Closing the area ends a drag just as releasing the button does.
void Ctl_WaveShape::OnDrawAreaClosed(void* area) { OnLButtonUp(area, 0, 0, 0); }

Ctl_WaveShape2::Ctl_WaveShape2() = default;

Ctl_WaveShape2::Ctl_WaveShape2(Module_Info* type) : Ctl_WaveShape(type) {}

Ctl_WaveShape2::~Ctl_WaveShape2() = default;

void Ctl_WaveShape2::InitVisual(CVisualOb* visual) {
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  if (hooks == nullptr || !hooks->InitControlVisual(this, visual))
    Ctl_WaveShape::InitVisual(visual);
}

void Ctl_WaveShape2::OnPaint(void* area, void* dc_ptr) {
  auto* dc = static_cast<gfx::CDC*>(dc_ptr);
  if (dc == nullptr) return;
  constexpr double kScale = 0.95;
  dc->SaveDC();
  DrawGrid(area, kScale, *dc);
  const CRect r = DrawAreaRect(area);
  const int w = r.Width(), h = r.Height();
  // Made at the first paint and kept for later ones.
  if (evaluator_ == nullptr) {
    DocumentServices* doc = GetDocument();
    evaluator_ = std::make_unique<Evaluator>(doc ? doc->GetExpressionVariables() : nullptr);
  }
  const CString formula = GetShapeText();
  // The engine's shaper may build its curve from the same variables.
  const std::lock_guard lock(evaluator_->Variables().Mutex());
  dc->SetPen(kCurveColour, 1);
  for (int i = 0; i < w; ++i) {
    // This inverts the grid's scaling: in an area 200 wide, column 195 gives 95 * 10 / 190 = 5 V.
    const double x = (i - w / 2) * 10.0 / (w * kScale);
    // For 5 V in an area 200 high the row comes to 100 - 95 + 0.5, drawn at 5, level with the
    // grid's label. The clamp keeps the cast to int in range when the formula yields a huge value.
    const double y = EvaluateFormula(*evaluator_, formula.view(), x);
    // Volts to rows: 5 V reaches 0.475 of the height above the centre.
    const double row = std::clamp(h / 2 - y * h * 0.475 * 0.2 + 0.5, -1.0e6, 1.0e6);
    if (i == 0)
      dc->MoveTo(i, static_cast<int>(row));
    else
      dc->LineTo(i, static_cast<int>(row));
  }
  dc->RestoreDC();
}
