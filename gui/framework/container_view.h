// Container views and control groups. A container's panel (or structure)
// is shown by a view that observes the container and keeps one visual per
// child document object, adding, re-creating and dropping them as the
// container reports changes:
//   CMyView_base            the reusable core (also under tab box views);
//   CMyView                 a container's top view (window colour or the
//                           skin's "background" image under the children,
//                           tiled or once; "About..." in its menu);
//   control_group           a group of visuals sized to its children;
//   module_panel_group      the group in a module's panel frame (stretches
//                           its fill children to its size);
//   control_group_auto_size the children of a "Controls on Parent"
//                           container on the enclosing panel, sized to the
//                           union of their rectangles;
//   control_frame2          holds the one visual that a document object
//                           supplies on demand (PopulateVisual).
//
// GUI thread only.
#pragma once

#include <list>

#include "gui/framework/paint_object.h"
#include "platform/mfc/cstring.h"

class CAnimBitmap;
class CContainer;

class CMyView_base : public CPaintObject {
 public:
  explicit CMyView_base(CContainer* container);
  ~CMyView_base() override;

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  void RequestFocus(CVisualOb* child, bool want) override;
  void OnChildMouseUp(CVisualOb*) override {}
  void OnNotify(Notifier* from, int code, void* data) override;
  CContainer* GetContainer() const { return container_; }

 protected:
  // The first child visual that shows `object`, or null.
  CVisualOb* FindChildShowing(void* object);
  void AddVisualOf(void* object);

  CContainer* container_;
  std::list<CVisualOb*> children_;
};

class CMyView : public CMyView_base {
 public:
  explicit CMyView(CContainer* container);
  ~CMyView() override;

  void OnNotify(Notifier* from, int code, void* data) override;
  SkinInfo* GetSkin() override;
  bool IsHitTarget() override { return true; }
  CSize GetDesiredSize() override { return {6000, 6000}; }
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT, int, int) override { RequestFocusFromParent(); }
  // The view does not react to moves and releases of its own.
  void DoMouseMove(UINT, int, int) override {}
  void DoLButtonUp(UINT, int, int) override {}
  void Open() override;
  // Undo and Redo (when the document keeps undo steps; greyed when there
  // is no step), and "About..." (when the document has an about text).
  void BuildContextMenu(CMenu* menu, int x, int y) override;
  void OnMenuCommand(int id, int x, int y) override;
  // Shows the document's about text in the about box over the editor's
  // window (never a modal box: no host thread waits for a click); nothing
  // when the text is empty.
  virtual void ShowAbout();

  static constexpr int kAboutCommand = 34923;
  static constexpr int kUndoCommand = 57643;
  static constexpr int kRedoCommand = 57644;
  // The skin image drawn under the children of a panel view.
  static constexpr const char* kBackgroundImage = "background";
  CAnimBitmap* GetBackground() const { return background_; }

 private:
  // Panel views only: takes the skin's background image (or none),
  // releasing the one held.
  void LoadBackground();
  void DrawBackground(CDC* dc);
  CString AboutText();

  CAnimBitmap* background_ = nullptr;  // one counted reference
};

class control_group : public CMyView_base {
 public:
  explicit control_group(CContainer* container);

  void SetFocus() override;
  // The largest right and bottom edge over the children, each counted
  // with its top-left plus its own desired size.
  CSize GetDesiredSize() override;
};

// The group in a module's panel frame: children with the fill-column or
// fill-row style stretch to its right or bottom edge whenever it is sized,
// so a title spans the frame and a drawing area or edit box takes the
// module's stored panel rectangle.
class module_panel_group : public control_group {
 public:
  module_panel_group() : control_group(nullptr) {}
  void SetRect(const CRect& rect) override;
  // A child that grew (a panel built when it opens) resizes the frame.
  void OnChildResized(CVisualOb* /*child*/) override {
    if (GetParent() != nullptr) GetParent()->OnChildResized(this);
  }
};

class control_group_auto_size : public control_group {
 public:
  explicit control_group_auto_size(CContainer* container);
  ~control_group_auto_size() override;

  CPoint GetScrollOffset() override { return origin_; }
  int GetViewType() override { return 128; }
  // The size of the union of the children's rectangles; its top-left
  // becomes the origin.
  CSize GetDesiredSize() override;
  void Paint(CDC* dc) override;
  void InvalidateRect(int left, int top, int right, int bottom) override;
  void AddChild(CVisualOb* child, bool on_top) override;
  void RemoveChild(CVisualOb* child) override;
  void Open() override;
  void Close() override;
  void OnNotify(Notifier* from, int code, void* data) override;
  CPoint GetOrigin() const { return origin_; }

 private:
  void Relayout();
  // Observing the document objects the children show (while open, and
  // from AddChild to RemoveChild).
  void ObserveChildren(bool on);

  CPoint origin_{0, 0};
};

class control_frame2 : public CPaintObject {
 public:
  explicit control_frame2(CDocOb* object);
  ~control_frame2() override;

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_single>(child_);
  }
  void Open() override;
  CSize GetDesiredSize() override;
  void SetRect(const CRect& rect) override;
  void OnChildResized(CVisualOb* child) override;
  void OnNotify(Notifier* from, int code, void* data) override;
  void AcceptDrop(CVisualOb* source) override {
    if (child_ != nullptr) child_->AcceptDrop(source);
  }
  CVisualOb* GetChild() const { return child_; }

 private:
  void EnsureChild();

  CVisualOb* child_ = nullptr;
};
