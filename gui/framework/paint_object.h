// CPaintObject: a windowless visual object. It draws into the device context
// of the window that hosts it, in its parent's space, and keeps a cached
// copy of its rectangle so that it can ask its parent to repaint exactly the
// area it covers. The base mouse and key operations become the `Do*`
// operations that widgets override.
//
// GUI thread only.
#pragma once

#include "gui/framework/visual_ob.h"

class CPaintObject : public CVisualOb {
 public:
  explicit CPaintObject(CDocOb* doc_ob = nullptr) : CVisualOb(doc_ob) {}

  void OnNotify(Notifier* from, int code, void* data) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override { DoKeyDown(key, repeat, flags); }
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override { DoKeyUp(key, repeat, flags); }
  void OnChar(UINT key, UINT repeat, UINT flags) override { DoChar(key, repeat, flags); }
  void OnLButtonDown(UINT flags, int x, int y) override { DoLButtonDown(flags, x, y); }
  void OnLButtonUp(UINT flags, int x, int y) override { DoLButtonUp(flags, x, y); }
  void OnMouseMove(UINT flags, int x, int y) override { DoMouseMove(flags, x, y); }
  void OnLButtonDblClk(UINT flags, int x, int y) override { DoLButtonDblClk(flags, x, y); }
  void Invalidate(bool erase) override;
  void Paint(CDC* dc) override;
  void BringToFront() override;
  void SendToBack() override;
  void SetFocus() override;
  void Select(bool on) override;
  void Close() override;
  void Open() override;
  void SetRect(const CRect& rect) override;
  CRect GetClientRect() override;
  void InvalidateRect(int left, int top, int right, int bottom) override;

  virtual void DoKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void DoKeyUp(UINT key, UINT repeat, UINT flags);
  virtual void DoChar(UINT key, UINT repeat, UINT flags);
  virtual void OnDraw(CDC*) {}
  virtual void DoLButtonDown(UINT flags, int x, int y) { HandleLButtonDown(flags, x, y); }
  virtual void DoLButtonUp(UINT flags, int x, int y);
  virtual void DoMouseMove(UINT flags, int x, int y) { DragMove(flags, x, y); }
  virtual void DoLButtonDblClk(UINT, int, int) {}

  void InvalidateOwnRect();
  void PaintChildren(CDC* dc) { PaintChildrenOf(this, dc); }
  // Fills the part of the paint tile under the clip box with the window
  // colour, writing the tile's pixels directly.
  void EraseBackground(CDC* dc);
  const CRect& CachedRect() const { return cached_rect_; }

  // Paints the open children of `parent` from the bottom of the z-order to
  // the top, each with the viewport origin at its top-left; children whose
  // rectangle is not visible in `dc` are skipped. Window objects paint their
  // trees with it too.
  static void PaintChildrenOf(CVisualOb* parent, CDC* dc);

 private:
  void InvalidateCachedThroughParent();

  CRect cached_rect_;
};
