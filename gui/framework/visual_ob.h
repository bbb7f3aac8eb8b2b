// CVisualOb: the base of everything the editor draws. Visual objects form a
// tree; the order of a parent's children is the z-order (head = top). A
// visual usually shows one document object and keeps its rectangle there,
// per view type (128 panel, 256 structure). This file holds the child
// iterators, coordinates, hit testing, focus, capture and the default mouse
// and key behaviour, and the process-wide interaction state.
//
// GUI thread only; the interaction state is process-wide and unguarded.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "params/notifier.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/types.h"

class CDocOb;
class SkinInfo;
class CWndOb;
namespace ui {
class Menu;
}
using CMenu = ui::Menu;
namespace gfx {
class CDC;
}
using gfx::CDC;

// Style bits.
namespace vstyle {
constexpr std::uint32_t kFilledBox = 0x2;
constexpr std::uint32_t kCentredInCell = 0x4;
constexpr std::uint32_t kOpen = 0x8;
constexpr std::uint32_t kFillColumn = 0x10;
constexpr std::uint32_t kKeepSize = 0x20;
constexpr std::uint32_t kReadOnly = 0x40;
constexpr std::uint32_t kOwned = 0x100;
constexpr std::uint32_t kMovable = 0x200;
constexpr std::uint32_t kSelectionDrawn = 0x400;
constexpr std::uint32_t kFillRow = 0x800;
constexpr std::uint32_t kPassThrough = 0x1000;
constexpr std::uint32_t kMenuFromParent = 0x2000;
constexpr std::uint32_t kHasToolTip = 0x4000;
constexpr std::uint32_t kTakesFocus = 0x10000;
constexpr std::uint32_t kRepaintOnResize = 0x40000;
constexpr std::uint32_t kToolTipFromParent = 0x80000;
constexpr std::uint32_t kNoScrollingWindow = 0x100000;
constexpr std::uint32_t kAutoSize = 0x200000;
}  // namespace vstyle

constexpr int kDefaultLayer = 100;
constexpr int kPanelGroupLayer = 1;
constexpr int kWireLayer = 0;

class CVisualOb;

// Child iterator: First/Next walk from the head (top), Last/Prev from the
// tail (bottom).
class it_visual_ob {
 public:
  virtual ~it_visual_ob() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool IsDone() = 0;
  virtual CVisualOb* CurrentItem() = 0;
  // Removes the current entry, moves to the next one, answers the removed.
  virtual CVisualOb* RemoveCurrent() = 0;
  virtual bool Find(CVisualOb* child) = 0;
  virtual void AddHead(CVisualOb* child) = 0;
  virtual void AddTail(CVisualOb* child) = 0;
  virtual void InsertBefore(CVisualOb* child) = 0;
  virtual void InsertAfter(CVisualOb* child) = 0;
  virtual void Last() = 0;
  virtual void Prev() = 0;
};

// Over a list owned by the parent (containers and groups).
class it_visual_ob_list : public it_visual_ob {
 public:
  explicit it_visual_ob_list(std::list<CVisualOb*>& list) : list_(list), pos_(list.end()) {}
  void First() override { pos_ = list_.begin(); }
  void Next() override;
  bool IsDone() override { return pos_ == list_.end(); }
  CVisualOb* CurrentItem() override { return IsDone() ? nullptr : *pos_; }
  CVisualOb* RemoveCurrent() override;
  bool Find(CVisualOb* child) override;
  void AddHead(CVisualOb* child) override { list_.push_front(child); }
  void AddTail(CVisualOb* child) override { list_.push_back(child); }
  void InsertBefore(CVisualOb* child) override;
  void InsertAfter(CVisualOb* child) override;
  void Last() override;
  void Prev() override;

 private:
  std::list<CVisualOb*>& list_;
  std::list<CVisualOb*>::iterator pos_;
};

