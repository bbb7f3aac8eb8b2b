// MultiLine and CLineWnd: see multi_line.h.
#include "gui/framework/multi_line.h"

#include <algorithm>

#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"
#include "gui/framework/vector2d.h"
#include "platform/gfx/device_context.h"

namespace {

// Margins Fit adds around the points.
constexpr int kFitMarginX = 3;
constexpr int kFitMarginY = 7;
// Line width of a wire.
constexpr int kWireWidth = 2;

// Accepts null, since ChooseColour passes the wire's GetTo without a test.
bool ModuleSelected(const CPlug2* plug) {
  return plug != nullptr && plug->GetOwner() != nullptr && plug->GetOwner()->IsSelected();
}

}  // namespace

MultiLine::MultiLine(CDocOb* doc_ob) : CPaintObject(doc_ob) { SetStyle(vstyle::kOwned, true); }

MultiLine::~MultiLine() {
  if (IsOpen()) InvalidateOwnRect();
  MultiLine::Close();
}

void MultiLine::MoveTo(int x, int y) { points_.assign(1, CPoint(x, y)); }

void MultiLine::LineTo(int x, int y) { points_.emplace_back(x, y); }

// Origin plus point stays the same, so the line does not move in its parent. Points (0, 0) and
// (10, 5) give the box (-3, -7, 13, 12) and become (3, 7) and (13, 12). A second call then finds a
// box starting at (0, 0) and changes nothing, which lets Open fit again.
void MultiLine::Fit() {
  if (points_.empty()) return;
  int min_x = points_[0].x, max_x = points_[0].x, min_y = points_[0].y, max_y = points_[0].y;
  for (const CPoint& p : points_) {
    min_x = std::min<int>(min_x, p.x);
    max_x = std::max<int>(max_x, p.x);
    min_y = std::min<int>(min_y, p.y);
    max_y = std::max<int>(max_y, p.y);
  }
  const CRect box(min_x - kFitMarginX, min_y - kFitMarginY, max_x + kFitMarginX,
                  max_y + kFitMarginY);
  for (CPoint& p : points_) {
    p.x -= box.left;
    p.y -= box.top;
  }
  const CRect old = GetRect();
  CRect moved = box;
  moved.OffsetRect(old.left, old.top);
  SetRect(moved);
}

void MultiLine::Open() {
  Fit();
  CPaintObject::Open();
}

void MultiLine::OnDraw(CDC* dc) {
  if (points_.size() < 2) return;
  dc->SetPen(colour_, IsSelected() ? width_ * 2 : width_);
  dc->MoveTo(points_.back().x, points_.back().y);
  for (auto it = points_.rbegin() + 1; it != points_.rend(); ++it) dc->LineTo(it->x, it->y);
}

bool MultiLine::HitTest(CPoint p) {
  if (!GetClientRect().PtInRect(p)) return false;
  for (std::size_t i = 1; i < points_.size(); ++i) {
    if (vec2::PointNearSegment(points_[i - 1], points_[i], p, width_ + 2)) return true;
  }
  return false;
}

CLineWnd::CLineWnd(CLine2* wire) : MultiLine(wire), wire_(wire) {
  SetStyle(vstyle::kSelectionDrawn | vstyle::kOwned, true);
  width_ = kWireWidth;
}

CLineWnd::~CLineWnd() {
  if (IsOpen()) InvalidateOwnRect();
  CLineWnd::Close();
}

void CLineWnd::Open() {
  if (IsOpen()) return;
  if (!wire_->Contains(this)) wire_->AddListener(this);
  // Routing comes first, so the area invalidated on opening is that of the fresh points.
  // MultiLine::Open is passed over because Route fits them itself.
  Route();
  CPaintObject::Open();
}

void CLineWnd::OnNotify(Notifier* from, int code, void* data) {
  if (code == notify::kRectChanged && from == static_cast<Notifier*>(wire_)) {
    if (IsOpen()) {
      // Invalidated before and after routing, because SetRect repaints nothing when a changed
      // shape keeps the same rectangle. A closed wire needs no work here, since Open routes
      // afresh.
      InvalidateOwnRect();
      Route();
      InvalidateOwnRect();
    }
    return;
  }
  CPaintObject::OnNotify(from, code, data);
}

void CLineWnd::Route() {
  points_.clear();
  const CPlug2* from = wire_->GetFrom();
  const CPlug2* to = wire_->GetTo();
  if (from == nullptr || to == nullptr) return;
  // Pin positions are in the parent's space. They are made relative to the current rectangle here,
  // and Fit adds its origin back.
  const CRect r = GetRect();
  const CPoint s(from->GetPinPosition().x - r.left, from->GetPinPosition().y - r.top);
  const CPoint d(to->GetPinPosition().x - r.left, to->GetPinPosition().y - r.top);
  // From x 100 to x 115 the test is 100 >= 95, so the wire goes out to 110, across to 105 and in
  // to 115. To x 150 it is 100 >= 130, and the line is straight unless the input has several
  // wires.
  const bool source_stub = s.x >= d.x - kStubReach;
  const bool dest_stub = source_stub || to->WireCount() > 1;
  MoveTo(s.x, s.y);
  if (source_stub) LineTo(s.x + kStub, s.y);
  if (dest_stub) LineTo(d.x - kStub, d.y);
  LineTo(d.x, d.y);
  Fit();
}

COLORREF CLineWnd::ChooseColour() const {
  if (wire_->IsFeedback()) return kFeedbackColour;
  CPlug2* from = wire_->GetFrom();
  if (from == nullptr) return 0;
  const bool highlighted = ModuleSelected(from) || ModuleSelected(wire_->GetTo());
  const PlugColour c = CPlug2::GetDataTypeColour(from->GetDataType(), highlighted);
  return RGB(c.red, c.green, c.blue);
}

void CLineWnd::OnDraw(CDC* dc) {
  // Chosen again at each paint, so a colour given to SetColour does not last on a wire.
  colour_ = ChooseColour();
  MultiLine::OnDraw(dc);
}
