// Where a rotary switch puts the texts of its entries: on one side of the
// knob, or on both sides when one column would be too tall, each joined to
// the knob by a leader line; and the knob's frame offset and scale so that
// entry i shows the frame of its angle. Coordinates are relative to the
// knob's centre; all arithmetic in single precision.
#pragma once

#include <vector>

#include "platform/mfc/types.h"

struct RotaryLayout {
  float start_angle = 0.0f;  // radians, 0 pointing right, clockwise on screen
  float step_angle = 0.0f;
  int per_side = 0;
  float row_height = 0.0f;
  std::vector<CRect> labels;                 // one per entry
  std::vector<std::vector<CPoint>> leaders;  // one polyline per entry
};

// `font_height` is the label font's point size; `knob` the knob's size;
// `label_sizes` the desired size of each entry's label.
RotaryLayout LayOutRotarySwitch(int font_height, CSize knob, const std::vector<CSize>& label_sizes);