// Over one child slot (borders, frames, scrolling windows, the editor view).
class it_visual_ob_single : public it_visual_ob {
 public:
  explicit it_visual_ob_single(CVisualOb*& slot) : slot_(slot) {}
  void First() override { ended_ = false; }
  void Next() override { ended_ = true; }
  bool IsDone() override { return ended_ || slot_ == nullptr; }
  CVisualOb* CurrentItem() override { return IsDone() ? nullptr : slot_; }
  CVisualOb* RemoveCurrent() override;
  bool Find(CVisualOb* child) override;
  void AddHead(CVisualOb* child) override { slot_ = child; }
  void AddTail(CVisualOb* child) override { slot_ = child; }
  void InsertBefore(CVisualOb*) override {}
  void InsertAfter(CVisualOb*) override {}
  void Last() override { ended_ = false; }
  void Prev() override { ended_ = true; }

 private:
  CVisualOb*& slot_;
  bool ended_ = true;
};

// For leaves.
class it_visual_ob_list_empty : public it_visual_ob {
 public:
  void First() override {}
  void Next() override {}
  bool IsDone() override { return true; }
  CVisualOb* CurrentItem() override { return nullptr; }
  CVisualOb* RemoveCurrent() override { return nullptr; }
  bool Find(CVisualOb*) override { return false; }
  void AddHead(CVisualOb*) override {}
  void AddTail(CVisualOb*) override {}
  void InsertBefore(CVisualOb*) override {}
  void InsertAfter(CVisualOb*) override {}
  void Last() override {}
  void Prev() override {}
};

class CVisualOb : public Notifiable {
 public:
  explicit CVisualOb(CDocOb* doc_ob = nullptr) : doc_ob_(doc_ob) {}
  ~CVisualOb() override;
  CVisualOb(const CVisualOb&) = delete;
  CVisualOb& operator=(const CVisualOb&) = delete;

  void OnNotify(Notifier* from, int code, void* data) override;
  virtual CPoint GetScrollOffset() { return {0, 0}; }
  virtual int GetGridSize() { return 1; }
  virtual SkinInfo* GetSkin();
  virtual std::unique_ptr<it_visual_ob> CreateChildIterator();
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
  virtual void OnChar(UINT, UINT, UINT) {}
  virtual CPoint ClientToScreen(CPoint p);
  virtual void SetCapture();
  virtual bool CanTakeFocus() { return TestStyle(vstyle::kTakesFocus); }
  virtual bool IsHitTarget() { return false; }
  virtual void OnKillFocus();
  virtual void ConstrainChild(CVisualOb* child);
  // A drag of this object's selected children ended over `source`'s child
  // (this object); tab box views take the items.
  virtual void AcceptDrop(CVisualOb* /*source*/) {}
  // After a drag of selected children ends at `p` (own space): keeps them
  // inside, then offers the drop to the first unselected child under `p`.
  virtual bool DropAt(CPoint p);
  virtual int GetViewType();
  virtual void SnapToGrid(CPoint delta);
  virtual void RequestFocus(CVisualOb* child, bool want);
  virtual void OnChildMouseUp(CVisualOb* child);
  virtual void OnLButtonDown(UINT flags, int x, int y) { HandleLButtonDown(flags, x, y); }
  virtual void OnLButtonUp(UINT flags, int x, int y);
  virtual void OnMouseMove(UINT flags, int x, int y) { DragMove(flags, x, y); }
  virtual void OnLButtonDblClk(UINT, int, int) {}
  // Mouse wheel: `delta` in wheel units (120 a notch, positive away from
  // the user); unhandled wheels go to the parent.
  virtual void OnMouseWheel(UINT flags, int delta, int x, int y);
  virtual void Invalidate(bool erase) = 0;
  virtual void Paint(CDC* dc) = 0;
  virtual void BringToFront();
  virtual void SendToBack();
  virtual void OnBringToFront();
  virtual void OnSendToBack();
  virtual void SetFocus();
  CDocOb* GetDocOb() const { return doc_ob_; }
  virtual void SetDocOb(CDocOb* doc_ob) { doc_ob_ = doc_ob; }
  virtual void Select(bool on);
  virtual bool IsSelected();
  // With the menu-from-parent style the parent builds the menu; else, with
  // a document object, this object becomes the menu target and the
  // document object adds its items for this view type.
  virtual void BuildContextMenu(CMenu* menu, int x, int y);
  // A chosen context-menu command: the document object's OnCommand; the
  // parent's, with the point in its space, for an object without one and
  // for the view's own command range.
  virtual void OnMenuCommand(int command, int x, int y);
  // The text of the object's tooltip (shown when it has the tooltip
  // style): with the tooltip-from-parent style the parent's, else empty.
  virtual CString GetToolTipText();
  virtual void OnParentMoved(CPoint delta);
  virtual void Close();
  virtual void Open();
  virtual void SetRect(const CRect& rect);
  virtual CRect GetRect();
  virtual CRect GetClientRect() = 0;
  virtual int GetLayer() { return kDefaultLayer; }
  virtual bool HitTest(CPoint p) { return GetClientRect().PtInRect(p); }
  // Whether the children are asked for a point (visible space) in
  // ObjectFromPoint; a window with bars keeps its bars to itself.
  virtual bool ChildrenTakePoint(CPoint) { return true; }
  virtual void InvalidateRect(int, int, int, int) {}
  virtual CSize GetDesiredSize() { return {10, 10}; }
  virtual void AddChild(CVisualOb* child, bool on_top);
  virtual void RemoveChild(CVisualOb* child);
  virtual void OnChildResized(CVisualOb* child);

