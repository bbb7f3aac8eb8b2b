/*
 * Ties a native child window to the frame's stored rectangle and passes outside moves on to the
 * view.
 */
#include "gui/framework/child_frame.h"

#include <utility>

#include "platform/ui/window_factory.h"

CChildFrame::~CChildFrame() {
  if (IsOpen()) Close();
}

bool CChildFrame::Create(std::uintptr_t parent, const CRect& rect, std::string& error) {
  std::unique_ptr<ui::NativeWindow> window = ui::CreateChildWindow(this, rect, parent, error);
  if (window == nullptr) return false;
  AttachWindow(std::move(window));
  CVisualOb::SetRect(rect);
  Open();
  return true;
}

void CChildFrame::SetPosition(const CRect& rect) {
  // A move reported while SetRect runs finds the flag set, so OnWindowMoved updates the rectangle
  // but stops before the view.
  positioning_ = true;
  SetRect(rect);
  positioning_ = false;
}

void CChildFrame::OnWindowMoved(const CRect& rect, bool resized) {
  CVisualOb::SetRect(rect);
  if (resized) Invalidate(true);
  if (positioning_ || view_ == nullptr) return;
  CRect client = GetClientRect();
  client.OffsetRect(rect.left, rect.top);
  view_->OnFrameRectChanged(client, resized ? kResized : kMoved);
}
