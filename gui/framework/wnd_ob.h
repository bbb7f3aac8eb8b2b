// CWndOb: a visual object backed by a native window (platform/ui). Window
// objects are the roots of painting and input: their window's paint, mouse
// and key events are handed to the windowless objects inside. Every window
// paints its tree through one shared 128 x 128 paint tile: each tile is
// composed off-screen and copied once.
//
// A window object inside another one's tree that has no native window of
// its own (scrolling windows, drawing areas) is a virtual window: it paints
// its tree, clipped to its client area and shifted by its scroll offset,
// when its parent paints it, and passes invalidation and capture up.
//
// GUI thread only; instances of the plug-in may each have their GUI on
// another thread: the tile and the count of live window objects are
// process-wide and guarded by one lock, held while a window paints.
#pragma once

#include <memory>
#include <vector>

#include "gui/framework/visual_ob.h"
#include "platform/ui/window.h"

class CWndOb : public CVisualOb, public ui::WindowClient {
 public:
  static constexpr int kTileSize = 128;
  // The window background colour (COLORREF) that erasing writes.
  static constexpr COLORREF kWindowColour = 0xffffff;

  CWndOb();
  ~CWndOb() override;

  // Gives the object its window (replacing any earlier one); null destroys.
  void AttachWindow(std::unique_ptr<ui::NativeWindow> window);
  ui::NativeWindow* GetWnd() const { return window_.get(); }

  virtual CSize AutoScroll(CPoint) { return {0, 0}; }

  CPoint GetScrollOffset() override { return {0, 0}; }
  CPoint ClientToScreen(CPoint p) override;
  void SetCapture() override;
  void OnKillFocus() override;
  void Invalidate(bool erase) override;
  // Native windows paint themselves; a virtual window paints here.
  void Paint(CDC* dc) override;
  // True for a window object without a native window inside a tree.
  bool IsVirtualWindow() const { return window_ == nullptr && GetParent() != nullptr; }
  void OnBringToFront() override;
  void OnSendToBack() override;
  void SetFocus() override;
  void OnParentMoved(CPoint delta) override;
  void Close() override;
  void SetRect(const CRect& rect) override;
  CRect GetClientRect() override;
  void InvalidateRect(int left, int top, int right, int bottom) override;

  void TakeWindowsFocus();
  CRect GetRectInHost();
  void RouteKeyDown(UINT key, UINT repeat, UINT flags);
  void RouteKeyUp(UINT key, UINT repeat, UINT flags);
  void RouteMouseMove(UINT flags, CPoint p);
  void RouteLButtonUp(UINT flags, CPoint p);
  void CancelCapture();
  // The right-click menu of the object under a client point: it (or its
  // parent) fills the menu and becomes the menu target, the menu is shown,
  // and the chosen command goes to the target's OnMenuCommand with the
  // point in the target's space. Ignored while a menu is showing. In a
  // real window the menu stays up while the host gives idle time and the
  // command arrives from a later event.
  void ShowContextMenu(CPoint client);
  // Takes down a menu shown for this window (its context menu, or a
  // widget's menu shown with this window as owner), with no command.
  void DropContextMenu();
  // Paints the clip box of `dc` (the update area) tile by tile; answers the
  // top-left of every tile painted.
  std::vector<CPoint> PaintTiled(CDC& dc);

  // Paints what lies under the children in one tile; the base paints
  // nothing (every pixel of an update area must be painted by some object).
  virtual void PaintBackground(CDC*) {}
  // Paints over the children in one tile, or over a virtual window's
  // children outside its client area (a scrolling window's bars); the base
  // paints nothing.
  virtual void PaintOverlay(CDC*) {}
  // Fills the clip box of `dc` with the window colour.
  static void EraseTile(CDC* dc);
  // The shared tile; null while no window object lives.
  static CDC* PaintTile();

  // A character typed while the focus object lies inside this window,
  // before the focus object sees it; true when it was used. Asked from the
  // innermost window outwards.
  virtual bool InterceptChar(unsigned /*ch*/) { return false; }

  // Window events. Each is handled as (part of) a user gesture: a press
  // opens one that its release, a lost capture or focus, or the window's
  // end closes; every other event is one of its own or part of the open one.
  void OnWindowPaint(gfx::CDC& dc) override { PaintTiled(dc); }
  void OnWindowLButtonDown(unsigned flags, CPoint p) override;
  void OnWindowLButtonUp(unsigned flags, CPoint p) override;
  void OnWindowMouseMove(unsigned flags, CPoint p) override;
  void OnWindowMouseWheel(unsigned flags, int delta, CPoint p) override;
  void OnWindowContextMenu(CPoint client) override;
  void OnWindowKeyDown(unsigned key, unsigned flags) override;
  void OnWindowMouseLeave() override;
  void OnWindowKeyUp(unsigned key, unsigned flags) override;
  void OnWindowChar(unsigned ch) override;
  void OnWindowKillFocus() override;

 protected:
  void ReleaseWindowCapture() override;
  // The point of the window's client area in the window object's own space.
  CPoint ClientToOwn(CPoint p) {
    const CPoint s = GetScrollOffset();
    return {p.x + s.x, p.y + s.y};
  }

 private:
  std::unique_ptr<ui::NativeWindow> window_;
};
