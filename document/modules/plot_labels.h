// Axis labels of a self-drawn plot (the envelope and curve editors, the
// spectrum analyser). Each label is kept inside the plot and dropped when it
// would touch a label already placed or a kept-out box (a button). Placed
// labels are drawn together, after the grid, each on a patch of the plot's
// background a gutter wider than its text, so that no grid line crosses
// text. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/device_context.h"

class PlotLabels {
 public:
  static constexpr int kGutter = 2;  // background kept around a label's text

  // Labels are drawn on `dc` with its current font and text colour.
  PlotLabels(gfx::CDC& dc, const CRect& plot, COLORREF background);

  // No label may touch `box`.
  void KeepOut(const CRect& box);

  CSize Extent(const std::string& text) { return dc_.GetTextExtent(text); }

  // Places `text` with its top left corner at (`left`, `top`), moved inside
  // the plot; answers false (and keeps nothing) when the moved label would
  // touch another label or a kept-out box.
  bool Place(const std::string& text, int left, int top);

  // Draws the placed labels.
  void Draw();

  // The boxes of the labels placed so far, gutters excluded.
  const std::vector<CRect>& Placed() const { return placed_; }

 private:
  gfx::CDC& dc_;
  CRect plot_;
  COLORREF background_;
  std::vector<CRect> taken_;  // placed labels with their gutters, and kept-out boxes
  std::vector<CRect> placed_;
  std::vector<std::string> texts_;
};
