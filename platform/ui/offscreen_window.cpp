// Off-screen window backend: see window.h.
#include <algorithm>

#include "platform/ui/popup_look.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

// Keeps the top-left corner and limits each side, so that rect_, the client area and the image
// made from them agree in size.
CRect ClampedSize(const CRect& rect) {
  return CRect(rect.left, rect.top, rect.left + gfx::ClampSurfaceSide(rect.Width()),
               rect.top + gfx::ClampSurfaceSide(rect.Height()));
}

bool Contains(const CRect& outer, const CRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

OffscreenWindow::OffscreenWindow(WindowClient* client, const CRect& rect, CPoint screen_origin)
    : client_(client), rect_(ClampedSize(rect)), screen_origin_(screen_origin) {
  image_ = gfx::CDC::CreateImage(rect_.Width(), rect_.Height());
  InvalidateRect(GetClientRect());
}

CRect OffscreenWindow::GetClientRect() const { return CRect(0, 0, rect_.Width(), rect_.Height()); }

void OffscreenWindow::SetWindowRect(const CRect& rect) {
  const CRect clamped = ClampedSize(rect);
  // A mere move keeps the image and the pending rectangles, since both are in client coordinates.
  const bool resized = clamped.Size() != rect_.Size();
  rect_ = clamped;
  if (resized) {
    image_ = gfx::CDC::CreateImage(rect_.Width(), rect_.Height());
    // Pending rectangles belong to the old size; the new image is blank and needs painting whole.
    // rect_ is already updated here, because GetClientRect reads it.
    dirty_.clear();
    InvalidateRect(GetClientRect());
  }
}

void OffscreenWindow::MoveFromOutside(const CRect& rect) {
  const CRect clamped = ClampedSize(rect);
  if (clamped == rect_) return;
  // Must be worked out before SetWindowRect overwrites rect_.
  const bool resized = clamped.Size() != rect_.Size();
  SetWindowRect(clamped);
  if (client_ != nullptr) client_->OnWindowMoved(rect_, resized);
}

void OffscreenWindow::InvalidateRect(const CRect& rect) {
  const CRect c = GetClientRect();
  CRect r(std::max(rect.left, c.left), std::max(rect.top, c.top), std::min(rect.right, c.right),
          std::min(rect.bottom, c.bottom));
  if (r.IsRectEmpty()) return;
  for (const CRect& d : dirty_)
    if (Contains(d, r)) return;
  // Rectangles that only overlap stay separate. With (0,0,10,10) pending, adding (0,0,20,20)
  // replaces it, while adding (5,5,15,15) leaves both, and their shared part is painted twice.
  std::erase_if(dirty_, [&](const CRect& d) { return Contains(r, d); });
  dirty_.push_back(r);
}

std::vector<CRect> OffscreenWindow::Update() {
  std::vector<CRect> painted;
  // Emptying dirty_ first means that whatever the client invalidates while painting waits for the
  // next Update instead of changing the list being walked.
  painted.swap(dirty_);
  if (image_ == nullptr || client_ == nullptr) return painted;
  for (const CRect& r : painted) {
    // Saving and restoring around each paint keeps the client's changes to the DC from reaching
    // the next rectangle.
    image_->SaveDC();
    image_->SetViewportOrg({0, 0});
    image_->SelectClipRect(&r);
    client_->OnWindowPaint(*image_);
    image_->RestoreDC();
  }
  return painted;
}

void OffscreenWindow::SetFocus() { focused_ = true; }

void OffscreenWindow::ShowToolTip(const std::string& text, CPoint at) {
  // This tiny image only measures text; the tip's own image can be made once the layout gives its
  // size.
  auto measure = gfx::CDC::CreateImage(1, 1);
  const ToolTipLayout layout = LayOutToolTip(*measure, text);
  tip_ = gfx::CDC::CreateImage(layout.size.cx, layout.size.cy);
  DrawToolTip(*tip_, layout);
  const CPoint p(at.x, at.y + kToolTipOffsetY);
  tip_rect_ = CRect(p.x, p.y, p.x + tip_->Width(), p.y + tip_->Height());
}

bool OffscreenWindow::SnapshotWithToolTip(gfx::Bitmap& out) {
  const CRect c = GetClientRect();
  // The tip goes onto a copy, so the window's own pixels stay as painted; parts of the tip outside
  // the client area are cut off.
  auto copy = gfx::CDC::CreateImage(c.Width(), c.Height());
  copy->BitBlt(0, 0, c.Width(), c.Height(), *image_, 0, 0);
  if (tip_ != nullptr)
    copy->BitBlt(tip_rect_.left, tip_rect_.top, tip_rect_.Width(), tip_rect_.Height(), *tip_, 0, 0);
  return copy->ToBitmap(out);
}

}  // namespace ui
