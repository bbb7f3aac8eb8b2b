// CPanelBoxWnd: the visual of a panel group (CPanelBox2) on a container's
// panel: a frame drawn from the skin image "lines" with the group's title
// in the skin font "panel_group". It lies in the panel-group layer, behind
// ordinary panel objects, and only its frame band takes clicks, so clicks
// inside the frame reach the controls under it.
//
// The image "lines" holds, at (0, 0), a corner block of the side-car's
// frame size whose four corners are half of it (one row and one column
// between them are never drawn); below it the horizontal edge strip (its
// first `segment count` pixels the right line end, its last ones the left
// line end, the part between them the repeating piece); right of the corner
// block the vertical edge strip (its rows from `segment count` to the frame
// height less `segment count` the repeating piece). The edge thickness is
// the image width less the frame width.
//
// GUI thread only.
#pragma once

#include "document/panel_layout.h"
#include "gui/framework/paint_object.h"
#include "gui/framework/skins/skin_bitmap.h"

class CPanelBoxWnd : public CPaintObject {
 public:
  explicit CPanelBoxWnd(CPanelBox2* box);
  ~CPanelBoxWnd() override;

  // A title change (code 10) repaints; other codes as a painted object.
  void OnNotify(Notifier* from, int code, void* data) override;
  // Takes the skin image "lines"; without it the visual stays closed.
  void Open() override;
  int GetLayer() override { return kPanelGroupLayer; }
  // Only the frame band hits.
  bool HitTest(CPoint p) override;
  void OnDraw(CDC* dc) override;

 private:
  struct Geometry {
    int thickness;         // edge thickness
    int frame_w, frame_h;  // corner block
    int corner_w, corner_h;
    int end;       // line end length
    int top_drop;  // how far the top edge sits below the others
  };
  Geometry Measure();

  CPanelBox2* box_;
  CAnimBitmap* lines_ = nullptr;  // one counted reference while held
};
