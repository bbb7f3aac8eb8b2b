/*
 * Carries a native window's events into the tree of visual objects and paints that tree back.
 * Moves and releases go to the capture object first, presses to the object under the pointer, and
 * keys to the focus object or, without one, to the window object itself. Event points arrive in
 * client space; adding the scroll offset gives own space, and invalidation subtracts it again on
 * the way out. A press begun on button down is ended on release, focus loss, closing or
 * destruction.
 */
#include "gui/framework/wnd_ob.h"

#include <algorithm>
#include <mutex>

#include "gui/framework/paint_object.h"
#include "gui/framework/tool_tips.h"
#include "platform/ui/gesture.h"
#include "platform/ui/menu.h"

namespace {

// The paint tile and the count of live window objects that governs it.
// Instances of the plug-in may live on different host threads: the tile is
// made, freed and painted through under this lock (one window paints at a
// time; the lock is recursive so a window object may be made or deleted
// while another paints on the same thread).
std::recursive_mutex& TileMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
int g_live_window_objects = 0;
std::unique_ptr<gfx::CDC> g_tile;
// The window whose context menu is showing (one menu at a time).
CWndOb* g_menu_window = nullptr;

// Rounds towards minus infinity, so a tile never starts right of or below the clip edge: 5 gives
// 4, and -5 gives -((5 + 3) & ~3) = -8.
int FloorToMultipleOf4(int v) { return v >= 0 ? v & ~3 : -((-v + 3) & ~3); }

}  // namespace

CWndOb::CWndOb() {
  std::lock_guard lock(TileMutex());
  // The count is tested before it is raised, so just the first live window object makes the tile.
  if (g_live_window_objects++ == 0) g_tile = gfx::CDC::CreateImage(kTileSize, kTileSize);
}

CWndOb::~CWndOb() {
  ui::EndHeldPress(this);  // a drag cut short by the window going away
  CToolTips::Forget(this);
  DropContextMenu();
  // The window goes explicitly here because members are destroyed after the destructor body, when
  // the tile may already be freed.
  window_.reset();
  std::lock_guard lock(TileMutex());
  if (--g_live_window_objects == 0) g_tile.reset();
}

CDC* CWndOb::PaintTile() {
  std::lock_guard lock(TileMutex());
  return g_tile.get();
}

void CWndOb::AttachWindow(std::unique_ptr<ui::NativeWindow> window) { window_ = std::move(window); }

CPoint CWndOb::ClientToScreen(CPoint p) {
  if (IsVirtualWindow()) return CVisualOb::ClientToScreen(p);
  if (window_ == nullptr) return p;
  const CPoint origin = window_->GetScreenOrigin();
  // `p` is in own space, so the scroll offset comes off: origin (200, 100), scroll (0, 50) and
  // point (10, 60) give (210, 110).
  const CPoint s = GetScrollOffset();
  return {p.x + origin.x - s.x, p.y + origin.y - s.y};
}

void CWndOb::SetCapture() {
  // The parent goes first: its call may make it the capture object, and the last line must then
  // put this object in its place.
  if (IsVirtualWindow() && GetParent() != nullptr) GetParent()->SetCapture();
  if (window_ != nullptr) window_->SetCapture();
  SetCaptureObject(this);
}

void CWndOb::ReleaseWindowCapture() {
  if (window_ != nullptr) window_->ReleaseCapture();
}

void CWndOb::OnKillFocus() { CVisualOb::OnKillFocus(); }

void CWndOb::Invalidate(bool /*erase*/) {
  if (window_ != nullptr) {
    window_->InvalidateRect(window_->GetClientRect());
  } else if (IsVirtualWindow() && IsOpen()) {
    const CRect r = GetRect();
    GetParent()->InvalidateRect(r.left, r.top, r.right, r.bottom);
  }
}

