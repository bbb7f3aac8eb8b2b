// Gamma tables for the gamma-correct skin blits: GammaTable maps an 8-bit
// gamma-encoded channel value to linear light on a 0..16384 scale (exponent
// 2.2), and LinearToGamma maps a linear value back to the index of the
// nearest table entry through the midpoints between neighbouring entries.
//
// The tables are process-wide, filled once on first use (thread-safe) or by
// InitGammaTables at start-up; they never change afterwards.
#pragma once

#include <array>
#include <cstdint>

namespace skin_gamma {

// Linear light of a full channel.
constexpr int kLinearOne = 16384;

struct Tables {
  // to_linear[i] = round(pow(i / 255, 2.2) * 16384), halves upwards.
  std::array<std::int32_t, 256> to_linear;
  // midpoints[0] = 0; midpoints[k] = (to_linear[k - 1] + to_linear[k]) / 2.
  std::array<std::int32_t, 256> midpoints;
  // LinearToGamma of every linear value 0..16384, for the blits' inner
  // loops (the same answers as the search, one load instead of eight).
  // Three zero bytes follow the last entry, so the blits' four-byte
  // gathers stay inside the table.
  std::array<std::uint8_t, kLinearOne + 4> to_gamma;
  // The tile weight of a transparency byte t: (t * 16384 + 127) / 255.
  std::array<std::int32_t, 256> weight;
};

const Tables& GetTables();

}  // namespace skin_gamma

// Fills both tables (again: the same values).
void InitGammaTables();

// The index of the GammaTable entry nearest to a linear value (a value
// exactly on a midpoint gives the lower index): the number of midpoints
// 1..255 below it, found by an 8-step halving search.
inline int LinearToGamma(std::int32_t linear, const skin_gamma::Tables& tables) {
  const std::int32_t* mid = tables.midpoints.data();
  int r = linear > mid[128] ? 128 : 0;
  for (int step = 64; step > 0; step >>= 1) {
    if (linear > mid[r + step]) r += step;
  }
  return r;
}
inline int LinearToGamma(std::int32_t linear) {
  return LinearToGamma(linear, skin_gamma::GetTables());
}
