// Curve texts: point lists and formulas.
#include "modules/control/wave_shape_curve.h"

#include <cstdlib>
#include <string>

#include "engine/conversion.h"
#include "engine/evaluator.h"

namespace {
constexpr size_t kFormulaBuffer = 200;  // characters, with the terminator

float ReadNumber(std::string_view s) {
  // strtod needs a terminated string, which a string_view need not be; text without a number reads
  // as 0.
  return static_cast<float>(std::strtod(std::string(s).c_str(), nullptr));
}
}  // namespace

// Stops at a piece that lacks a closing bracket or begins with one, and when the points are full;
// points not reached keep their values.
void ParseShape(shape_points& points, std::string_view text) {
  size_t next = 0;
  while (!text.empty() && next < points.size()) {
    const size_t open = text.find('(');
    const size_t comma = text.find(',');
    const size_t close = text.find(')');
    if (close == std::string_view::npos || close == 0) return;
    const size_t x_from = open == std::string_view::npos ? 0 : open + 1;
    float x = 0.0f, y = 0.0f;
    if (comma != std::string_view::npos && comma >= x_from) {
      x = ReadNumber(text.substr(x_from, comma - x_from));
      if (close > comma) y = ReadNumber(text.substr(comma + 1, close - comma - 1));
    }
    // Maps -5..5 to 0..100 with y pointing down: "(-5,5)" becomes {0, 0} and "(5,-5)" becomes
    // {100, 100}. A pair without a comma lands on {50, 50}.
    points[next++] = {(x + 5.0f) * 10.0f, (5.0f - y) * 10.0f};
    text.remove_prefix(close + 1);
  }
}

double EvaluateFormula(Evaluator& evaluator, std::string_view text, double x) {
  evaluator.SetVariable("x", x);
  double result = 0.0;
  int assigned = 0;
  if (evaluator.Evaluate(text.substr(0, kFormulaBuffer - 1), result, assigned) != 0) return 0.0;
  return result;
}
