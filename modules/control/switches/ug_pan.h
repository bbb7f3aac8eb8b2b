// ug_pan ("Pan") splits a signal into left and right by a pan voltage
// (-5 V left, +5 V right) with one of three laws (equal intensity, equal
// power by a sine curve, square root) and a volume on the decibel curve.
// ug_cross_fade ("X-Mix") mixes two signals by a mix voltage with the same
// laws (+5 V input A only, -5 V input B only). Static pan and volume become
// two fixed gains; a static or silent result writes one sub-block and
// sleeps. Audio thread, except building.
#pragma once

#include "engine/lookup_tables.h"
#include "engine/ug_base.h"

class ug_pan : public ug_base {
 public:
  static constexpr const char* kTypeName = "Pan";
  enum Law : int16_t { LAW_EQUAL_INTENSITY = 0, LAW_EQUAL_POWER = 1, LAW_SQUARE_ROOT = 2 };
  enum PlugIndex { PN_INPUT = 0, PN_PAN, PN_LEFT, PN_RIGHT, PN_VOLUME, PN_LAW };

  ug_pan();
  ug_base* Create() override { return new ug_pan(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  bool HasPolyphonicInput() const override;

  // Gains for a pan (or mix) sample: a = 0.5 - x held to 0..1.
  void SetPan(float x);
  // Gain of a volume sample: the decibel curve, extended above 10 V.
  float VolumeGain(float v) const;
  float LeftGain() const { return left_gain_; }
  float RightGain() const { return right_gain_; }

  void FixedGainRoutine(int start, int count);
  void FixedGainThenSleepRoutine(int start, int count);
  void TablePerSampleRoutine(int start, int count);
  void LinearPerSampleRoutine(int start, int count);

 protected:
  static float PanPosition(float x) {
    const float a = 0.5f - x;
    if (!(a > 0.0f)) return 0.0f;  // NaN too
    return a < 1.0f ? a : 1.0f;
  }
  void SelectLawTable();

  int16_t law_ = LAW_EQUAL_POWER;
  const ULookup* law_table_ = nullptr;
  const ULookup* volume_table_ = nullptr;
  float left_gain_ = 0.0f;
  float right_gain_ = 0.0f;
  float* input_ = nullptr;
  float* pan_ = nullptr;
  float* left_out_ = nullptr;
  float* right_out_ = nullptr;
  float* volume_ = nullptr;
};

// "X-Mix": input, pan and left_out serve "Input A", "Mix" and "Signal Out";
// left_gain multiplies B and right_gain multiplies A.
class ug_cross_fade : public ug_pan {
 public:
  static constexpr const char* kTypeName = "X-Mix";
  enum PlugIndex { PN_INPUT_A = 0, PN_INPUT_B, PN_MIX, PN_OUT, PN_LAW };

  ug_base* Create() override { return new ug_cross_fade(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void MixFixedRoutine(int start, int count);
  void MixFixedThenSleepRoutine(int start, int count);
  void MixTableRoutine(int start, int count);
  void MixLinearRoutine(int start, int count);

 private:
  float* input_b_ = nullptr;
};
