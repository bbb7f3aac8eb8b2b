// ug_vca ("VCA"): scales a signal by a volume voltage through one of four
// response curves (decibel old, exponential, linear, decibel). Volumes from
// 0 to 10 V read the curve's shared table; above 10 V the closed form gives
// gains above 1. The routine follows which inputs stream; a static volume is
// turned into a gain once, and a silent or static result writes one
// sub-block and sleeps. Audio thread, except building.
#pragma once

#include "engine/lookup_tables.h"
#include "engine/ug_base.h"

class ug_vca : public ug_base {
 public:
  static constexpr const char* kTypeName = "VCA";
  enum Curve : int16_t { CURVE_DB_OLD = 0, CURVE_EXPONENTIAL = 1, CURVE_LINEAR = 2, CURVE_DB = 3 };
  enum PlugIndex { PN_SIGNAL = 0, PN_VOLUME, PN_OUTPUT, PN_CURVE };

  ug_vca();
  ug_base* Create() override { return new ug_vca(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  bool HasPolyphonicInput() const override;

  // Gain of a volume sample (1.0 = 10 V) by the current curve.
  float GainFunction(float volume) const;

  void TableRoutine(int start, int count);
  void LinearRoutine(int start, int count);
  void StaticVolumeRoutine(int start, int count);
  // StaticVolumeRoutine for voice copies run together.
  static void StaticVolumeGroup(EventProcessor* const* group, int n, int offset, int count);
  void StaticRoutine(int start, int count);

 private:
  void SelectCurveTable();

  // What a run reads first: they share a cache line.
  float* signal_ = nullptr;
  float* out_ = nullptr;
  float static_gain_ = 0.0f;
  int16_t curve_ = CURVE_EXPONENTIAL;
  const float* table_data_ = nullptr;
  float* volume_ = nullptr;
};
