// Curve texts: point lists and formulas.
#include "modules/control/math_logic/wave_shape_curve.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/conversion.h"
#include "engine/evaluator.h"

namespace {
constexpr size_t kFormulaBuffer = 200;  // characters, with the terminator

double ReadNumber(std::string_view s) { return std::strtod(std::string(s).c_str(), nullptr); }

// A grid coordinate; one that no float holds (inf, NaN, out of range)
// reads as from an unreadable number, so a hostile text cannot put
// infinities into a curve.
float GridValue(double grid, double unreadable) {
  return std::isfinite(grid) && std::fabs(grid) <= 1e30 ? static_cast<float>(grid)
                                                        : static_cast<float>(unreadable);
}
}  // namespace

void ParseShape(shape_points& points, std::string_view text) {
  size_t next = 0;
  while (!text.empty() && next < points.size()) {
    const size_t open = text.find('(');
    const size_t comma = text.find(',');
    const size_t close = text.find(')');
    if (close == std::string_view::npos || close == 0) return;
    const size_t x_from = open == std::string_view::npos ? 0 : open + 1;
    double x = 0.0, y = 0.0;
    if (comma != std::string_view::npos && comma >= x_from) {
      x = ReadNumber(text.substr(x_from, comma - x_from));
      if (close > comma) y = ReadNumber(text.substr(comma + 1, close - comma - 1));
    }
    points[next++] = {GridValue((x + 5.0) * 10.0, 50.0), GridValue((5.0 - y) * 10.0, 50.0)};
    text.remove_prefix(close + 1);
  }
}

double EvaluateFormula(Evaluator& evaluator, std::string_view text, double x) {
  evaluator.SetVariable("x", x);
  double result = 0.0;
  int assigned = 0;
  if (evaluator.Evaluate(text.substr(0, kFormulaBuffer - 1), result, assigned) != 0) return 0.0;
  // Infinities and NaN (a division by a zero x, say) would reach the output.
  return std::isfinite(result) && std::fabs(result) <= 1e30 ? result : 0.0;
}
