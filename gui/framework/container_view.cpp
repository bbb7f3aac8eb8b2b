/*
 * Shows a container's document objects as child visuals and keeps those visuals in step with it.
 * The container's notifications drive the views: an added object gets a visual, a changed one is
 * rebuilt or reopened, and a departing container is forgotten. Sizes travel both ways: a frame or
 * panel group hands its rectangle down to its children, while a child's new size climbs through
 * OnChildResized. The auto-sizing group also listens to the objects its children show, so every
 * way a child leaves must end that listening first.
 */
#include "gui/framework/container_view.h"

#include <algorithm>

#include "document/container.h"
#include "document/document_services.h"
#include "gui/framework/dialogs/about_dialog.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/skins/skin_registry.h"
#include "gui/framework/wnd_ob.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/menu.h"
#include "platform/win/message_sink.h"

namespace {

// Rounds down for negative values too, where plain division would round towards zero: -5 with step
// 4 gives -8, and 5 gives 4. The step must be positive.
int FloorMultiple(int v, int step) {
  return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step;
}

// Empty rectangles are not skipped, so their corners would stretch the result; callers leave them
// out beforehand.
CRect UnionOf(const CRect& a, const CRect& b) {
  return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom));
}

}  // namespace

// --- CMyView_base ------------------------------------------------------------

CMyView_base::CMyView_base(CContainer* container) : container_(container) {
  if (container_ != nullptr) container_->AddListener(this);
}

CMyView_base::~CMyView_base() {
  // Null here when the container went first, as OnNotify then cleared it.
  if (container_ != nullptr) container_->RemoveListener(this);
  Close();
  // Owned children of a view that never opened go with it; the others
  // outlive it and forget it.
  while (!children_.empty()) {
    // The child leaves the list before it is deleted; otherwise the loop would meet it again at
    // the front.
    CVisualOb* child = children_.front();
    CVisualOb::RemoveChild(child);
    if (child->TestStyle(vstyle::kOwned)) delete child;
  }
}

void CMyView_base::RequestFocus(CVisualOb* child, bool want) {
  // Only a request to gain focus acts. When the child is null or cannot take it, the view takes
  // the focus itself.
  if (!want) return;
  if (child != nullptr && child->CanTakeFocus())
    child->SetFocus();
  else
    SetFocus();
}

CVisualOb* CMyView_base::FindChildShowing(void* object) {
  // The void pointer must have been made from a CDocOb*. A null object matches nothing, since
  // children without a document object are passed over.
  for (CVisualOb* child : children_)
    if (child->GetDocOb() != nullptr && child->GetDocOb() == static_cast<CDocOb*>(object))
      return child;
  return nullptr;
}

void CMyView_base::AddVisualOf(void* object) {
  auto* doc_ob = static_cast<CDocOb*>(object);
  if (doc_ob == nullptr) return;
  CVisualOb* visual = doc_ob->CreateVisual(GetViewType());
  // An object may have no visual for this view type; it is then simply not shown here.
  if (visual == nullptr) return;
  AddChild(visual, false);
  visual->Open();
  ConstrainChild(visual);
}

void CMyView_base::OnNotify(Notifier* from, int code, void* data) {
  // The cast through Notifier2 names which Notifier base of the container is meant, so that its
  // address can be compared with the sender's.
  const bool from_container =
      container_ != nullptr && from == static_cast<Notifier*>(static_cast<Notifier2*>(container_));
  switch (code) {
    case notify::kChildTitleChanged:
      // The visual is replaced, not updated. Only the container's own message makes the new one;
      // from another sender the old visual just goes.
      if (CVisualOb* old = FindChildShowing(data)) DeleteChild(old);
      if (from_container) AddVisualOf(data);
      return;
    case notify::kPlugsChanged:
      // The same visual is closed and opened again, so it builds itself anew for the changed
      // plugs; a closed one needs nothing.
      if (CVisualOb* child = FindChildShowing(data); child != nullptr && child->IsOpen()) {
        child->Close();
        child->Open();
        child->BringToFront();
      }
      return;
    case notify::kChildAdded:
      if (from_container) AddVisualOf(data);
      return;
    case notify::kSkinChanged:
      // Works on a copy of the list, since closing and opening children may change children_
      // during the loop.
      for (CVisualOb* child : std::list<CVisualOb*>(children_)) {
        if (!child->IsOpen()) continue;
        child->Close();
        child->Open();
      }
      InvalidateOwnRect();
      return;
    case notify::kGoingAway:
    case notify::kDeleted:
      // Clearing container_ keeps later calls and the destructor from using a container that is
      // gone.
      if (from_container) {
        container_->RemoveListener(this);
        container_ = nullptr;
        return;
      }
      break;
    default:
      break;
  }
  CPaintObject::OnNotify(from, code, data);
}