  CVisualOb* GetParent() const { return parent_; }
  int GetTabIndex() const { return tab_index_; }
  void SetTabIndex(int index) { tab_index_ = index; }
  std::uint32_t GetStyle() const { return style_; }
  // Answers true when the style word did not change.
  bool SetStyle(std::uint32_t bits, bool on);
  bool TestStyle(std::uint32_t bits) const { return (style_ & bits) != 0; }
  bool IsOpen() const { return TestStyle(vstyle::kOpen); }
  void AddOwnedChild(CVisualOb* child, bool on_top);
  CVisualOb* AddChildAtBottom(CVisualOb* child);
  void DeleteChild(CVisualOb* child);
  void OpenChildren();
  void CloseChildren();
  void DeleteOwnedChildren();
  void MoveChildToFront(CVisualOb* child);
  void MoveChildToBack(CVisualOb* child);
  void MoveBy(CPoint delta);
  CRect GetChildrenExtent();
  CVisualOb* ObjectFromPoint(int x, int y, bool* hit);
  CPoint MapPointTo(CVisualOb* target, CPoint p);
  static CVisualOb* GetCapture() { return capture_object_; }
  static CVisualOb* GetFocusObject() { return focus_object_; }
  static CVisualOb* GetKeyboardTarget() { return keyboard_target_; }
  static void SetKeyboardTarget(CVisualOb* target) { keyboard_target_ = target; }
  static CVisualOb* GetMenuTarget() { return menu_target_; }
  static void SetMenuTarget(CVisualOb* target) { menu_target_ = target; }
  static CPoint& LastMousePoint() { return last_mouse_point_; }
  void ReleaseCapture();
  CWndOb* FindHostWndOb();
  void RequestFocusFromParent();
  void FocusNext(bool forward);
  // Tab and Enter move the focus; true when the key was used.
  bool HandleFocusKey(UINT key);
  void HandleLButtonDown(UINT flags, int x, int y);
  void DragMove(UINT flags, int x, int y);

  // The millisecond clock that tells double clicks; tests replace it.
  using ClockFn = std::uint32_t (*)();
  static void SetClock(ClockFn clock);
  // That clock's reading, in milliseconds.
  static std::uint32_t Now();

 protected:
  void SetParent(CVisualOb* parent) { parent_ = parent; }
  static void SetCaptureObject(CVisualOb* object) { capture_object_ = object; }
  // Releases the window-system capture (window objects override).
  virtual void ReleaseWindowCapture() {}

 private:
  CRect own_rect_;
  CDocOb* doc_ob_ = nullptr;
  std::uint32_t style_ = 0;
  CVisualOb* parent_ = nullptr;
  int tab_index_ = -1;

  static CVisualOb* focus_object_;
  static CVisualOb* keyboard_target_;
  static CVisualOb* capture_object_;
  static CVisualOb* menu_target_;
  static std::uint32_t last_press_time_;
  static CPoint last_mouse_point_;
};
