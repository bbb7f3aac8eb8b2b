/*
 * Shows the visuals of a tab box's current page and moves visuals between that page and the panel
 * around it. Opening registers with the tab box, removes the page objects' visuals from the panel
 * and fills the view through ShowPage, which runs again whenever the tab box reports a page
 * change. AcceptDrop and DropAt carry selected visuals across with MoveVisual and update the tab
 * box's object list to match. Positions shift by the distance between the two coordinate origins,
 * so a moved visual keeps its place on the screen.
 */
#include "gui/framework/tab_box_wnd.h"

#include <algorithm>
#include <vector>

#include "document/container.h"
#include "document/panel_layout.h"
#include "platform/win/message_sink.h"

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
  // The box may already list this view; the check prevents a second registration.
  if (!box->Contains(this)) box->AddListener(this);
  CPaintObject::Open();
  // Runs before ShowPage, so the panel's visuals of these objects are gone when the view creates
  // its own.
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
  if (code == notify::kChildAdded) return;
  if (code == notify::kPageChanged) {
    ShowPage(tab_box_->Page().Value());
    return;
  }
  CMyView_base::OnNotify(from, code, data);
}

void CTabBoxWnd::DeleteOwnedChildren() {
  // DeleteChild changes children_, so the loop walks a copy.
  for (CVisualOb* child : std::list<CVisualOb*>(children_))
    if (child->TestStyle(vstyle::kOwned)) DeleteChild(child);
}

void CTabBoxWnd::ShowPage(int page) {
  if (!IsOpen()) return;
  DeleteOwnedChildren();
  // Also a copy, so a change to the tab box's list while visuals are created and opened cannot
  // invalidate the loop.
  for (const CTabBox::page_object& p : std::vector<CTabBox::page_object>(tab_box_->PageObjects())) {
    if (page != -1 && p.page != page) continue;
    CVisualOb* visual = p.object->CreateVisual(GetViewType());
    if (visual == nullptr) continue;
    AddChild(visual, false);
    visual->Open();
  }
  InvalidateOwnRect();
}

CVisualOb* CTabBoxWnd::Panel() {
  CVisualOb* frame = GetParent();
  return frame != nullptr ? frame->GetParent() : nullptr;
}

void CTabBoxWnd::TakeOverPageVisuals() {
  CVisualOb* panel = Panel();
  if (panel == nullptr) return;
  // Collected first, because deleting a child during the walk would pull the iterator's current
  // element away.
  std::vector<CVisualOb*> taken;
  auto it = panel->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (OnPage(tab_box_, it->CurrentItem()->GetDocOb())) taken.push_back(it->CurrentItem());
  for (CVisualOb* child : taken) panel->DeleteChild(child);
}

namespace {

// The selected child of `parent` that satisfies `take`, or null.
template <typename Pred>
CVisualOb* FindSelectedChild(CVisualOb* parent, Pred take) {
  auto it = parent->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (it->CurrentItem()->IsSelected() && take(it->CurrentItem())) return it->CurrentItem();
  return nullptr;
}

bool HoldsTabBoxView(CVisualOb* visual) {
  auto* frame = dynamic_cast<control_frame2*>(visual);
  return frame != nullptr && dynamic_cast<CTabBoxWnd*>(frame->GetChild()) != nullptr;
}

// Moves `child` from its parent to the bottom of `to`, shifted by `delta`.
void MoveVisual(CVisualOb* child, CVisualOb* to, CPoint delta) {
  // The order matters: the visual is closed while still in its old parent, and it is moved only
  // after joining the new one, because CVisualOb::MoveBy looks up the rectangle by the parent's
  // view type.
  child->Close();
  child->GetParent()->RemoveChild(child);
  to->AddChild(child, false);
  child->MoveBy(delta);
  child->Open();
}

}  // namespace

void CTabBoxWnd::AcceptDrop(CVisualOb* source) {
  if (source == nullptr || !IsOpen()) return;
  // This view's origin in the source's coordinates. With the view at (100, 50), a child at (120,
  // 60) is shifted by (-100, -50) and lands at (20, 10).
  const CPoint offset = MapPointTo(source, CPoint(0, 0));
  CRect box = GetClientRect();
  box.OffsetRect(offset.x, offset.y);
  const auto inside = [&](CVisualOb* child) {
    const CRect r = child->GetRect();
    // The frame around this view is itself a child of the panel and may be selected; it must not
    // be moved into its own content. Edges that touch still count as inside.
    return child != GetParent() && r.left >= box.left && r.top >= box.top && r.right <= box.right &&
           r.bottom <= box.bottom;
  };
  // Each move changes the source's children: the walk starts again.
  while (CVisualOb* child = FindSelectedChild(source, inside)) {
    if (HoldsTabBoxView(child)) {
      ShowUserMessage("A tab box cannot be put on a page of another tab box.");
      return;
    }
    CDocOb* object = child->GetDocOb();
    if (object == nullptr) return;
    MoveVisual(child, this, CPoint(-offset.x, -offset.y));
    tab_box_->AddPageObject(object, tab_box_->Page().Value());
  }
  InvalidateOwnRect();
}

bool CTabBoxWnd::DropAt(CPoint p) {
  if (GetClientRect().PtInRect(p)) return true;
  CVisualOb* panel = Panel();
  if (panel == nullptr || !IsOpen()) return false;
  const CPoint offset = MapPointTo(panel, CPoint(0, 0));
  // Each pass takes one selected child out of this view, so the search starts afresh and ends when
  // none is left.
  while (CVisualOb* child = FindSelectedChild(this, [](CVisualOb*) { return true; })) {
    CDocOb* object = child->GetDocOb();
    tab_box_->RemovePageObject(object);
    // The reverse of the shift in AcceptDrop: (20, 10) in a view at (100, 50) becomes (120, 60) in
    // the panel.
    MoveVisual(child, panel, offset);
  }
  return false;
}