// --- CMyView -----------------------------------------------------------------

CMyView::CMyView(CContainer* container) : CMyView_base(container) {
  SetStyle(vstyle::kTakesFocus | vstyle::kFillRow | vstyle::kOwned | vstyle::kFillColumn, true);
}

CMyView::~CMyView() {
  // Closed before the image is released, because OnDraw uses background_ only while the view is
  // open.
  Close();
  if (background_ != nullptr) background_->Release();
}

void CMyView::Open() {
  // A repeated call must not load the background again.
  if (IsOpen()) return;
  LoadBackground();
  CMyView_base::Open();
}

void CMyView::LoadBackground() {
  if (GetViewType() != kPanelView) return;
  SkinInfo* skin = GetSkin();
  // The new image is fetched before the old one is released, so an image that is both keeps a
  // holder throughout. Without a skin the background becomes null and OnDraw erases instead.
  CAnimBitmap* loaded = skin != nullptr ? skin->GetBitmap(kBackgroundImage, 0) : nullptr;
  if (background_ != nullptr) background_->Release();
  background_ = loaded;
}

CString CMyView::AboutText() {
  DocumentServices* doc = container_ != nullptr ? container_->GetDocument() : nullptr;
  return doc != nullptr ? doc->GetAboutText() : CString();
}

void CMyView::BuildContextMenu(CMenu* menu, int, int) {
  SetMenuTarget(this);
  DocumentServices* doc = container_ != nullptr ? container_->GetDocument() : nullptr;
  if (doc != nullptr) {
    CString undo, redo;
    const bool can_undo = doc->GetUndoItem(false, undo);
    const bool can_redo = doc->GetUndoItem(true, redo);
    // An empty text leaves the item out; a text whose action is not possible now still shows, but
    // disabled.
    if (!undo.IsEmpty()) menu->AppendItem(kUndoCommand, undo.str(), false, can_undo);
    if (!redo.IsEmpty()) menu->AppendItem(kRedoCommand, redo.str(), false, can_redo);
  }
  if (!AboutText().IsEmpty()) {
    // The separator appears only when undo or redo items stand above it.
    if (!menu->IsEmpty()) menu->AppendSeparator();
    menu->AppendItem(kAboutCommand, "About...");
  }
}

void CMyView::OnMenuCommand(int id, int x, int y) {
  if (id == kAboutCommand) {
    ShowAbout();
    return;
  }
  if (id == kUndoCommand || id == kRedoCommand) {
    if (DocumentServices* doc = container_ != nullptr ? container_->GetDocument() : nullptr)
      doc->RequestUndo(id == kRedoCommand);
    return;
  }
  CMyView_base::OnMenuCommand(id, x, y);
}

void CMyView::ShowAbout() {
  const CString text = AboutText();
  if (text.IsEmpty()) return;
  // Over the editor's window, never waiting for the user; a view without
  // a window still gets the text to the user.
  if (dlg_vst_about::Show(this, text) == nullptr) ShowUserMessage(text.str());
}

void CMyView::OnNotify(Notifier* from, int code, void* data) {
  if (code == notify::kIgnoredByViews) return;
  // Loaded before the base class reopens the children and repaints, so that the repaint uses the
  // new skin's image.
  if (code == notify::kSkinChanged) LoadBackground();
  if (code == notify::kScrolled) {
    // The data is a pair of ints, x then y, which the container keeps per view type.
    const int* xy = static_cast<const int*>(data);
    if (container_ != nullptr && xy != nullptr)
      container_->SetViewOffset(GetViewType(), xy[0], xy[1]);
    return;
  }
  CMyView_base::OnNotify(from, code, data);
}

