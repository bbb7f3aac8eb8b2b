// CTabBoxWnd: the visual of a tab box ("Paged Group") inside its panel
// frame. It draws nothing of its own and shows the visuals of the objects
// on the tab box's current page, made afresh on every page change (code 52
// from the tab box) and owned by it. When it opens it takes the visuals of
// its page objects away from the panel that holds its frame. It draws no
// tabs: pages switch by the "Page" feature only. Panel items dropped
// wholly inside it join the current page; items of a page dragged out of
// it go back to the panel.
//
// GUI thread only.
#pragma once

#include "gui/framework/container_view.h"

class CTabBox;

class CTabBoxWnd : public CMyView_base {
 public:
  explicit CTabBoxWnd(CTabBox* tab_box);
  ~CTabBoxWnd() override;

  void Open() override;
  void Close() override;
  void OnNotify(Notifier* from, int code, void* data) override;
  // Takes the selected children of `source` (the panel) that lie wholly
  // inside this view onto the current page; a frame holding another tab
  // box stops the walk with a message.
  void AcceptDrop(CVisualOb* source) override;
  // A drag of page items ended at `p`: outside the view the selected ones
  // go back to the panel (true when `p` is inside and nothing moved).
  bool DropAt(CPoint p) override;
  CSize GetDesiredSize() override;
  // Shows the objects of page `page` (-1: of every page); only while open.
  void ShowPage(int page);
  CTabBox* GetTabBox() const { return tab_box_; }

 private:
  void TakeOverPageVisuals();
  // The panel two levels up (frame, then panel), or null.
  CVisualOb* Panel();
  void DeleteOwnedChildren();

  CTabBox* tab_box_;
};
