// The wave-shape curve texts shared by the wave shapers and their panel
// editors: a list of "(x,y)" points in volts, or a formula of x. Thread:
// whoever owns the arguments (nothing here is shared).
#pragma once

#include <array>
#include <string_view>

class Evaluator;

// One curve point in grid units 0..100 (x to the right, y downwards).
struct shape_point {
  float x = 0.0f;
  float y = 0.0f;
};
using shape_points = std::array<shape_point, 11>;

// Reads "(x,y)" pairs in volts (-5..+5) into the next points as grid units
// x' = (x + 5) * 10 and y' = (5 - y) * 10; unreadable numbers read 0, and
// so do numbers whose grid value no float holds (infinities, NaN). Stops
// at a pair without ")"; at most 11 points are stored, further pairs are
// ignored and points the text does not give keep their values.
void ParseShape(shape_points& points, std::string_view text);

// The formula's value with the variable x set; 0 when it cannot be computed
// or is not a finite number of float range.
// The text is cut to 199 characters.
double EvaluateFormula(Evaluator& evaluator, std::string_view text, double x);
