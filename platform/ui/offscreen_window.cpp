// Off-screen window backend: see window.h.
#include <algorithm>

#include "platform/ui/window.h"

namespace ui {

namespace {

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
  const bool resized = clamped.Size() != rect_.Size();
  rect_ = clamped;
  if (resized) {
    image_ = gfx::CDC::CreateImage(rect_.Width(), rect_.Height());
    dirty_.clear();
    InvalidateRect(GetClientRect());
  }
}

void OffscreenWindow::InvalidateRect(const CRect& rect) {
  const CRect c = GetClientRect();
  CRect r(std::max(rect.left, c.left), std::max(rect.top, c.top), std::min(rect.right, c.right),
          std::min(rect.bottom, c.bottom));
  if (r.IsRectEmpty()) return;
  for (const CRect& d : dirty_)
    if (Contains(d, r)) return;
  std::erase_if(dirty_, [&](const CRect& d) { return Contains(r, d); });
  dirty_.push_back(r);
}

std::vector<CRect> OffscreenWindow::Update() {
  std::vector<CRect> painted;
  painted.swap(dirty_);
  if (image_ == nullptr || client_ == nullptr) return painted;
  for (const CRect& r : painted) {
    image_->SaveDC();
    image_->SetViewportOrg({0, 0});
    image_->SelectClipRect(&r);
    client_->OnWindowPaint(*image_);
    image_->RestoreDC();
  }
  return painted;
}

void OffscreenWindow::SetFocus() { focused_ = true; }

}  // namespace ui
