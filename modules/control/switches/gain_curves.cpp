// Building the shared gain curves.
#include "modules/control/switches/gain_curves.h"

#include <cmath>

// Works out the gain curves as closed forms and samples them once into tables that every caller of
// GetGainCurves shares. Inputs are volts divided by 10, so x = 1 is full gain.
float TruncExpCurve(float x) {
  return 1.0f - (1.0f - std::exp(-3.0f * (1.0f - x))) / (1.0f - std::exp(-3.0f));
}

float DecibelCurve(float x) {
  float d = (x - 1.0f) * 3.8888888f;
  // Below x = 0.1 the slope doubles: x = 0 gives d = -3.889, bent to -4.278, a gain of about 0.007
  // (-43 dB).
  if (d < -3.5f) d = 2.0f * (d + 3.5f) - 3.5f;
  return std::pow(10.0f, d * 0.5f);
}

float DecibelCurveOld(float x) {
  float c = 5.0f * (x - 1.0f);
  if (c < -4.0f) c = 3.0f * (c + 4.0f) - 4.0f;
  return std::pow(10.0f, c);
}

const GainCurves& GetGainCurves() {
  static const GainCurves curves = [] {
    constexpr int kSize = 514;
    GainCurves g;
    for (ULookup* t :
         {&g.exp_curve, &g.db_curve, &g.db_curve_old, &g.sin_power, &g.sqrt_power, &g.zeros}) {
      t->SetSize(kSize);
      t->initialised = true;
    }
    for (int i = 0; i < kSize; ++i) {
      const float x = static_cast<float>(i) / 512.0f;
      g.exp_curve.SetValue(i, TruncExpCurve(x));
      // Entry 0 is left out of both decibel tables because their formulas do not reach silence at
      // x = 0.
      if (i > 0) {
        g.db_curve.SetValue(i, DecibelCurve(x));
        float a = static_cast<float>(i) * 0.09765625f - 50.0f;
        if (a < -40.0f) a = 3.0f * (a + 40.0f) - 40.0f;
        g.db_curve_old.SetValue(i, std::pow(10.0f, 0.1f * a));
      }
      g.sin_power.SetValue(i, std::sin(static_cast<float>(i) * 0.0030679617f));
      g.sqrt_power.SetValue(i, std::sqrt(x));
    }
    return g;
  }();
  return curves;
}
