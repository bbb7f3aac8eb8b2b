/*
 * Gives visual objects their shared behaviour: the tree of parents and children, opening and
 * closing, focus, mouse capture, hit tests, stacking and dragging. Children are reached through
 * the iterator from CreateChildIterator, which both walks and edits the child list; the head of
 * that list is the top of the stack. What a visual cannot answer itself, such as the skin, the
 * view type or a wheel turn, climbs through parent_. With a document object, the rectangle is kept
 * there under the view type found that way. Focus, capture and menu target are static pointers
 * shared by all visuals.
 */
#include "gui/framework/visual_ob.h"

#include <chrono>
#include <climits>
#include <vector>

#include "document/doc_ob.h"
#include "document/document_services.h"
#include "gui/framework/wnd_ob.h"
#include "platform/ui/keyboard.h"
#include "platform/win/message_sink.h"

CVisualOb* CVisualOb::focus_object_ = nullptr;
CVisualOb* CVisualOb::keyboard_target_ = nullptr;
CVisualOb* CVisualOb::capture_object_ = nullptr;
CVisualOb* CVisualOb::menu_target_ = nullptr;
std::uint32_t CVisualOb::last_press_time_ = 0;
CPoint CVisualOb::last_mouse_point_;

namespace {

constexpr UINT kKeyTab = 0x09;
constexpr UINT kKeyReturn = 0x0d;
constexpr std::uint32_t kDoubleClickMs = 200;
// Pixels of a child that stay inside its parent's client area.
constexpr int kConstrainMargin = 8;

std::uint32_t SteadyMilliseconds() {
  using namespace std::chrono;
  // Cut to 32 bits, the value wraps after about 49.7 days; an unsigned difference of two readings
  // stays right across the wrap.
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Never null, since SetClock puts the steady clock back when given null; Now can therefore call it
// unchecked.
CVisualOb::ClockFn g_clock = &SteadyMilliseconds;

// Rounds towards minus infinity, where C++ division rounds towards zero. For -5 and 8 the quotient
// is 0, the remainder is not zero and the signs differ, so the result is -1.
int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

void CVisualOb::SetClock(ClockFn clock) {
  g_clock = clock != nullptr ? clock : &SteadyMilliseconds;
}

std::uint32_t CVisualOb::Now() { return g_clock(); }

// --- iterators -------------------------------------------------------------

void it_visual_ob_list::Next() {
  if (pos_ != list_.end()) ++pos_;
}

// Leaves the position on the element after the removed one, so a loop that removes must not also
// call Next.
CVisualOb* it_visual_ob_list::RemoveCurrent() {
  if (pos_ == list_.end()) return nullptr;
  CVisualOb* removed = *pos_;
  pos_ = list_.erase(pos_);
  return removed;
}

bool it_visual_ob_list::Find(CVisualOb* child) {
  for (pos_ = list_.begin(); pos_ != list_.end(); ++pos_)
    if (*pos_ == child) return true;
  return false;
}

// At the end position this appends. Afterwards the new child is the current one.
void it_visual_ob_list::InsertBefore(CVisualOb* child) { pos_ = list_.insert(pos_, child); }

void it_visual_ob_list::InsertAfter(CVisualOb* child) {
  // std::next must not be applied to the end position, so that case appends instead.
  if (pos_ == list_.end()) {
    list_.push_back(child);
    return;
  }
  pos_ = list_.insert(std::next(pos_), child);
}

void it_visual_ob_list::Last() { pos_ = list_.empty() ? list_.end() : std::prev(list_.end()); }

void it_visual_ob_list::Prev() {
  if (pos_ == list_.end()) return;
  // Stepping back from the first element gives the end position, which is how a backward walk
  // finishes.
  pos_ = pos_ == list_.begin() ? list_.end() : std::prev(pos_);
}

CVisualOb* it_visual_ob_single::RemoveCurrent() {
  if (IsDone()) return nullptr;
  CVisualOb* removed = slot_;
  slot_ = nullptr;
  return removed;
}

bool it_visual_ob_single::Find(CVisualOb* child) {
  // An empty slot counts as not found even when the child searched for is null.
  ended_ = slot_ == nullptr || slot_ != child;
  return !ended_;
}

// --- CVisualOb -------------------------------------------------------------

CVisualOb::~CVisualOb() {
  // The static pointers own nothing; clearing them here keeps later keys, mouse moves or focus
  // changes from reaching a destroyed visual.
  if (focus_object_ == this) focus_object_ = nullptr;
  if (keyboard_target_ == this) keyboard_target_ = nullptr;
  if (capture_object_ == this) capture_object_ = nullptr;
  if (menu_target_ == this) menu_target_ = nullptr;
}

void CVisualOb::OnNotify(Notifier* from, int code, void* data) {
  if (code == notify::kRectChanged) {
    // The shown object's rectangle changed in this view: follow it.
    const int view = GetViewType();
    // The sender is compared with the Notifier base reached through Notifier2, because another
    // base of the same object may have a different address. The data argument carries a view type
    // as an integer, not a pointer.
    if (doc_ob_ != nullptr && from == static_cast<Notifier*>(static_cast<Notifier2*>(doc_ob_)) &&
        reinterpret_cast<intptr_t>(data) == view)
      SetRect(doc_ob_->GetRect(view));
    return;
  }
  if (code != notify::kGoingAway && code != notify::kDeleted) return;
  // The document object is going away: stop showing it. An owned visual
  // of it goes too (a visual left behind would keep drawing it); its
  // parent deletes it, so nothing may follow. Code 16 comes while the
  // object is still whole (its rectangle places the last repaint); code 8
  // from its notifier's destructor, when nothing else of it is left.
  const bool shown =
      doc_ob_ != nullptr && from == static_cast<Notifier*>(static_cast<Notifier2*>(doc_ob_));
  if (from != nullptr) from->RemoveListener(this);
  // For kGoingAway the pointer is cleared before DeleteChild, whose Close would otherwise call
  // into the object. For kDeleted it stays set, so the rectangle can still be read during the
  // removal.
  if (from == nullptr || (shown && code == notify::kGoingAway)) doc_ob_ = nullptr;
  if (shown && parent_ != nullptr && TestStyle(vstyle::kOwned)) {
    // This deletes the visual itself, so no member may be touched after the call.
    parent_->DeleteChild(this);
    return;
  }
  if (shown) doc_ob_ = nullptr;
}

SkinInfo* CVisualOb::GetSkin() { return parent_ != nullptr ? parent_->GetSkin() : nullptr; }

std::unique_ptr<it_visual_ob> CVisualOb::CreateChildIterator() {
  // A visual without children gets an empty walk rather than null, so loops over children need no
  // check.
  return std::make_unique<it_visual_ob_list_empty>();
}

void CVisualOb::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // The comparison with this keeps a keyboard target that falls back to this method from calling
  // itself without end.
  if (keyboard_target_ != nullptr && keyboard_target_ != this)
    keyboard_target_->OnKeyDown(key, repeat, flags);
}

void CVisualOb::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  if (keyboard_target_ != nullptr && keyboard_target_ != this)
    keyboard_target_->OnKeyUp(key, repeat, flags);
}

