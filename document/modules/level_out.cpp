// Level-out module, GUI side: scales, features and the refresh from the
// DSP half.
#include "document/modules/level_out.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "document/feature_plugs.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/plug_family.h"
#include "engine/conversion.h"
#include "modules/control/analysis/meter_display.h"
#include "params/feature_rows.h"

// Converts the level published by the DSP half to the chosen scale and keeps the feature variables
// consistent with it. Refresh writes scaled_, and OnFeatureChange derives the scaled value or the
// position from the other, with updating_ guarding against re-entry. The base class builds the
// feature plugs from GetFeatureInfo and takes over range and value from the first plug wired to
// it.
IMPLEMENT_SERIAL(ui_control2, CControl, 1)
IMPLEMENT_SERIAL(ui_param_float_out, ui_control2, 1)

namespace {

float LinearPosition(float v, float lo, float hi) {
  // A range of zero width puts every value at the bottom.
  if (lo == hi) return 0.0f;
  const float p = (v - lo) / (hi - lo);
  // The limit acts at the numerically lower end of the range only. From 0 to 10, a value of -2
  // gives 0 but 12 gives 1.2; with the ends swapped, -2 gives 1.
  if (lo < hi) return p > 0.0f ? p : 0.0f;
  return p < 1.0f ? p : 1.0f;
}

float VuStretchPosition(float db) {
  // Three straight pieces that meet at their joints: -3 dB gives 0.4 from either side and -8.75 dB
  // gives 0.1125. 0 dB lands at 0.7, +3 dB at 1 and -20 dB at 0; louder values go past 1.
  if (db >= -3.0f) return (db + 3.0f) * 0.1f + 0.4f;
  if (db >= -8.75f) return (db + 7.0f) * 0.05f + 0.2f;
  const float p = (db + 20.0f) * 0.01f;
  return p < 0.0f ? 0.0f : p;
}
}  // namespace

// ---- ui_control2

ui_control2::~ui_control2() { long_name_.DetachAll(); }

void ui_control2::Init(bool loaded) {
  CControl::Init(loaded);
  if (!loaded) CreateFeaturePlugs();
}

void ui_control2::OnFeaturesChanged() {
  CControl::OnFeaturesChanged();
  // The first callback describes the feature at an index, or returns nullopt when there is none;
  // the second makes the plug for it. A feature marked as control becomes an output, the others
  // inputs.
  RefreshFeaturePlugs<CPlugFeature>(
      *this,
      [this](int index) -> std::optional<FeaturePlugText> {
        feature_info f;
        if (index < 0 || !GetFeatureInfo(index, f)) return std::nullopt;
        return FeaturePlugText{f.name, f.extra_text};
      },
      [this](int index) {
        feature_info f;
        GetFeatureInfo(index, f);
        auto* plug = new CPlugFeature(this, index, -1, CString("0"), f.name,
                                      f.control ? DR_OUT : DR_IN, f.data_type, f.extra_text);
        plug->SetFeatureFlags(f.extra);
        return plug;
      });
}

void ui_control2::OnPlugConnected(CLine2* wire) {
  CPlug2* source = wire->GetFrom();
  CPlug2* other = wire->GetTo();
  if (source == nullptr || other == nullptr || source->GetOwner() != this) return;
  // Only the first wire counts, so a later one can't overwrite the range and value already taken
  // over.
  if (source->WireCount() > 1 || source->GetDataType() == DT_MIDI) return;
  SetHint(CString());
  // An enum plug skips the range step but still takes the value below.
  if (source->GetDataType() != DT_ENUM) {
    double range[4];
    other->GetRange(range);
    AdoptPlugRange(range);
  }
  RefreshValue();
  const CString value = other->GetValueText();
  // An empty text leaves the stored patch values alone; otherwise the text goes to all patches.
  if (!value.IsEmpty()) SetAllPatchesText(value);
  if (other->GetFlags() & 2)
    if (CPlug2* ignore = FindPlug(CString("Ignore Program Change")))
      ignore->AssignValueText(CString("1"));
}

