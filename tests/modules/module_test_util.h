// Helpers for the sound-module tests: default input values as the document
// would set them, a white-noise source, and measurements on recorded output.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/graph_harness.h"

namespace modtest {

// Gives every unconnected input and parameter plug its descriptor default.
inline void SetDefaults(mvtest::GraphHarness& h, ug_base* m) {
  InterfaceObjectArray list;
  m->DescribePlugs(list);
  for (size_t i = 0; i < list.size(); ++i) {
    const InterfaceObject& d = list[i];
    if (d.GetDirection() == DR_OUT || d.GetDataType() == DT_MIDI) continue;
    if (m->GetPlug(static_cast<int>(i))->IsConnected()) continue;
    h.SetInput(m, static_cast<int>(i), d.GetDefault().c_str());
  }
}

// Uniform white noise in -0.5 .. 0.5 (deterministic), streaming.
class ug_test_noise : public ug_base {
public:
  ug_base* Create() override { return new ug_test_noise(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_test_noise::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      state_ = state_ * 1664525u + 1013904223u;
      out_[offset + i] = static_cast<float>(state_ >> 8) / 16777216.0f - 0.5f;
    }
  }

private:
  float* out_ = nullptr;
  uint32_t state_ = 12345;
};

// A constant that is announced once, when its reader opens, and never again.
class ug_test_constant : public ug_base {
public:
  explicit ug_test_constant(float v = 0.0f) : value_(v) {}
  ug_base* Create() override { return new ug_test_constant(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    ug_base::Open();
    GetPlug(0)->GetSampleBlock()->SetAll(value_);
    return 0;
  }

private:
  float value_;
  float* out_ = nullptr;
};

// First index at or after `from` whose sample is within tol of v; -1 if none.
inline int64_t FirstNear(const std::vector<float>& s, float v, int64_t from, float tol = 1e-6f) {
  for (size_t i = static_cast<size_t>(from); i < s.size(); ++i)
    if (std::fabs(s[i] - v) <= tol) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace modtest
