/*
 * Arranges child visuals in two passes: desired sizes are gathered from the children upwards, then
 * SetRect hands rectangles down, growing a grid or border that was given too little room. The grid
 * keeps its column widths and row heights between the passes, and both child placement and line
 * drawing read them. Each destructor closes its container first and then releases the children
 * itself, while the member that holds them still exists.
 */
#include "gui/framework/layout_groups.h"

#include <algorithm>

#include "platform/gfx/device_context.h"

namespace {

// Owned children of a group that never opened are deleted with it; the
// others forget it.
void ReleaseChildren(CVisualOb* parent, std::list<CVisualOb*>& children) {
  // Ends only because RemoveChild takes the front child out of this same list. The child is
  // detached before it is deleted, so the parent never holds a dead pointer.
  while (!children.empty()) {
    CVisualOb* child = children.front();
    parent->CVisualOb::RemoveChild(child);
    if (child->TestStyle(vstyle::kOwned)) delete child;
  }
}

void GrowTo(std::vector<int>& sizes, int index, int value) {
  if (index < 0) return;
  // Skipped indices are filled with 0: {10} with index 2 and value 7 becomes {10, 0, 7}.
  if (static_cast<std::size_t>(index) >= sizes.size())
    sizes.resize(static_cast<std::size_t>(index) + 1, 0);
  sizes[static_cast<std::size_t>(index)] = std::max(sizes[static_cast<std::size_t>(index)], value);
}

// Start of a cell, counting the spacing after each earlier one: sizes {30, 50} with spacing 2 give
// 32 for index 1. An index past the end adds nothing further.
int SumBefore(const std::vector<int>& sizes, int index, int spacing) {
  int sum = 0;
  for (int i = 0; i < index && static_cast<std::size_t>(i) < sizes.size(); ++i)
    sum += sizes[static_cast<std::size_t>(i)] + spacing;
  return sum;
}

int At(const std::vector<int>& sizes, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < sizes.size()
             ? sizes[static_cast<std::size_t>(index)]
             : 0;
}

}  // namespace

void FocusFirstTabChild(CPaintObject* group, const std::list<CVisualOb*>& children, bool backward) {
  CVisualOb* best = nullptr;
  for (CVisualOb* child : children) {
    const int t = child->GetTabIndex();
    if (t < 0) continue;
    // Strict comparisons let the first child in list order win a tie, in both directions.
    if (best == nullptr || (backward ? t > best->GetTabIndex() : t < best->GetTabIndex()))
      best = child;
  }
  if (best != nullptr)
    best->SetFocus();
  else
    group->CPaintObject::SetFocus();
}

// --- CGroup ------------------------------------------------------------------

CGroup::CGroup() { SetStyle(vstyle::kAutoSize | vstyle::kMenuFromParent, true); }

CGroup::~CGroup() {
  Close();
  // The items point to the same children without owning them, so they go before any child is
  // deleted.
  items_.clear();
  ReleaseChildren(this, children_);
}

void CGroup::AddItem(CVisualOb* child, int row, int column) {
  AddChild(child, false);
  items_.push_back({child, row, column});
  last_row_ = std::max(last_row_, row);
}

// Takes the child out of the grid only; it stays in children_, and last_row_ is not lowered, so
// RowCount() keeps its value.
void CGroup::RemoveItem(CVisualOb* child) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [child](const group_item& i) { return i.child == child; });
  if (it != items_.end()) items_.erase(it);
}

CSize CGroup::Measure() {
  row_heights_.clear();
  // Fixed columns keep the widths of an earlier measure whatever the children now want. If none
  // was made, the list is empty and each column counts as 0 wide.
  if (!fixed_columns_) column_widths_.clear();
  for (const group_item& item : items_) {
    const CSize s = item.child->GetDesiredSize();
    GrowTo(row_heights_, item.row, s.cy);
    if (!fixed_columns_) GrowTo(column_widths_, item.column, s.cx);
  }
  int w = 0, h = 0;
  // Spacing follows the last column too: widths 30 and 50 with spacing 2 make 84.
  for (int c : column_widths_) w += c + column_spacing_;
  for (int r : row_heights_) h += r + row_spacing_;
  return {w, h};
}

CSize CGroup::GetDesiredSize() { return Measure(); }

void CGroup::SetRect(const CRect& rect) {
  const CRect current = GetRect();
  // A pure move needs no new layout, as the children's rectangles are relative to the group.
  if (rect.Width() == current.Width() && rect.Height() == current.Height()) {
    CPaintObject::SetRect(rect);
    return;
  }
  int stretch_column = -1, stretch_row = -1;
  // If several items have a fill style, the last one in the list decides, and its column or row
  // takes the whole surplus.
  for (const group_item& item : items_) {
    if (!fixed_columns_ && item.child->TestStyle(vstyle::kFillColumn)) stretch_column = item.column;
    if (item.child->TestStyle(vstyle::kFillRow)) stretch_row = item.row;
  }
  // Measuring again drops any stretch left from an earlier layout before the new surplus is worked
  // out.
  const CSize measured = Measure();
  CRect r = rect;
  // With 84 measured, a width of 100 gives 16 to the stretch column, while a width of 60 is
  // widened back to 84, so the group can end up larger than asked.
  const int dx = r.Width() - measured.cx;
  if (dx < 0)
    r.right = r.left + measured.cx;
  else if (stretch_column >= 0 && static_cast<std::size_t>(stretch_column) < column_widths_.size())
    column_widths_[static_cast<std::size_t>(stretch_column)] += dx;
  const int dy = r.Height() - measured.cy;
  if (dy < 0)
    r.bottom = r.top + measured.cy;
  else if (stretch_row >= 0 && static_cast<std::size_t>(stretch_row) < row_heights_.size())
    row_heights_[static_cast<std::size_t>(stretch_row)] += dy;
  CPaintObject::SetRect(r);

  for (const group_item& item : items_) {
    const CSize s = item.child->GetDesiredSize();
    const int col_w = At(column_widths_, item.column);
    const int row_h = At(row_heights_, item.row);
    // Built at the cell's origin, then shifted to the cell. A centred 20 by 10 child in a 50 by 16
    // cell moves by 15 and 3; in column 1, starting at 32, its left edge is 47. Without a fill-row
    // style it is always centred vertically.
    CRect c(0, 0, s.cx, s.cy);
    if (item.child->TestStyle(vstyle::kFillColumn))
      c.right = col_w;
    else if (item.child->TestStyle(vstyle::kCentredInCell))
      c.OffsetRect((col_w - s.cx) / 2, 0);
    if (item.child->TestStyle(vstyle::kFillRow))
      c.bottom = row_h;
    else
      c.OffsetRect(0, (row_h - s.cy) / 2);
    c.OffsetRect(SumBefore(column_widths_, item.column, column_spacing_),
                 SumBefore(row_heights_, item.row, row_spacing_));
    item.child->SetRect(c);
  }
}