SkinInfo* CMyView::GetSkin() {
  // A panel uses the skin its container names, which may differ from the one the base class finds
  // for other views.
  if (GetViewType() == kPanelView && container_ != nullptr)
    return SkinRegistry::Instance().FindSkin(container_->GetSkinName().str());
  return CMyView_base::GetSkin();
}

void CMyView::OnDraw(CDC* dc) {
  if (!IsOpen()) return;
  if (background_ == nullptr || !background_->HasPixels())
    EraseBackground(dc);
  else
    DrawBackground(dc);
}

void CMyView::DrawBackground(CDC* dc) {
  const CRect clip = dc->GetClipBox();
  // A side-car frame size that is not positive stands for the whole image
  // (a tile of no size would never cover the clip box).
  CSize frame = background_->FrameSize();
  if (frame.cx <= 0 || frame.cy <= 0) frame = CSize(background_->Width(), background_->Height());
  const int w = static_cast<int>(frame.cx);
  const int h = static_cast<int>(frame.cy);
  if (background_->MouseResponse() == skin_image::kMouseVertical) {
    // "tiled": the frame repeats over the clip box from a multiple of its
    // size; a frame larger than the image leaves black, as a copy would.
    for (int y = FloorMultiple(clip.top, h); y < clip.bottom; y += h)
      for (int x = FloorMultiple(clip.left, w); x < clip.right; x += w) {
        dc->FillSolidRect(CRect(x, y, x + w, y + h), 0);
        background_->BlitOpaqueForm(*dc, x, y, w, h, 0, 0);
      }
    return;
  }
  dc->FillSolidRect(CRect(0, 0, w, h), 0);
  background_->BlitOpaqueForm(*dc, 0, 0, w, h, 0, 0);
  // Fills what the image leaves bare: a strip beside it, no lower than its bottom edge, then
  // everything below. For a 200 by 100 image and a clip of (150,50)-(300,180), these are
  // (200,50)-(300,100) and (150,100)-(300,180), which do not overlap.
  if (clip.right > w && clip.top < h)
    dc->FillSolidRect(CRect(std::max(w, clip.left), clip.top, clip.right, std::min(clip.bottom, h)),
                      CWndOb::kWindowColour);
  if (clip.bottom > h)
    dc->FillSolidRect(CRect(clip.left, std::max(h, clip.top), clip.right, clip.bottom),
                      CWndOb::kWindowColour);
}

// --- control_group -----------------------------------------------------------

control_group::control_group(CContainer* container) : CMyView_base(container) {
  SetStyle(vstyle::kOwned, true);
}

void control_group::SetFocus() {
  // Focus goes to the child with the lowest tab index, the first in the list on a tie. Negative
  // indexes are passed over; if no child is left, the group takes the focus itself.
  CVisualOb* first = nullptr;
  for (CVisualOb* child : children_)
    if (child->GetTabIndex() >= 0 &&
        (first == nullptr || child->GetTabIndex() < first->GetTabIndex()))
      first = child;
  if (first != nullptr) {
    first->SetFocus();
    return;
  }
  CPaintObject::SetFocus();
}

CSize control_group::GetDesiredSize() {
  // Measures from the group's own corner, using each child's position and desired size rather than
  // its present size: a child at (10,20) wanting 30 by 40 needs 40 by 60.
  int right = 0, bottom = 0;
  for (CVisualOb* child : children_) {
    const CRect r = child->GetRect();
    const CSize s = child->GetDesiredSize();
    right = std::max(right, r.left + s.cx);
    bottom = std::max(bottom, r.top + s.cy);
  }
  return {right, bottom};
}

// --- module_panel_group ------------------------------------------------------

void module_panel_group::SetRect(const CRect& rect) {
  CPaintObject::SetRect(rect);
  const int width = rect.Width();
  const int height = rect.Height();
  for (CVisualOb* child : std::list<CVisualOb*>(children_)) {
    const bool fill_column = child->TestStyle(vstyle::kFillColumn);
    const bool fill_row = child->TestStyle(vstyle::kFillRow);
    if (!fill_column && !fill_row) continue;
    CRect r = child->GetRect();
    const CSize desired = child->GetDesiredSize();
    // Stretches the child to the group's right edge, but never below its desired width: in a width
    // of 300, a child at left 100 wanting 150 gets 200, and one wanting 250 gets 250 and runs past
    // the edge. The row rule does the same for the height.
    if (fill_column) r.right = r.left + std::max<int>(desired.cx, width - r.left);
    if (fill_row) r.bottom = r.top + std::max<int>(desired.cy, height - r.top);
    child->SetRect(r);
  }
}

