// Gamma tables: see gamma_tables.h.
#include "gui/framework/skins/gamma_tables.h"

#include <cmath>

namespace skin_gamma {

namespace {

// Fills the four tables in dependency order: midpoints are computed from to_linear, and the search
// that fills to_gamma reads the midpoints. GetTables runs this once and hands every caller the
// same result.
Tables Build() {
  Tables t{};
  // Single-precision constants: the rounding of every entry is unambiguous
  // with them.
  constexpr float kInv255 = 1.0f / 255.0f;
  constexpr float kGamma = 2.2f;
  for (int i = 0; i < 256; ++i) {
    const float linear = std::pow(static_cast<float>(i) * kInv255, kGamma);
    t.to_linear[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>(std::floor(linear * kLinearOne + 0.5f));
  }
  t.midpoints[0] = 0;
  for (std::size_t k = 1; k < 256; ++k) t.midpoints[k] = (t.to_linear[k - 1] + t.to_linear[k]) / 2;
  for (int v = 0; v <= kLinearOne; ++v)
    t.to_gamma[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(LinearToGamma(v, t));
  // Adding 127 rounds to the nearest weight: 0 gives 0, 128 gives 8224 and 255 gives exactly
  // 16384.
  for (int a = 0; a < 256; ++a)
    t.weight[static_cast<std::size_t>(a)] = (a * kLinearOne + 127) / 255;
  return t;
}

}  // namespace

const Tables& GetTables() {
  static const Tables tables = Build();
  return tables;
}

}  // namespace skin_gamma

void InitGammaTables() { (void)skin_gamma::GetTables(); }