CPoint CVisualOb::ClientToScreen(CPoint p) {
  const CRect r = GetRect();
  const CPoint scroll = GetScrollOffset();
  // Adds this visual's place and takes off its scrolling, then lets the parent do the same. Point
  // (5, 5) in a visual at (10, 20) scrolled by (0, 15) becomes (15, 10) in the parent.
  p = {p.x + r.left - scroll.x, p.y + r.top - scroll.y};
  return parent_ != nullptr ? parent_->ClientToScreen(p) : p;
}

void CVisualOb::SetCapture() {
  // Ancestors go first, each storing itself in capture_object_, so the visual that asked is the
  // last one stored and keeps the capture.
  if (parent_ != nullptr) parent_->SetCapture();
  capture_object_ = this;
}

void CVisualOb::ReleaseCapture() {
  capture_object_ = nullptr;
  for (CVisualOb* v = this; v != nullptr; v = v->parent_) v->ReleaseWindowCapture();
}

void CVisualOb::OnKillFocus() { focus_object_ = nullptr; }

bool CVisualOb::DropAt(CPoint p) {
  // AcceptDrop can move children to another parent, so the walk uses a list gathered beforehand.
  std::vector<CVisualOb*> children;
  auto it = CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) children.push_back(it->CurrentItem());
  for (CVisualOb* child : children)
    if (child->IsSelected()) ConstrainChild(child);
  for (CVisualOb* child : children) {
    if (child->IsSelected()) continue;
    const CRect r = child->GetRect();
    if (!child->HitTest(CPoint(p.x - r.left, p.y - r.top))) continue;
    child->AcceptDrop(this);
    // The first unselected child under the point ends the search, whether or not its AcceptDrop
    // took anything.
    return true;
  }
  return false;
}

