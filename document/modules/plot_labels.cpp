/*
 * Labels are placed first come, first served: a position is clamped into the plot, tested against
 * the boxes taken so far, then recorded or refused. KeepOut has to come before Place, because a
 * box added later does not remove labels already placed.
 */
#include "document/modules/plot_labels.h"

#include <algorithm>

namespace {
CRect WithGutter(const CRect& r) {
  return CRect(r.left - PlotLabels::kGutter, r.top - PlotLabels::kGutter,
               r.right + PlotLabels::kGutter, r.bottom + PlotLabels::kGutter);
}

bool Overlap(const CRect& a, const CRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

PlotLabels::PlotLabels(gfx::CDC& dc, const CRect& plot, COLORREF background)
    : dc_(dc), plot_(plot), background_(background) {}

void PlotLabels::KeepOut(const CRect& box) { taken_.push_back(box); }

bool PlotLabels::Place(const std::string& text, int left, int top) {
  const CSize size = dc_.GetTextExtent(text);
  const int w = static_cast<int>(size.cx), h = static_cast<int>(size.cy);
  // This also keeps std::clamp's bounds in order, which it requires.
  if (w > plot_.Width() || h > plot_.Height()) return false;
  left = std::clamp(left, static_cast<int>(plot_.left), static_cast<int>(plot_.right) - w);
  top = std::clamp(top, static_cast<int>(plot_.top), static_cast<int>(plot_.bottom) - h);
  const CRect box(left, top, left + w, top + h);
  // Boxes of earlier labels already include their gutter, so two texts stay at least 4 units
  // apart.
  const CRect patch = WithGutter(box);
  for (const CRect& other : taken_)
    if (Overlap(patch, other)) return false;
  taken_.push_back(patch);
  placed_.push_back(box);
  texts_.push_back(text);
  return true;
}

void PlotLabels::Draw() {
  for (size_t i = 0; i < placed_.size(); ++i) {
    dc_.FillSolidRect(WithGutter(placed_[i]), background_);
    dc_.TextOut(placed_[i].left, placed_[i].top, texts_[i]);
  }
}
