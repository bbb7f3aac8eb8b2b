/*
 * Handles repainting, focus and drawing for visual objects that have no window of their own. A
 * change becomes a request to the parent to repaint the cached rectangle, and an open CPaintObject
 * parent passes it upwards, shifted by its own origin. Painting runs the other way: Paint draws
 * the object, then its children over it. The cached rectangle has to follow the real one for this
 * to work, which Open and SetRect see to.
 */
#include "gui/framework/paint_object.h"

#include "gui/framework/wnd_ob.h"
#include "platform/gfx/device_context.h"

void CPaintObject::InvalidateCachedThroughParent() {
  if (GetParent() != nullptr)
    GetParent()->InvalidateRect(cached_rect_.left, cached_rect_.top, cached_rect_.right,
                                cached_rect_.bottom);
}

void CPaintObject::OnNotify(Notifier* from, int code, void* data) {
  if (code == notify::kSelectionChanged || code == notify::kColourChanged) {
    if (TestStyle(vstyle::kSelectionDrawn)) InvalidateCachedThroughParent();
    return;
  }
  CVisualOb::OnNotify(from, code, data);
}

void CPaintObject::Invalidate(bool /*erase*/) { InvalidateCachedThroughParent(); }

void CPaintObject::Paint(CDC* dc) {
  OnDraw(dc);
  PaintChildren(dc);
}

void CPaintObject::BringToFront() {
  CVisualOb::BringToFront();
  InvalidateCachedThroughParent();
}

void CPaintObject::SendToBack() {
  CVisualOb::SendToBack();
  InvalidateCachedThroughParent();
}

void CPaintObject::SetFocus() {
  if (GetFocusObject() == this) return;
  // When the focus lies in a window object, the hosting window has to take the Windows focus too,
  // or key input would stay with the other window.
  if (dynamic_cast<CWndOb*>(GetFocusObject()) != nullptr) {
    if (CWndOb* host = FindHostWndOb()) host->TakeWindowsFocus();
  }
  CVisualOb::SetFocus();
}

void CPaintObject::Select(bool on) {
  if (IsSelected() == on) return;
  CVisualOb::Select(on);
  InvalidateCachedThroughParent();
}

void CPaintObject::Close() {
  if (!IsOpen()) return;
  InvalidateCachedThroughParent();
  CVisualOb::Close();
}

void CPaintObject::Open() {
  CVisualOb::Open();
  // Refreshed here because the rectangle may have been set through CVisualOb::SetRect, as the
  // constructor of CMyOwnerDrawn2 does.
  cached_rect_ = GetRect();
  InvalidateCachedThroughParent();
}

void CPaintObject::SetRect(const CRect& r) {
  if (r == cached_rect_) return;
  const CRect old = cached_rect_;
  // One rectangle covers the old and the new place: moving (0, 0, 10, 10) right by 5 repaints (0,
  // 0, 15, 10). Children are told of a moved origin, but not of a pure resize.
  const CRect u(std::min(old.left, r.left), std::min(old.top, r.top), std::max(old.right, r.right),
                std::max(old.bottom, r.bottom));
  const CPoint delta(r.left - old.left, r.top - old.top);
  cached_rect_ = r;
  CVisualOb::SetRect(r);
  if (delta.x != 0 || delta.y != 0) {
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->OnParentMoved(delta);
  }
  if (IsOpen() && GetParent() != nullptr)
    GetParent()->InvalidateRect(u.left, u.top, u.right, u.bottom);
}

CRect CPaintObject::GetClientRect() {
  const CRect r = GetRect();
  return CRect(0, 0, r.Width(), r.Height());
}

void CPaintObject::InvalidateRect(int left, int top, int right, int bottom) {
  if (!IsOpen() || GetParent() == nullptr) return;
  const CRect r = GetRect();
  GetParent()->InvalidateRect(left + r.left, top + r.top, right + r.left, bottom + r.top);
}

void CPaintObject::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  CVisualOb::OnKeyDown(key, repeat, flags);
}

void CPaintObject::DoKeyUp(UINT key, UINT repeat, UINT flags) {
  CVisualOb::OnKeyUp(key, repeat, flags);
}

void CPaintObject::DoChar(UINT key, UINT /*repeat*/, UINT /*flags*/) { HandleFocusKey(key); }

void CPaintObject::DoLButtonUp(UINT /*flags*/, int /*x*/, int /*y*/) {
  if (GetCapture() == this) ReleaseCapture();
  if (GetParent() != nullptr) GetParent()->OnChildMouseUp(this);
}

void CPaintObject::InvalidateOwnRect() { InvalidateCachedThroughParent(); }

void CPaintObject::EraseBackground(CDC* dc) { CWndOb::EraseTile(dc); }

void CPaintObject::PaintChildrenOf(CVisualOb* parent, CDC* dc) {
  auto it = parent->CreateChildIterator();
  // Walking from last to first paints the first child last, so it ends on top. The origin is
  // restored after each child, as the offsets would otherwise add up.
  for (it->Last(); !it->IsDone(); it->Prev()) {
    CVisualOb* child = it->CurrentItem();
    if (!child->IsOpen()) continue;
    const CRect r = child->GetRect();
    if (!dc->RectVisible(r)) continue;
    const CPoint old = dc->OffsetViewportOrg(r.left, r.top);
    child->Paint(dc);
    dc->SetViewportOrg(old);
  }
}