void CVisualOb::ConstrainChild(CVisualOb* child) {
  const CRect c = GetClientRect();
  const CRect r = child->GetRect();
  // In a client area from 0 to 200, a child whose left edge is at 195 gives 195 - 200 + 8 = 3 and
  // moves left by 3, leaving 8 pixels visible. A right edge at 5 likewise moves right by 3.
  const int dx = std::max(0, c.left - r.right + kConstrainMargin) -
                 std::max(0, r.left - c.right + kConstrainMargin);
  const int dy = std::max(0, c.top - r.bottom + kConstrainMargin) -
                 std::max(0, r.top - c.bottom + kConstrainMargin);
  if (dx != 0 || dy != 0) child->MoveBy({dx, dy});
}

int CVisualOb::GetViewType() { return parent_ != nullptr ? parent_->GetViewType() : 0; }

void CVisualOb::SnapToGrid(CPoint delta) {
  const int g = std::max(1, parent_ != nullptr ? parent_->GetGridSize() : 1);
  CRect r = GetRect();
  // Horizontally the centre snaps, vertically the top edge, and the size stays. With grid 8, a
  // visual from x 10 to 30 with top 5 and a delta of (7, 4) has its centre go from 20 to 24 and
  // its top to 8, so it shifts by (4, 3).
  const int cx = (r.left + r.right) / 2;
  const int new_cx = FloorDiv(cx + delta.x, g) * g;
  const int new_top = FloorDiv(r.top + delta.y, g) * g;
  if (new_cx == cx && new_top == r.top) return;
  r.OffsetRect(new_cx - cx, new_top - r.top);
  SetRect(r);
}

// Offers the focus to the child first. If it declines, the request climbs with want still true,
// each level being offered to the next, and the topmost visual takes the focus when nobody did.
// Once someone has it, the call still climbs, but with want false.
void CVisualOb::RequestFocus(CVisualOb* child, bool want) {
  if (want && child != nullptr && child->CanTakeFocus()) {
    child->SetFocus();
    want = false;
  }
  if (parent_ != nullptr)
    parent_->RequestFocus(this, want);
  else if (want)
    SetFocus();
}

void CVisualOb::OnChildMouseUp(CVisualOb* /*child*/) {
  if (parent_ != nullptr) parent_->OnChildMouseUp(this);
}

void CVisualOb::OnLButtonUp(UINT /*flags*/, int /*x*/, int /*y*/) {
  // The capture is released before the parents hear of the mouse-up, so they already find it free.
  if (capture_object_ == this) ReleaseCapture();
  if (parent_ != nullptr) parent_->OnChildMouseUp(this);
}

void CVisualOb::OnMouseWheel(UINT flags, int delta, int x, int y) {
  if (parent_ == nullptr) return;
  const CRect r = parent_ != nullptr ? GetRect() : CRect();
  const CPoint scroll = parent_->GetScrollOffset();
  // Undoes the mapping ObjectFromPoint makes on the way down. For a child at left 40 in a parent
  // scrolled by 30, x = 5 becomes 15, and 15 + 30 - 40 gives 5 again.
  parent_->OnMouseWheel(flags, delta, x + r.left - scroll.x, y + r.top - scroll.y);
}

void CVisualOb::BringToFront() {
  // Reorders this visual among its siblings first, then lets the whole subtree react through
  // OnBringToFront.
  if (parent_ != nullptr) parent_->MoveChildToFront(this);
  OnBringToFront();
}

void CVisualOb::SendToBack() {
  if (parent_ != nullptr) parent_->MoveChildToBack(this);
  OnSendToBack();
}

void CVisualOb::OnBringToFront() {
  auto it = CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->OnBringToFront();
}

void CVisualOb::OnSendToBack() {
  auto it = CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->OnSendToBack();
}

void CVisualOb::SetFocus() {
  if (focus_object_ == this) return;
  // OnKillFocus sets focus_object_ to null, so the new value has to be stored after it.
  if (focus_object_ != nullptr) focus_object_->OnKillFocus();
  focus_object_ = this;
}

void CVisualOb::Select(bool on) {
  // Calls the document object only on a real change, so repeated selection causes no further work.
  if (doc_ob_ != nullptr && doc_ob_->IsSelected() != on) doc_ob_->SetSelected(on, false);
}

bool CVisualOb::IsSelected() { return doc_ob_ != nullptr && doc_ob_->IsSelected(); }

