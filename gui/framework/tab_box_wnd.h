// CTabBoxWnd: the visual of a tab box ("Paged Group") inside its panel
// frame. It draws nothing of its own and shows the visuals of the objects
// on the tab box's current page, made afresh on every page change (code 52
// from the tab box) and owned by it. When it opens it takes the visuals of
// its page objects away from the panel that holds its frame.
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
  CSize GetDesiredSize() override;
  // Shows the objects of page `page` (-1: of every page); only while open.
  void ShowPage(int page);
  CTabBox* GetTabBox() const { return tab_box_; }

 private:
  void TakeOverPageVisuals();
  void DeleteOwnedChildren();

  CTabBox* tab_box_;
};
