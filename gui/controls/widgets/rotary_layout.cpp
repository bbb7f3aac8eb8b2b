/*
 * Computes label boxes, leader lines and entry angles for a rotary switch in one pass over the
 * entries. The column or columns are fitted to a circle around the knob first, because that fixes
 * the radius and row height from which both the label places and the angles follow. Each entry
 * then gets one leader and one label, pushed in entry order so that both vectors share its index.
 */
#include "gui/controls/widgets/rotary_layout.h"

#include <cmath>
#include <numbers>

namespace {
constexpr float kRadius = 35.0f;
constexpr float kLeaderMargin = 0.8f;
constexpr float kInnerRadiusOfKnob = 0.4f;  // of the knob's width
constexpr int kLabelGap = 4;
}  // namespace

RotaryLayout LayOutRotarySwitch(int font_height, CSize knob,
                                const std::vector<CSize>& label_sizes) {
  RotaryLayout out;
  const int n = static_cast<int>(label_sizes.size());
  if (n == 0) return out;
  float u = static_cast<float>(font_height);
  float r = kRadius;
  int d = n;
  float h = u * static_cast<float>(n - 1) * 0.5f;
  // Half the column's height decides: 12 entries at height 10 give 55, above 35, so they split
  // into six per side.
  const bool two_sided = h > kRadius;
  if (two_sided) {
    d = static_cast<int>(std::floor(static_cast<float>(n) * 0.5f));
    h = static_cast<float>(d - 1) * u * 0.5f;
    if (kRadius - u < h) r = h + u * 0.5f;
  }
  // Spreads rows that would leave the circle's height unused: six rows on radius 35 grow from 10
  // to about 11.67.
  if (d > 0 && r * 2.0f / static_cast<float>(d) > u) {
    u = r * 2.0f / static_cast<float>(d);
    h = u * static_cast<float>(d - 1) * 0.5f;
  }
  constexpr float kPi = std::numbers::pi_v<float>;
  if (two_sided) {
    // An odd count leaves one entry between the columns, which takes a step of its own at the
    // bottom: 13 entries give d = 6 and a step of pi/7, putting entry 6 at pi/2.
    out.step_angle = kPi / static_cast<float>(n == 2 * d ? d : d + 1);
    out.start_angle = -out.step_angle * static_cast<float>(d - 1) * 0.5f;
  } else if (n > 1) {
    const float half = std::asin(std::fmin(h / r, 1.0f));
    out.start_angle = -half;
    out.step_angle = 2.0f * half / static_cast<float>(n - 1);
  }
  out.per_side = d;
  out.row_height = u;
  const float w = static_cast<float>(knob.cx);
  for (int i = 0; i < n; ++i) {
    const float y = i < d ? (static_cast<float>(i) - static_cast<float>(d - 1) * 0.5f) * u
                          : (static_cast<float>(n - 1 - i) - static_cast<float>(d - 1) * 0.5f) * u;
    float x = y >= r ? 0.0f : std::sqrt(r * r - y * y);
    if (two_sided && static_cast<float>(i) > static_cast<float>(n - 1) * 0.5f) x = -x;
    const float a = out.start_angle + static_cast<float>(i) * out.step_angle;
    const float ox = r * std::cos(a), oy = r * std::sin(a);
    const float ix = kInnerRadiusOfKnob * w * std::cos(a),
                iy = kInnerRadiusOfKnob * w * std::sin(a);
    std::vector<CPoint> line{CPoint(static_cast<int>(ix), static_cast<int>(iy))};
    // The straight leader would pass the label's row before reaching the circle, so it bends where
    // it meets height y.
    const bool crosses = (oy < y - kLeaderMargin && iy > y) || (oy > y + kLeaderMargin && iy < y);
    if (crosses && oy != 0.0f) {
      line.emplace_back(static_cast<int>(ox * y / oy), static_cast<int>(y));
      if (x != 0.0f && y != 0.0f) line.emplace_back(static_cast<int>(x), static_cast<int>(y));
    } else {
      line.emplace_back(static_cast<int>(ox), static_cast<int>(oy));
    }
    out.leaders.push_back(std::move(line));

    const int lw = label_sizes[static_cast<std::size_t>(i)].cx;
    const int lh = label_sizes[static_cast<std::size_t>(i)].cy;
    int left = 0, top = 0;
    if (x > -1.0f && x < 1.0f) {
      top = y > 0.0f
                ? static_cast<int>(y + kLabelGap - static_cast<float>(lh / 2))
                : static_cast<int>(y - static_cast<float>(lh / 2) - static_cast<float>(lh / 2));
      left = static_cast<int>(x - static_cast<float>(lw / 2));
    } else if (x >= 1.0f) {
      left = static_cast<int>(x + kLabelGap);
      top = static_cast<int>(y - static_cast<float>(lh / 2));
    } else {
      left = static_cast<int>(x - static_cast<float>(lw + kLabelGap));
      top = static_cast<int>(y - static_cast<float>(lh / 2));
    }
    out.labels.emplace_back(left, top, left + lw, top + lh);
  }
  return out;
}