CString CVisualOb::GetToolTipText() {
  if (TestStyle(vstyle::kToolTipFromParent) && parent_ != nullptr) return parent_->GetToolTipText();
  return CString();
}

void CVisualOb::OnMenuCommand(int command, int x, int y) {
  // Commands the views themselves answer.
  constexpr int kViewCommandFirst = 32908;
  constexpr int kViewCommandLast = 33908;
  // Both bounds belong to the range: 33908 still climbs to the parent, while 33909 goes to the
  // document object.
  if (doc_ob_ == nullptr || (command >= kViewCommandFirst && command <= kViewCommandLast)) {
    if (parent_ != nullptr) {
      const CPoint p = MapPointTo(parent_, {x, y});
      parent_->OnMenuCommand(command, p.x, p.y);
    }
    return;
  }
  doc_ob_->OnCommand(command);
}

void CVisualOb::BuildContextMenu(CMenu* menu, int x, int y) {
  if (TestStyle(vstyle::kMenuFromParent)) {
    if (parent_ != nullptr) {
      const CPoint p = MapPointTo(parent_, {x, y});
      parent_->BuildContextMenu(menu, p.x, p.y);
    }
    return;
  }
  if (doc_ob_ == nullptr) return;
  // Set only where a document object fills the menu, so for a visual with kMenuFromParent the
  // target is the ancestor that supplied it.
  menu_target_ = this;
  doc_ob_->BuildContextMenu(menu, x, y, GetViewType());
}

void CVisualOb::OnParentMoved(CPoint delta) {
  auto it = CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->OnParentMoved(delta);
}

void CVisualOb::Close() {
  // Makes a repeated Close harmless, which matters because parents close children that may already
  // be closed.
  if (!IsOpen()) return;
  // Owned children are deleted before the rest are closed, so CloseChildren meets only those that
  // survive this visual's closing.
  DeleteOwnedChildren();
  CloseChildren();
  SetStyle(vstyle::kOpen, false);
  if (doc_ob_ != nullptr) doc_ob_->RemoveListener(this);
}

void CVisualOb::Open() {
  // The flag goes up first, so children already see an open parent while they open.
  SetStyle(vstyle::kOpen, true);
  OpenChildren();
}

void CVisualOb::SetRect(const CRect& rect) {
  // With a document object own_rect_ is not used. The view type comes from the parent by default,
  // so a rectangle set before AddChild may land under a different view type.
  if (doc_ob_ != nullptr)
    doc_ob_->SetRect(GetViewType(), rect);
  else
    own_rect_ = rect;
}

CRect CVisualOb::GetRect() {
  return doc_ob_ != nullptr ? doc_ob_->GetRect(GetViewType()) : own_rect_;
}

void CVisualOb::AddChild(CVisualOb* child, bool on_top) {
  auto it = CreateChildIterator();
  on_top ? it->AddHead(child) : it->AddTail(child);
  child->parent_ = this;
}

// Only detaches: the child is neither closed nor deleted and the caller becomes responsible for
// it. A child that is not in the list is left untouched.
void CVisualOb::RemoveChild(CVisualOb* child) {
  auto it = CreateChildIterator();
  if (!it->Find(child)) return;
  child->parent_ = nullptr;
  it->RemoveCurrent();
}

void CVisualOb::OnChildResized(CVisualOb* child) {
  if (!TestStyle(vstyle::kAutoSize)) return;
  const CRect r = GetRect();
  // The top left corner stays and only the size follows the content. A change is passed on
  // upwards, and the chain stops at the first ancestor without kAutoSize or whose size already
  // fits.
  const CRect wanted(r.TopLeft(), GetDesiredSize());
  if (wanted != r) {
    SetRect(wanted);
    if (parent_ != nullptr) parent_->OnChildResized(this);
  }
  (void)child;
}

bool CVisualOb::SetStyle(std::uint32_t bits, bool on) {
  const std::uint32_t old = style_;
  style_ = on ? (style_ | bits) : (style_ & ~bits);
  // True means nothing changed, not that the style is now on.
  return old == style_;
}

void CVisualOb::AddOwnedChild(CVisualOb* child, bool on_top) {
  child->SetStyle(vstyle::kOwned, true);
  AddChild(child, on_top);
}

CVisualOb* CVisualOb::AddChildAtBottom(CVisualOb* child) {
  AddChild(child, false);
  return child;
}

void CVisualOb::DeleteChild(CVisualOb* child) {
  // Close runs while the child still has its parent, which it may need for the view type. The
  // child must come from new, since it is deleted here.
  child->Close();
  RemoveChild(child);
  delete child;
}

