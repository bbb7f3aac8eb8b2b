#include "gui/framework/tab_box_wnd.h"

#include <algorithm>
#include <vector>

#include "document/container.h"
#include "document/panel_layout.h"

namespace {

bool OnPage(CTabBox* tab_box, CDocOb* object) {
  const auto& pages = tab_box->PageObjects();
  return object != nullptr &&
         std::any_of(pages.begin(), pages.end(), [&](const auto& p) { return p.object == object; });
}

}  // namespace

CTabBoxWnd::CTabBoxWnd(CTabBox* tab_box)
    : CMyView_base(tab_box->GetContainer()), tab_box_(tab_box) {
  SetStyle(vstyle::kKeepSize | vstyle::kOwned | vstyle::kMovable | vstyle::kSelectionDrawn, true);
}

CTabBoxWnd::~CTabBoxWnd() { CTabBoxWnd::Close(); }

void CTabBoxWnd::Open() {
  if (IsOpen()) return;
  CDocOb* box = tab_box_;
  if (!box->Contains(this)) box->AddListener(this);
  CPaintObject::Open();
  TakeOverPageVisuals();
  ShowPage(tab_box_->Page().Value());
}

void CTabBoxWnd::Close() {
  static_cast<CDocOb*>(tab_box_)->RemoveListener(this);
  CPaintObject::Close();
  DeleteOwnedChildren();
}

CSize CTabBoxWnd::GetDesiredSize() {
  const CRect r = tab_box_->GetRect(kPanelView);
  return {r.Width(), r.Height()};
}

void CTabBoxWnd::OnNotify(Notifier* from, int code, void* data) {
  if (code == 17) return;
  if (code == kNotifyPageChanged) {
    ShowPage(tab_box_->Page().Value());
    return;
  }
  CMyView_base::OnNotify(from, code, data);
}

void CTabBoxWnd::DeleteOwnedChildren() {
  for (CVisualOb* child : std::list<CVisualOb*>(children_))
    if (child->TestStyle(vstyle::kOwned)) DeleteChild(child);
}

void CTabBoxWnd::ShowPage(int page) {
  if (!IsOpen()) return;
  DeleteOwnedChildren();
  for (const CTabBox::page_object& p : std::vector<CTabBox::page_object>(tab_box_->PageObjects())) {
    if (page != -1 && p.page != page) continue;
    CVisualOb* visual = p.object->CreateVisual(GetViewType());
    if (visual == nullptr) continue;
    AddChild(visual, false);
    visual->Open();
  }
  InvalidateOwnRect();
}

void CTabBoxWnd::TakeOverPageVisuals() {
  CVisualOb* frame = GetParent();
  CVisualOb* panel = frame != nullptr ? frame->GetParent() : nullptr;
  if (panel == nullptr) return;
  std::vector<CVisualOb*> taken;
  auto it = panel->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (OnPage(tab_box_, it->CurrentItem()->GetDocOb())) taken.push_back(it->CurrentItem());
  for (CVisualOb* child : taken) panel->DeleteChild(child);
}