void CWndOb::Paint(CDC* dc) {
  if (window_ != nullptr) return;
  dc->SaveDC();
  dc->IntersectClipRect(GetClientRect());
  PaintBackground(dc);
  const CPoint s = GetScrollOffset();
  dc->OffsetViewportOrg(-s.x, -s.y);
  CPaintObject::PaintChildrenOf(this, dc);
  // Restoring drops the client clip and the scroll shift, so the overlay can draw outside the
  // client area and does not scroll.
  dc->RestoreDC();
  PaintOverlay(dc);
}

void CWndOb::OnBringToFront() {
  if (window_ != nullptr) window_->Raise();
}

void CWndOb::OnSendToBack() {
  if (window_ != nullptr) window_->Lower();
}

void CWndOb::SetFocus() {
  CVisualOb::SetFocus();
  if (window_ != nullptr) window_->SetFocus();
}

void CWndOb::OnParentMoved(CPoint delta) {
  if (window_ == nullptr) return;
  // The new place is computed afresh from the tree, which is why `delta` is not needed.
  CRect r = GetRectInHost();
  window_->SetWindowRect(r);
  (void)delta;
}

void CWndOb::Close() {
  ui::EndHeldPress(this);
  CToolTips::Forget(this);
  DropContextMenu();
  CVisualOb::Close();
  window_.reset();
}

CRect CWndOb::GetRectInHost() {
  CRect r = GetRect();
  CVisualOb* parent = GetParent();
  CWndOb* host = FindHostWndOb();
  if (parent != nullptr && host != nullptr) {
    const CPoint hs = host->GetScrollOffset();
    // Mapping the negated host scroll yields the parent's offset in host client space. With the
    // parent at (30, 40) in the host and a host scroll of (0, 100), the rectangle moves by (30,
    // -60).
    const CPoint mapped = parent->MapPointTo(host, {-hs.x, -hs.y});
    r.OffsetRect(mapped.x, mapped.y);
  }
  return r;
}

void CWndOb::SetRect(const CRect& rect) {
  CVisualOb::SetRect(rect);
  if (window_ == nullptr) return;
  window_->SetWindowRect(GetParent() != nullptr ? GetRectInHost() : rect);
  if (TestStyle(vstyle::kRepaintOnResize)) Invalidate(true);
}

CRect CWndOb::GetClientRect() {
  if (window_ != nullptr) return window_->GetClientRect();
  const CRect r = GetRect();
  return CRect(0, 0, r.Width(), r.Height());
}

void CWndOb::InvalidateRect(int left, int top, int right, int bottom) {
  if (!IsOpen()) return;
  const CPoint s = GetScrollOffset();
  if (IsVirtualWindow()) {
    // From scrolled content to the parent's space: (0, 50, 20, 70) with scroll (0, 60) becomes (0,
    // -10, 20, 10), is clipped to (0, 0, 20, 10), and for a window at (5, 5) reaches the parent as
    // (5, 5, 25, 15).
    CRect r(left - s.x, top - s.y, right - s.x, bottom - s.y);
    const CRect c = GetClientRect();
    r = CRect(std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
              std::min(r.bottom, c.bottom));
    if (r.IsRectEmpty()) return;
    const CRect me = GetRect();
    GetParent()->InvalidateRect(r.left + me.left, r.top + me.top, r.right + me.left,
                                r.bottom + me.top);
    return;
  }
  if (window_ == nullptr) return;
  window_->InvalidateRect(CRect(left - s.x, top - s.y, right - s.x, bottom - s.y));
}

void CWndOb::TakeWindowsFocus() {
  if (window_ != nullptr && !window_->HasFocus()) window_->SetFocus();
}

void CWndOb::RouteKeyDown(UINT key, UINT repeat, UINT flags) {
  CVisualOb* target = GetFocusObject() != nullptr ? GetFocusObject() : this;
  target->OnKeyDown(key, repeat, flags);
}