void CVisualOb::OpenChildren() {
  auto it = CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (!it->CurrentItem()->IsOpen()) it->CurrentItem()->Open();
}

void CVisualOb::CloseChildren() {
  auto it = CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) it->CurrentItem()->Close();
}

void CVisualOb::DeleteOwnedChildren() {
  auto it = CreateChildIterator();
  it->First();
  while (!it->IsDone()) {
    CVisualOb* child = it->CurrentItem();
    if (!child->TestStyle(vstyle::kOwned)) {
      it->Next();
      continue;
    }
    // Removal already steps to the next child, so this branch does not call Next. The child leaves
    // the list before it is destroyed, yet keeps parent_ until Close is done.
    it->RemoveCurrent();
    child->Close();
    child->parent_ = nullptr;
    delete child;
  }
}

void CVisualOb::MoveChildToFront(CVisualOb* child) {
  auto it = CreateChildIterator();
  if (!it->Find(child)) return;
  it->RemoveCurrent();
  const int layer = child->GetLayer();
  for (it->First(); !it->IsDone(); it->Next()) {
    // The list runs from the highest layer to the lowest. A child of layer 1 among layers 2, 1, 1,
    // 0 goes right after the 2: in front of its own layer, but never above a higher one.
    if (it->CurrentItem()->GetLayer() <= layer) {
      it->InsertBefore(child);
      return;
    }
  }
  it->AddTail(child);
}

void CVisualOb::MoveChildToBack(CVisualOb* child) {
  auto it = CreateChildIterator();
  if (!it->Find(child)) return;
  it->RemoveCurrent();
  const int layer = child->GetLayer();
  for (it->Last(); !it->IsDone(); it->Prev()) {
    // The mirror image, searched from the bottom: among layers 2, 1, 1, 0 a child of layer 1 goes
    // behind the second 1 and stays above the 0. If all others are lower, it becomes the head.
    if (it->CurrentItem()->GetLayer() >= layer) {
      it->InsertAfter(child);
      return;
    }
  }
  it->AddHead(child);
}

void CVisualOb::MoveBy(CPoint delta) {
  CRect r = GetRect();
  r.OffsetRect(delta.x, delta.y);
  SetRect(r);
}

CRect CVisualOb::GetChildrenExtent() {
  // Starts inside out, so the first child's rectangle replaces all four sides. Without children
  // these extremes must not escape, hence the empty rectangle at the end.
  CRect extent(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  bool any = false;
  auto it = CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) {
    const CRect r = it->CurrentItem()->GetRect();
    extent = CRect(std::min(extent.left, r.left), std::min(extent.top, r.top),
                   std::max(extent.right, r.right), std::max(extent.bottom, r.bottom));
    any = true;
  }
  return any ? extent : CRect(0, 0, 0, 0);
}

CVisualOb* CVisualOb::ObjectFromPoint(int x, int y, bool* hit) {
  const CPoint scroll = GetScrollOffset();
  // Child rectangles are in scrolled content coordinates, whereas HitTest below gets the
  // unscrolled point.
  const CPoint own(x + scroll.x, y + scroll.y);
  bool child_hit = false;
  auto it = CreateChildIterator();
  // When children are shut out for this point, the visual itself can still be hit.
  if (!ChildrenTakePoint({x, y})) it = std::make_unique<it_visual_ob_list_empty>();
  for (it->First(); !it->IsDone(); it->Next()) {
    CVisualOb* child = it->CurrentItem();
    const CRect r = child->GetRect();
    if (!r.PtInRect(own)) continue;
    bool local = false;
    if (CVisualOb* found = child->ObjectFromPoint(own.x - r.left, own.y - r.top, &local))
      return found;
    // A child can be hit and still return null when it is no hit target. The flag remembers this,
    // so the hit falls to this visual.
    child_hit = child_hit || local;
  }
  if (!HitTest({x, y})) return nullptr;
  bool own_flag = false;
  bool* flag = hit != nullptr ? hit : &own_flag;
  // A visual with kPassThrough counts as hit only through a child, or when the caller's flag was
  // already true. Given a child that is no hit target inside such a visual, the child sets its
  // flag and returns null, and the parent then answers for it.
  if (child_hit || !TestStyle(vstyle::kPassThrough))
    *flag = true;
  else if (!*flag)
    return nullptr;
  return IsHitTarget() ? this : nullptr;
}

