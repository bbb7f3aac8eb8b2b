// Modules kept so that documents holding them load and wire up; they do no
// signal processing. "Freq Response Test" never runs; "Thrasher" runs
// without effect. Audio thread, except building.
#pragma once

#include <string>

#include "engine/ug_base.h"

class UFreqResp : public ug_base {
 public:
  ug_base* Create() override { return new UFreqResp(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  // Never enters the schedule.
  int Open() override { return 0; }

  // The panel's curve table (null until a panel sets it); nothing here writes it.
  int* curve_table = nullptr;

 private:
  double test_points_ = 20.0;
};

class UThrasher : public ug_base {
 public:
  ug_base* Create() override { return new UThrasher(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;

 private:
  int64_t next_action_ = 0;
  double test_points_ = 20.0;
};
