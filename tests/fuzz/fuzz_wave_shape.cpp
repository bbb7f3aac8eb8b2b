// Wave-shaper curve texts (document and program data) through the point
// parser and the formula evaluator, and the curve tables built from them:
// no crash, no overread, every table entry finite and every lookup of the
// table finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/evaluator.h"
#include "modules/control/math_logic/ug_wave_shaper.h"
#include "modules/control/math_logic/wave_shape_curve.h"

namespace {

// Sets the curve text directly, as the "shape" plug would.
template <class Shaper>
class ShaperProbe : public Shaper {
 public:
  void Build(std::string_view text) {
    this->shape_ = std::string(text);
    this->UpdateCurve();
  }
  float Lookup(float in) {
    this->in_buffer_ = &in;
    float out = 0.0f;
    this->out_buffer_ = &out;
    this->LookupRoutine(0, 1);
    return out;
  }
};

template <class Shaper>
void CheckCurve(std::string_view text) {
  ShaperProbe<Shaper> shaper;
  shaper.Build(text);
  for (int k = 0; k <= ug_wave_shaper::kTablePoints; ++k)
    if (!std::isfinite(shaper.Table()[k])) std::abort();
  for (float in : {-1.0f, -0.5f, -0.1234f, 0.0f, 0.3f, 0.5f, 2.0f})
    if (!std::isfinite(shaper.Lookup(in))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  shape_points points{};
  ParseShape(points, text);
  for (const shape_point& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
  CheckCurve<ug_wave_shaper>(text);
  // The formula is cut to 199 characters: longer inputs add nothing.
  if (size < 400) CheckCurve<ug_wave_shaper2>(text);
  return 0;
}