CPoint CVisualOb::MapPointTo(CVisualOb* target, CPoint p) {
  const CPoint mine = ClientToScreen({0, 0});
  const CPoint theirs = target->ClientToScreen({0, 0});
  return {p.x + mine.x - theirs.x, p.y + mine.y - theirs.y};
}

CWndOb* CVisualOb::FindHostWndOb() {
  // Starts at the parent, so a window object is never reported as its own host.
  for (CVisualOb* v = parent_; v != nullptr; v = v->parent_)
    if (auto* w = dynamic_cast<CWndOb*>(v)) return w;
  return nullptr;
}

void CVisualOb::RequestFocusFromParent() {
  if (parent_ != nullptr) parent_->RequestFocus(this, true);
}

void CVisualOb::FocusNext(bool forward) {
  CVisualOb* current = this;
  CVisualOb* wrap = nullptr;
  while (current->parent_ != nullptr) {
    CVisualOb* candidate = nullptr;
    // Reset at each level, so after the loop it belongs to the last level searched.
    wrap = nullptr;
    const int mine = current->tab_index_;
    auto it = current->parent_->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
      CVisualOb* c = it->CurrentItem();
      const int t = c->tab_index_;
      if (t < 0) continue;
      if (forward) {
        // Picks the closest higher tab index, with negative ones left out. Among 1, 3 and 5, going
        // forward from 3 gives 5; from 5 there is no candidate and wrap holds 1.
        if (t > mine && (candidate == nullptr || t < candidate->tab_index_)) candidate = c;
        if (wrap == nullptr || t < wrap->tab_index_) wrap = c;
      } else {
        if (t < mine && (candidate == nullptr || t > candidate->tab_index_)) candidate = c;
        if (wrap == nullptr || t > wrap->tab_index_) wrap = c;
      }
    }
    if (candidate != nullptr) {
      candidate->SetFocus();
      return;
    }
    // With no candidate here the search goes on among the parent's siblings, unless the parent has
    // no place in the tab order; then the focus wraps within this level.
    if (current->parent_->tab_index_ < 0) break;
    current = current->parent_;
  }
  CWndOb* host = FindHostWndOb();
  if (wrap != nullptr) {
    // SetFocus does nothing for the visual that already has the focus, so the host takes it
    // briefly and the visual then receives it anew.
    if (wrap == focus_object_ && host != nullptr) host->SetFocus();
    wrap->SetFocus();
  } else if (host != nullptr) {
    host->SetFocus();
  }
}

bool CVisualOb::HandleFocusKey(UINT key) {
  if (key != kKeyTab && key != kKeyReturn) return false;
  // Shift reverses the direction for Tab only; Return always goes forward.
  FocusNext(key != kKeyTab || !ui::IsShiftDown());
  return true;
}

void CVisualOb::HandleLButtonDown(UINT flags, int x, int y) {
  const std::uint32_t now = g_clock();
  if (now < last_press_time_ + kDoubleClickMs) {
    OnLButtonDblClk(flags, x, y);
    return;
  }
  // A double click does not renew this time. After presses at 1000 and 1150, one at 1250 is a
  // single press again, since 1250 is not below 1000 + 200.
  last_press_time_ = now;
  RequestFocusFromParent();
  if (GetViewType() == kStructureView && TestStyle(vstyle::kSelectionDrawn))
    ShowUserMessage(
        "Moduvane is in 'Locked' Mode.  To make changes, first un-select menu 'Edit->Lock "
        "Layout'.");
}

void CVisualOb::DragMove(UINT /*flags*/, int x, int y) {
  // Moves count only while this visual holds the capture, so a stray mouse move drags nothing.
  if (capture_object_ != this) return;
  const CPoint delta(x - last_mouse_point_.x, y - last_mouse_point_.y);
  if (delta.x == 0 && delta.y == 0) return;
  DocumentServices* doc = doc_ob_ != nullptr ? doc_ob_->GetDocument() : nullptr;
  // The edit is announced before any rectangle changes and the document is marked modified
  // afterwards.
  if (doc != nullptr) doc->NoteEdit(CString("Move"));
  if (parent_ != nullptr) {
    auto it = parent_->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
      CVisualOb* c = it->CurrentItem();
      // The whole selection under this parent moves together, but each visual snaps from its own
      // position, so distances between them can change by up to a grid step.
      if (c->IsSelected() && c->TestStyle(vstyle::kMovable)) c->SnapToGrid(delta);
    }
  }
  last_mouse_point_ = {x, y};
  if (doc != nullptr) doc->SetModifiedFlag(true);
}