// --- control_group_auto_size -------------------------------------------------

control_group_auto_size::control_group_auto_size(CContainer* container) : control_group(container) {
  SetStyle(vstyle::kAutoSize | vstyle::kPassThrough, true);
}

control_group_auto_size::~control_group_auto_size() {
  // Must run while children_ still holds the children, as it reaches the observed objects through
  // them.
  ObserveChildren(false);
  Close();
}

void control_group_auto_size::ObserveChildren(bool on) {
  for (CVisualOb* child : children_) {
    CDocOb* shown = child->GetDocOb();
    if (shown == nullptr) continue;
    if (!on)
      shown->RemoveListener(this);
    else if (!shown->Contains(this))
      shown->AddListener(this);
  }
}

void control_group_auto_size::Close() {
  // The owned children go now; the group stops observing what they show.
  ObserveChildren(false);
  control_group::Close();
}

CSize control_group_auto_size::GetDesiredSize() {
  // Besides the size, this sets origin_, the top left corner of the children's union, so a caller
  // that needs the old origin must save it first. Children at (10,20)-(50,60) and (-5,30)-(20,80)
  // give origin (-5,20) and size 55 by 60. With no child of any size, origin_ stays as it was.
  CRect u;
  bool any = false;
  for (CVisualOb* child : children_) {
    const CRect r = child->GetRect();
    if (r.IsRectEmpty()) continue;
    u = any ? UnionOf(u, r) : r;
    any = true;
  }
  if (!any) return {0, 0};
  origin_ = u.TopLeft();
  return {u.Width(), u.Height()};
}

void control_group_auto_size::Paint(CDC* dc) {
  // Children keep their own coordinates; the shift puts the one at origin_ on the group's corner.
  // InvalidateRect applies the same shift, and the two must agree or the wrong area is repainted.
  const CPoint old = dc->OffsetViewportOrg(-origin_.x, -origin_.y);
  PaintChildren(dc);
  dc->SetViewportOrg(old);
}

void control_group_auto_size::InvalidateRect(int left, int top, int right, int bottom) {
  CPaintObject::InvalidateRect(left - origin_.x, top - origin_.y, right - origin_.x,
                               bottom - origin_.y);
}

void control_group_auto_size::AddChild(CVisualOb* child, bool on_top) {
  CVisualOb::AddChild(child, on_top);
  if (CDocOb* shown = child->GetDocOb(); shown != nullptr && !shown->Contains(this))
    shown->AddListener(this);
  Relayout();
}

void control_group_auto_size::RemoveChild(CVisualOb* child) {
  // Listening ends while the child can still name its object.
  if (CDocOb* shown = child->GetDocOb()) shown->RemoveListener(this);
  CVisualOb::RemoveChild(child);
  Relayout();
}

void control_group_auto_size::Open() {
  ObserveChildren(true);
  CPaintObject::Open();
  // Comes after the base class has opened the group, because Relayout does nothing on a closed
  // one.
  Relayout();
}

void control_group_auto_size::OnNotify(Notifier* from, int code, void* data) {
  const bool from_container =
      container_ != nullptr && from == static_cast<Notifier*>(static_cast<Notifier2*>(container_));
  // A rectangle change from anything but the container is taken as a shown object's move, which
  // may alter the union.
  if (code == notify::kRectChanged && !from_container) {
    Relayout();
    return;
  }
  // When a shown object goes, the group only stops listening to it; the container's own end is
  // left to the base class.
  if ((code == notify::kGoingAway || code == notify::kDeleted) && !from_container &&
      from != nullptr) {
    from->RemoveListener(this);
    return;
  }
  control_group::OnNotify(from, code, data);
}

