// Fixed values, float-to-volts and voltage-to-list: output levels at their
// samples, ramp lengths, and the hysteresis of the list selection.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module_test_util.h"
#include "modules/control/utility/ug_value_modules.h"
#include "support/graph_harness.h"

namespace {

using modtest::ug_float_source;
using mvtest::GraphHarness;

struct ListChange {
  int64_t time;
  int16_t value;
  bool operator==(const ListChange&) const = default;
};

class ug_list_recorder : public ug_base {
 public:
  ug_base* Create() override { return new ug_list_recorder(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&value_, 0, "In", DR_IN, DT_ENUM, "", "", 0, "", nullptr);
  }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  void OnPlugStateChange(int64_t time, connector*, state_type) override {
    changes.push_back({time, value_});
  }
  std::vector<ListChange> changes;

 private:
  int16_t value_ = -1;
};

TEST(FloatToVolts, StepReachesItsLevelAfterTheSmoothingRamp) {
  constexpr double kRate = 44100.0;
  struct Case {
    const char* smoothing;
    int ramp;  // samples until the new level
  };
  for (const Case& c : {Case{"0", 1}, Case{"1", 4}, Case{"2", static_cast<int>(kRate) / 32}}) {
    SCOPED_TRACE(c.smoothing);
    GraphHarness h(64, kRate);
    auto* source = h.Add<ug_float_source>();
    auto* module = h.Add<ug_float_to_volts>();
    h.Connect(source, 0, module, ug_float_to_volts::PN_FLOAT_IN);
    h.SetInput(module, ug_float_to_volts::PN_SMOOTHING, c.smoothing);
    auto* probe = h.Probe(module, ug_float_to_volts::PN_VOLTS_OUT);
    source->Set(0, 2.0f);  // the first value lands at once
    source->Set(1000, 5.0f);
    h.Start();
    h.Run(4000, 64);
    const std::vector<float>& out = probe->samples;
    EXPECT_FLOAT_EQ(out[0], 0.2f);
    EXPECT_FLOAT_EQ(out[999], 0.2f);
    const int last = 1000 + c.ramp - 1;
    if (c.ramp > 1) {
      EXPECT_GT(out[1000], 0.2f);
      EXPECT_LT(out[static_cast<std::size_t>(last - 1)], 0.5f);
    }
    EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(last)], 0.5f);
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
    // A static level: the module sleeps again.
    EXPECT_FALSE(h.IsAwake(module));
    // The end of the ramp is announced static at its sample.
    ASSERT_FALSE(probe->states.empty());
    EXPECT_EQ(probe->states.back(), (mvtest::StateRecord{last, ST_STATIC}));
  }
}

TEST(FixedValues, OutputHoldsTheTypedVoltage) {
  GraphHarness h(64);
  auto* module = new ug_fixed_values();
  InterfaceObjectArray list;
  module->DescribePlugs(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].GetFlags(), 0x6cu);
  // The document gives the DSP module one plug per wired copy.
  for (int i = 0; i < 2; ++i) module->AddPlug(new UPlug(module, list[0]));
  h.Adopt(module);
  h.SetInput(module, 0, "2.5");
  h.SetInput(module, 1, "-10");
  auto* a = h.Probe(module, 0);
  auto* b = h.Probe(module, 1);
  h.Start();
  h.Run(256, 64);
  EXPECT_FLOAT_EQ(a->samples[0], 0.25f);
  EXPECT_FLOAT_EQ(a->samples.back(), 0.25f);
  EXPECT_FLOAT_EQ(b->samples[100], -1.0f);
  EXPECT_FALSE(h.IsAwake(module));
}

class VoltageToListTest : public ::testing::Test {
 protected:
  void Build(const char* list, mvtest::ug_test_steps* steps) {
    module = h.Add<ug_voltage_to_enum>();
    module->SetList(list);
    h.Connect(steps, 0, module, ug_voltage_to_enum::PN_SIGNAL_IN);
    rec = h.Add<ug_list_recorder>();
    h.Connect(module, ug_voltage_to_enum::PN_LIST_OUT, rec, 0);
    signal = h.Probe(steps, 0);
    h.Start();
  }
  // First sample at or after `from` where the signal passes `level`.
  int64_t FirstAbove(float level, int64_t from) {
    for (std::size_t i = static_cast<std::size_t>(from); i < signal->samples.size(); ++i)
      if (signal->samples[i] > level) return static_cast<int64_t>(i);
    return -1;
  }
  int64_t FirstBelow(float level, int64_t from) {
    for (std::size_t i = static_cast<std::size_t>(from); i < signal->samples.size(); ++i)
      if (signal->samples[i] < level) return static_cast<int64_t>(i);
    return -1;
  }

  GraphHarness h{64};
  ug_voltage_to_enum* module = nullptr;
  ug_list_recorder* rec = nullptr;
  mvtest::ug_probe* signal = nullptr;
};

TEST_F(VoltageToListTest, StaticInputsSelectByRounding) {
  auto* steps = h.Add<mvtest::ug_test_steps>();
  // 4.9 V, 5 V, 12 V, -3 V, then a list value that differs from the index.
  steps->initial_steps = {{10, 0.49f}, {20, 0.5f}, {30, 1.2f}, {40, -0.3f}};
  Build("Off=0,On=7", steps);
  h.Run(128, 64);
  EXPECT_EQ(rec->changes, (std::vector<ListChange>{{0, 0}, {20, 7}, {40, 0}}));
}

TEST_F(VoltageToListTest, ARisingAndFallingInputKeepsItsChoiceInsideTheWindow) {
  // A linear ramp from 0 to 10 V over 2000 samples, then back to 0 V.
  auto* steps = h.Add<mvtest::ug_test_steps>(smart_output::LINEAR, 1);
  Build("Off,On", steps);
  steps->Step(100, 1.0f, 2000);
  steps->Step(3000, 0.0f, 2000);
  h.Run(6000, 64);
  const float upper = 0.5f + 0.5f / 3.0f;  // 6.67 V
  const float lower = 0.5f - 0.5f / 3.0f;  // 3.33 V
  const int64_t on = FirstAbove(upper, 0);
  const int64_t off = FirstBelow(lower, 3000);
  ASSERT_GT(on, 0);
  ASSERT_GT(off, 0);
  EXPECT_EQ(rec->changes, (std::vector<ListChange>{{0, 0}, {on, 1}, {off, 0}}));
}

TEST(VoltageToList, FourEntriesHoldTheirWindows) {
  // Each window reaches a third of a step into its neighbours.
  ug_voltage_to_enum m;
  m.SetList("a,b,c,d");
  m.Open();
  EXPECT_EQ(m.LowerThreshold(), -1e8f);
  EXPECT_NEAR(m.UpperThreshold(), 0.25f + 0.25f / 3.0f, 1e-6f);
}

TEST(VoltageToList, AnEmptyListSelectsNothing) {
  GraphHarness h(64);
  auto* steps = h.Add<mvtest::ug_test_steps>();
  steps->initial_steps = {{10, 0.7f}};
  auto* module = h.Add<ug_voltage_to_enum>();
  h.Connect(steps, 0, module, ug_voltage_to_enum::PN_SIGNAL_IN);
  h.Start();
  h.Run(128, 64);
  EXPECT_EQ(module->Choice(), 0);
}

}  // namespace
