// Gain and pan-law curves shared by the VCA, pan and cross-fade modules.
// Each is a 514-entry table read over 0..1 with linear interpolation
// (entry 513 is the guard for x = 1). They do not depend on the sample
// rate, so they are built once per process on first use (thread-safe) and
// only read afterwards; this getter is the seam that the application's
// shared-table registry will take over.
#pragma once

#include "engine/lookup_tables.h"

struct GainCurves {
  ULookup exp_curve;     // "UVCA Trunc Exp Curve"
  ULookup db_curve;      // "db Curve"
  ULookup db_curve_old;  // "db Curve - old"
  ULookup sin_power;     // "Sin Equal Power Curve"
  ULookup sqrt_power;    // "Equal Power Curve"
  ULookup zeros;         // silence, for curve numbers without a curve
};

const GainCurves& GetGainCurves();

// The closed forms behind the tables, for any x (x = volume or pan / 10 V).
float TruncExpCurve(float x);    // 1 - (1 - e^(-3 (1 - x))) / (1 - e^(-3))
float DecibelCurve(float x);     // 10^(d / 2), d = (x - 1) * 35/9, steeper below -3.5
float DecibelCurveOld(float x);  // 10^c, c = 5 (x - 1), steeper below -4