void control_group_auto_size::Relayout() {
  if (!IsOpen()) return;
  const CRect old_rect = GetRect();
  // Saved before GetDesiredSize overwrites origin_. A moved child can shift the origin without
  // changing the size, so both are compared.
  const CPoint old_origin = origin_;
  const CSize size = GetDesiredSize();
  const bool resized = size.cx != old_rect.Width() || size.cy != old_rect.Height();
  if (resized) SetRect(CRect(old_rect.TopLeft(), size));
  if (!resized && origin_ == old_origin) return;
  if (GetParent() != nullptr) {
    GetParent()->OnChildResized(this);
    // Covers the old and the new place, so nothing of a larger former size stays on screen.
    const CRect u = UnionOf(GetRect(), old_rect);
    GetParent()->InvalidateRect(u.left, u.top, u.right, u.bottom);
  }
  if (origin_ != old_origin) {
    // A child appears at its position minus the origin, so it moves by old minus new: an origin
    // going from (0,0) to (-5,20) moves the children by (5,-20).
    const CPoint delta(old_origin.x - origin_.x, old_origin.y - origin_.y);
    for (CVisualOb* child : std::list<CVisualOb*>(children_)) child->OnParentMoved(delta);
  }
}

// --- control_frame2 ----------------------------------------------------------

control_frame2::control_frame2(CDocOb* object) : CPaintObject(object) {
  SetStyle(vstyle::kAutoSize | vstyle::kPassThrough | vstyle::kMovable | vstyle::kOwned, true);
}

control_frame2::~control_frame2() {
  Close();
  if (child_ != nullptr) {
    // A child made while the frame was closed is still here.
    CVisualOb* child = child_;
    CVisualOb::RemoveChild(child);
    if (child->TestStyle(vstyle::kOwned)) delete child;
  }
}

void control_frame2::EnsureChild() {
  // Makes the child at most once. It may still be null afterwards, when the object adds none, and
  // a later call then tries again.
  if (child_ != nullptr || GetDocOb() == nullptr) return;
  GetDocOb()->PopulateVisual(this);
  if (child_ == nullptr) return;
  child_->SetRect(GetClientRect());
  // The frame takes over the child's fixed-size style, so that its own parent sees it too.
  if (child_->TestStyle(vstyle::kKeepSize)) SetStyle(vstyle::kKeepSize, true);
}

void control_frame2::Open() {
  if (CDocOb* shown = GetDocOb(); shown != nullptr && !shown->Contains(this))
    shown->AddListener(this);
  EnsureChild();
  // Fits the frame to the child before the base class opens it.
  OnChildResized(child_);
  CPaintObject::Open();
}

CSize control_frame2::GetDesiredSize() {
  // Asking for the size may create the child; a frame that gets none answers 20 by 20.
  EnsureChild();
  return child_ != nullptr ? child_->GetDesiredSize() : CSize(20, 20);
}

void control_frame2::SetRect(const CRect& rect) {
  CPaintObject::SetRect(rect);
  // The child fills the frame, its corner at the frame's own origin.
  if (child_ != nullptr) child_->SetRect(CRect(0, 0, rect.Width(), rect.Height()));
}

void control_frame2::OnChildResized(CVisualOb* /*child*/) {
  CSize size = GetDesiredSize();
  // A child that keeps its size is not shrunk to its desired size: one now 100 by 30 that wants 80
  // by 40 gets 100 by 40.
  if (child_ != nullptr && child_->TestStyle(vstyle::kKeepSize)) {
    const CRect c = child_->GetRect();
    size.cx = std::max(size.cx, c.Width());
    size.cy = std::max(size.cy, c.Height());
  }
  const CRect r = GetRect();
  const CRect wanted(r.TopLeft(), size);
  // Stops here when nothing changes, which also ends the exchange if resizing the child reports
  // back to this frame.
  if (wanted == r) return;
  SetRect(wanted);
  if (GetParent() != nullptr) GetParent()->OnChildResized(this);
}

void control_frame2::OnNotify(Notifier* from, int code, void* data) {
  // Meant for the framed child alone, so the frame's own handling is skipped even when there is no
  // child.
  if (code == notify::kFrameChild) {
    if (child_ != nullptr) child_->OnNotify(from, code, data);
    return;
  }
  // For this code data carries a view type number, not a pointer; a change made for another view
  // type falls through to the base class.
  if (code == notify::kRectChanged && from == static_cast<Notifier*>(GetDocOb()) &&
      reinterpret_cast<intptr_t>(data) == GetViewType()) {
    // The document object moved or resized the rectangle itself.
    SetRect(GetRect());
    return;
  }
  CPaintObject::OnNotify(from, code, data);
}