// ---- ui_param_float_out

ui_param_float_out::~ui_param_float_out() {
  for (generic_variable* v :
       std::initializer_list<generic_variable*>{&unscaled_, &scaled_, &hi_, &lo_, &scale_})
    v->DetachAll();
}

bool ui_param_float_out::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Unscaled Value", datatype::kFloat, "", FeatureVariable<&ui_param_float_out::unscaled_>},
      {"Scaled Value", datatype::kFloat, "", FeatureVariable<&ui_param_float_out::scaled_>},
      {"Hi Value", datatype::kFloat, "", FeatureVariable<&ui_param_float_out::hi_>},
      {"Lo Value", datatype::kFloat, "", FeatureVariable<&ui_param_float_out::lo_>},
      {"Scale", datatype::kEnum, "", FeatureVariable<&ui_param_float_out::scale_>},
      {"Short Name", datatype::kText, "", FeatureVariable<&ui_param_float_out::TitleVariable>},
      {"Long Name", datatype::kText, "", FeatureVariable<&ui_param_float_out::long_name_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

float ui_param_float_out::Position(float scaled) {
  if (scale_.Value() == kVuStretch) return VuStretchPosition(scaled);
  return LinearPosition(scaled, lo_.Value(), hi_.Value());
}

void ui_param_float_out::OnFeatureChange(generic_variable* variable) {
  CControl::OnFeatureChange(variable);
  // The SetValue calls below can lead back here, and without the flag the two values would keep
  // recomputing each other.
  if (updating_) return;
  updating_ = true;
  // With lo 0 and hi 10, an unscaled 0.5 gives a scaled 5. In the other direction, a scaled 5 on a
  // linear scale gives 0.5.
  if (variable == &unscaled_ || variable == &hi_ || variable == &lo_)
    scaled_.SetValue(lo_.Value() + unscaled_.Value() * (hi_.Value() - lo_.Value()));
  else if (variable == &scaled_ || variable == &scale_)
    unscaled_.SetValue(Position(scaled_.Value()));
  SetPatchValue(-1, scaled_.Value());
  updating_ = false;
}

void ui_param_float_out::Refresh() {
  const auto* source = dynamic_cast<const MeterDisplaySource*>(dsp_);
  if (source == nullptr) return;
  const float level = source->GetDisplayValue();
  float scaled;
  // A level of 1 is 10 volts or +10 dB, and 0.1 is -10 dB; both dB scales share the formula. The
  // floor of -150 is what the formula yields at 1e-8, so there is no jump, and log10 never sees
  // zero or a negative level.
  if (scale_.Value() <= kVolts)
    scaled = level * 10.0f;
  else
    scaled = level < 1e-8f ? -150.0f : 20.0f * std::log10(level) + 10.0f;
  scaled_.SetValue(scaled);
  StorePatchValueText(0, CString(FloatToString(scaled_.Value())));
  OnPatchValueChanged(true);
}

float ui_param_float_out::GetNormalised() {
  if (GetValueType() != ControlValueType::kDouble) return CControl::GetNormalised();
  CPlug2* lo_plug = FindPlug(CString("Lo Value"));
  CPlug2* hi_plug = FindPlug(CString("Hi Value"));
  // The range comes from the plugs' texts here, with 0 and 10 standing in for a plug that isn't
  // found.
  const double lo = lo_plug ? StringToDouble(lo_plug->GetValueText().view()) : 0.0;
  const double hi = hi_plug ? StringToDouble(hi_plug->GetValueText().view()) : 10.0;
  if (hi == lo) return 0.0f;
  const double x = (GetPatchValue(-1) - lo) / (hi - lo);
  // Written as a negated test so that NaN also ends up at 0.
  if (!(x > 0.0)) return 0.0f;
  return x > 1.0 ? 1.0f : static_cast<float>(x);
}
