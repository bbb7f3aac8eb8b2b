// CPortalWnd: the visual of a sub-panel (CPortal). It finds the sub-panel's
// target (a sibling container or hosted plug-in, by title) each time it
// opens and lets the target put its own panel inside (DecoratePanel), laid
// out 4 pixels in from the edges. It draws nothing of its own; without a
// target it stays open and empty. A container target lends its skin to
// everything inside, and the sub-panel's "Scroll Bars" mode to the
// scrolling window inside.
//
// GUI thread only.
#pragma once

#include <list>
#include <memory>

#include "document/panel_layout.h"
#include "gui/framework/paint_object.h"
#include "gui/framework/scroll_decorator.h"

class CPortalWnd : public CPaintObject, public ScrollBarsModeSource {
 public:
  // The gap between the sub-panel's edge and the target's panel.
  static constexpr int kInset = 4;

  explicit CPortalWnd(CPortal* portal);
  ~CPortalWnd() override;

  // Code 16 naming the target (its container lets it go) drops the child;
  // code 48 (another target chosen) stops listening to the container.
  void OnNotify(Notifier* from, int code, void* data) override;
  SkinInfo* GetSkin() override;
  std::unique_ptr<it_visual_ob> CreateChildIterator() override;
  void Open() override;
  void Close() override;
  void SetRect(const CRect& rect) override;

  // The sub-panel's "Scroll Bars" mode, for the scrolling window inside.
  int GetScrollBarsMode() const override { return portal_->GetScrollBarsMode(); }
  CDocOb* GetTarget() const { return target_; }
  CVisualOb* GetChild() const { return children_.empty() ? nullptr : children_.front(); }

 private:
  void LayOutChild();
  void DropTarget();

  CPortal* portal_;
  CDocOb* target_ = nullptr;
  Notifier* target_container_ = nullptr;  // listened to while set
  std::list<CVisualOb*> children_;        // the target's panel, owned
};