void CWndOb::RouteKeyUp(UINT key, UINT repeat, UINT flags) {
  CVisualOb* target = GetFocusObject() != nullptr ? GetFocusObject() : this;
  target->OnKeyUp(key, repeat, flags);
}

void CWndOb::OnWindowChar(unsigned ch) {
  ui::InputEventScope event;
  CVisualOb* focus = GetFocusObject();
  // The walk stops short of this window, which is asked after the loop, so it gets its turn even
  // with no focus object.
  for (CVisualOb* v = focus; v != nullptr && v != this; v = v->GetParent())
    if (auto* w = dynamic_cast<CWndOb*>(v); w != nullptr && w->InterceptChar(ch)) return;
  if (InterceptChar(ch)) return;
  if (focus != nullptr && focus != this) focus->OnChar(ch, 1, 0);
}

void CWndOb::RouteMouseMove(UINT flags, CPoint p) {
  if (CVisualOb* capture = GetCapture()) {
    // ObjectFromPoint is given the client point as it is, while MapPointTo starts from own space
    // and needs the scroll added first.
    const CPoint q = MapPointTo(capture, ClientToOwn(p));
    capture->OnMouseMove(flags, q.x, q.y);
    return;
  }
  if (CVisualOb* target = ObjectFromPoint(p.x, p.y, nullptr)) {
    const CPoint q = MapPointTo(target, ClientToOwn(p));
    target->OnMouseMove(flags, q.x, q.y);
  }
}

void CWndOb::RouteLButtonUp(UINT flags, CPoint p) {
  if (CVisualOb* capture = GetCapture()) {
    const CPoint q = MapPointTo(capture, ClientToOwn(p));
    capture->OnLButtonUp(flags, q.x, q.y);
    return;
  }
  if (CVisualOb* target = ObjectFromPoint(p.x, p.y, nullptr)) {
    const CPoint q = MapPointTo(target, ClientToOwn(p));
    target->OnLButtonUp(flags, q.x, q.y);
  }
}

void CWndOb::OnWindowLButtonUp(unsigned flags, CPoint p) {
  {
    // The inner block ends the event scope before the held press is ended, so the release is still
    // handled within the gesture.
    ui::InputEventScope event;
    RouteLButtonUp(flags, p);
  }
  ui::EndHeldPress(this);
}

void CWndOb::OnWindowKeyUp(unsigned key, unsigned flags) {
  ui::InputEventScope event;
  RouteKeyUp(key, 1, flags);
}

void CWndOb::OnWindowKillFocus() {
  {
    ui::InputEventScope event;
    CancelCapture();
  }
  ui::EndHeldPress(this);
}

void CWndOb::OnWindowMouseMove(unsigned flags, CPoint p) {
  ui::InputEventScope event;
  CToolTips::MouseMoved(this, p);
  RouteMouseMove(flags, p);
}

void CWndOb::OnWindowContextMenu(CPoint client) {
  ui::InputEventScope event;
  CToolTips::Hide();
  ShowContextMenu(client);
}

void CWndOb::OnWindowKeyDown(unsigned key, unsigned flags) {
  ui::InputEventScope event;
  CToolTips::Hide();
  RouteKeyDown(key, 1, flags);
}

void CWndOb::OnWindowMouseLeave() { CToolTips::Hide(); }

void CWndOb::OnWindowLButtonDown(unsigned flags, CPoint p) {
  // Everything from here to the release (or a cancel) is one gesture.
  ui::BeginHeldPress(this);
  ui::InputEventScope event;
  CToolTips::Hide();
  if (CVisualOb* target = ObjectFromPoint(p.x, p.y, nullptr)) {
    const CPoint q = MapPointTo(target, ClientToOwn(p));
    target->OnLButtonDown(flags, q.x, q.y);
  }
}

void CWndOb::OnWindowMouseWheel(unsigned flags, int delta, CPoint p) {
  ui::InputEventScope event;
  CToolTips::Hide();
  CVisualOb* target = ObjectFromPoint(p.x, p.y, nullptr);
  if (target == nullptr) target = this;
  const CPoint q = MapPointTo(target, ClientToOwn(p));
  target->OnMouseWheel(flags, delta, q.x, q.y);
}