void CGroup::OnDraw(CDC* dc) {
  if (!row_lines_ && !column_lines_) return;
  const CRect client = GetClientRect();
  dc->SetPen(kLineColour, 1);
  if (row_lines_) {
    // Starting half a spacing back puts each line in the middle of its gap: heights of 20 with
    // spacing 4 give lines at 22 and 46.
    int y = -(row_spacing_ / 2);
    for (int h : row_heights_) {
      y += h + row_spacing_;
      dc->MoveTo(0, y);
      dc->LineTo(client.Width(), y);
    }
  }
  if (column_lines_) {
    // Column lines start half a row spacing to the left, as rows do.
    int x = -(row_spacing_ / 2);
    for (int w : column_widths_) {
      x += w + column_spacing_;
      dc->MoveTo(x, 0);
      dc->LineTo(x, client.Height());
    }
  }
}

void CGroup::OnNotify(Notifier* from, int code, void* data) {
  if ((code == notify::kGoingAway || code == notify::kDeleted) && from != nullptr) {
    // A child visual that is itself a notifier (a parameter) goes away.
    for (const group_item& item : items_) {
      // The cast is needed because a visual's notifier part may lie at another address than the
      // visual itself.
      if (dynamic_cast<Notifier*>(item.child) == from) {
        RemoveItem(item.child);
        // The loop must stop here, since RemoveItem has erased the element it stands on.
        break;
      }
    }
  }
  CPaintObject::OnNotify(from, code, data);
}

// --- GroupLoose --------------------------------------------------------------

GroupLoose::~GroupLoose() {
  Close();
  ReleaseChildren(this, children_);
}

CSize GroupLoose::GetDesiredSize() {
  int right = 0, bottom = 0;
  for (CVisualOb* child : children_) {
    // Position comes from the current rectangle but size from the desired one: a child at (10, 5)
    // wanting 40 by 20 needs 50 by 25.
    const CRect r = child->GetRect();
    const CSize s = child->GetDesiredSize();
    right = std::max(right, r.left + s.cx);
    bottom = std::max(bottom, r.top + s.cy);
  }
  return {right, bottom};
}

void GroupLoose::SetRect(const CRect& rect) {
  CPaintObject::SetRect(rect);
  // Walks a copy, so a child that changes children_ while being sized does not break the loop.
  for (CVisualOb* child : std::list<CVisualOb*>(children_)) {
    const CRect r = child->GetRect();
    child->SetRect(CRect(r.TopLeft(), child->GetDesiredSize()));
  }
}

// --- CBorder -----------------------------------------------------------------

CBorder::~CBorder() {
  Close();
  if (child_ != nullptr) {
    // Copied because removal may clear child_, while the owned style still has to be tested
    // afterwards.
    CVisualOb* child = child_;
    CVisualOb::RemoveChild(child);
    if (child->TestStyle(vstyle::kOwned)) delete child;
  }
}

CSize CBorder::GetDesiredSize() {
  if (child_ == nullptr) return {10, 10};
  const CSize s = child_->GetDesiredSize();
  return {s.cx + Margin(), s.cy + Margin()};
}

void CBorder::SetRect(const CRect& rect) {
  CRect r = rect;
  if (child_ != nullptr) {
    const CSize s = child_->GetDesiredSize();
    const int m = Margin();
    // The border grows rather than squeeze its child: a 40 by 20 child with margin 3 in a 30 by 30
    // rectangle gives a 43 by 30 border and a 40 by 27 child.
    r.right = std::max(r.right, r.left + s.cx + m);
    r.bottom = std::max(r.bottom, r.top + s.cy + m);
    child_->SetRect(CRect(0, 0, r.Width() - m, r.Height() - m));
  }
  CPaintObject::SetRect(r);
}

void CBorder::OnDraw(CDC* dc) {
  if (GetViewType() == 128) return;
  const CRect c = GetClientRect();
  dc->SetPen(kShadowEdge, 1);
  // Right and bottom lie one past the last pixel, hence the -1 that keeps the lines inside the
  // client area.
  dc->MoveTo(c.right - 1, c.top);
  dc->LineTo(c.right - 1, c.bottom - 1);
  dc->LineTo(c.left, c.bottom - 1);
  dc->SetPen(kLightEdge, 1);
  dc->MoveTo(c.left, c.bottom - 1);
  dc->LineTo(c.left, c.top);
  dc->LineTo(c.right - 1, c.top);
}
