// CPortalWnd: see portal_wnd.h.
#include "gui/controls/panel_controls/portal_wnd.h"

#include "document/container.h"
#include "gui/framework/skins/skin_registry.h"

CPortalWnd::CPortalWnd(CPortal* portal) : CPaintObject(portal), portal_(portal) {
  SetStyle(vstyle::kKeepSize | vstyle::kOwned | vstyle::kMovable | vstyle::kSelectionDrawn, true);
}

// Close uses portal_, so the sub-panel has to outlive this visual. If Close has already run,
// DropTarget finds nothing left to release.
CPortalWnd::~CPortalWnd() { CPortalWnd::Close(); }

std::unique_ptr<it_visual_ob> CPortalWnd::CreateChildIterator() {
  return std::make_unique<it_visual_ob_list>(children_);
}

SkinInfo* CPortalWnd::GetSkin() {
  if (auto* container = dynamic_cast<CContainer*>(target_))
    return SkinRegistry::Instance().FindSkin(container->GetSkinName().view());
  return CPaintObject::GetSkin();
}

void CPortalWnd::Open() {
  if (IsOpen()) return;
  if (!portal_->Contains(this)) portal_->AddListener(this);
  Select(portal_->IsSelected());
  // target_ is set before DecoratePanel runs, so GetSkin already answers with a container target's
  // skin while the panel is being made.
  target_ = portal_->FindTarget();
  if (target_ != nullptr) {
    target_container_ = target_->GetContainer();
    if (target_container_ != nullptr) target_container_->AddListener(this);
    target_->DecoratePanel(this);
    LayOutChild();
  }
  CPaintObject::Open();
}

void CPortalWnd::LayOutChild() {
  CVisualOb* child = GetChild();
  if (child == nullptr) return;
  (void)child->GetDesiredSize();  // asked, as panels expect, but the rectangle decides
  const CRect client = GetClientRect();
  // The child fills the client area less the inset: 200 by 100 gives it 4, 4 to 196, 96, whatever
  // size it asked for.
  child->SetRect(CRect(client.left + kInset, client.top + kInset, client.right - kInset,
                       client.bottom - kInset));
}

void CPortalWnd::DropTarget() {
  if (target_container_ != nullptr) {
    target_container_->RemoveListener(this);
    target_container_ = nullptr;
  }
  // Each child leaves the list before it is closed and deleted, so children_ doesn't hold a dead
  // pointer. The loop relies on RemoveChild shortening the list.
  while (!children_.empty()) {
    CVisualOb* child = children_.front();
    RemoveChild(child);
    child->Close();
    delete child;
  }
  target_ = nullptr;
}

void CPortalWnd::Close() {
  portal_->RemoveListener(this);
  DropTarget();
  CPaintObject::Close();
}

void CPortalWnd::SetRect(const CRect& rect) {
  CPaintObject::SetRect(rect);  // stores the rectangle in the sub-panel
  LayOutChild();
}

void CPortalWnd::OnNotify(Notifier* from, int code, void* data) {
  // data is only compared with target_ as an address, not read. Other notices from the container
  // end here and don't reach the base class.
  if (from != nullptr && from == target_container_) {
    if (code == notify::kDeleted && data == target_) {
      DropTarget();
      InvalidateOwnRect();
    }
    return;
  }
  if (code == notify::kTargetChanged) {
    if (target_container_ != nullptr) target_container_->RemoveListener(this);
    target_container_ = nullptr;
    return;
  }
  CPaintObject::OnNotify(from, code, data);
}