void CWndOb::ShowContextMenu(CPoint client) {
  if (GetMenuTarget() != nullptr) return;
  LastMousePoint() = client;
  CVisualOb* object = ObjectFromPoint(client.x, client.y, nullptr);
  if (object == nullptr) return;
  const CPoint own = ClientToOwn(client);
  const CPoint q = MapPointTo(object, own);
  CMenu menu;
  object->BuildContextMenu(&menu, q.x, q.y);
  CVisualOb* target = GetMenuTarget();
  if (target == nullptr || menu.IsEmpty()) {
    // BuildContextMenu may have set a target though the menu stayed empty; left set, it would make
    // the first test refuse every later menu.
    SetMenuTarget(nullptr);
    return;
  }
  // A real window answers later, from the popup's events; the target stays
  // the menu target until then (its destructor clears it).
  g_menu_window = this;
  ui::ShowPopupMenu(menu, ClientToScreen(own), this, [this, target, own](int chosen) {
    g_menu_window = nullptr;
    // Zero means nothing was chosen. The target is compared before it is used, as it may have been
    // destroyed while the menu was up.
    if (chosen != 0 && GetMenuTarget() == target) {
      const CPoint t = MapPointTo(target, own);
      target->OnMenuCommand(chosen, t.x, t.y);
    }
    SetMenuTarget(nullptr);
  });
}

void CWndOb::DropContextMenu() {
  ui::CancelPopupMenu(this);  // widgets' menus shown for this window too
  // Another window's menu may be the one showing; its target must then stay.
  if (g_menu_window != this) return;
  g_menu_window = nullptr;
  SetMenuTarget(nullptr);
}

void CWndOb::CancelCapture() {
  // The capture object sees an ordinary release at its own (0, 0) with no flags, so a drag ends by
  // its usual path.
  if (CVisualOb* capture = GetCapture()) capture->OnLButtonUp(0, 0, 0);
}

std::vector<CPoint> CWndOb::PaintTiled(CDC& dc) {
  std::vector<CPoint> tiles;
  std::lock_guard lock(TileMutex());
  CDC* tile = g_tile.get();
  const CRect clip = dc.GetClipBox();
  if (tile == nullptr || clip.IsRectEmpty()) return tiles;
  const CPoint saved_origin = tile->GetViewportOrg();
  // A clip box of (10, 5, 300, 100) gives tiles at (8, 4), (136, 4) and (264, 4), the last 36 wide
  // and all 96 high.
  for (int y = FloorToMultipleOf4(clip.top); y < clip.bottom; y += kTileSize) {
    for (int x = FloorToMultipleOf4(clip.left); x < clip.right; x += kTileSize) {
      const int w = std::min(kTileSize, clip.right - x);
      const int h = std::min(kTileSize, clip.bottom - y);
      // The shifted origin lets objects paint in window coordinates while the pixels land at the
      // tile's corner.
      tile->SetViewportOrg({-x, -y});
      // The previous tile's clip must go first, since intersecting can only shrink it.
      tile->SelectClipRect(nullptr);
      tile->IntersectClipRect(CRect(std::max(x, clip.left), std::max(y, clip.top), x + w, y + h));
      PaintBackground(tile);
      CPaintObject::PaintChildrenOf(this, tile);
      PaintOverlay(tile);
      dc.BitBlt(x, y, w, h, *tile, x, y);
      tiles.push_back({x, y});
    }
  }
  // The tile is shared, so its origin and clip are put back for the next user.
  tile->SetViewportOrg(saved_origin);
  tile->SelectClipRect(nullptr);
  return tiles;
}

void CWndOb::EraseTile(CDC* dc) { dc->FillSolidRect(dc->GetClipBox(), kWindowColour); }
