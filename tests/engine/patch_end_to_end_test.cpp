// Patch memory end to end: the GUI side's patch memory and host adaptors,
// the GUI-to-DSP queue, a real DSP container with its own DSP patch memory,
// setter and watcher, and the DSP-to-GUI queue pumped back. Observed as a
// host would: plug values at their sample, automation calls to the host.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/dsp_patch_manager.h"
#include "engine/patch_param_modules.h"
#include "engine/queues/ui_msg_target.h"
#include "params/vst_parameter.h"
#include "support/graph_harness.h"
#include "tests/engine/patch_fixture.h"

namespace {

using mvtest::GraphHarness;

struct HostCall {
  int index;
  float value;
  bool operator==(const HostCall&) const = default;
};
std::vector<HostCall> g_host_calls;

VstIntPtr FakeHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterAutomate) g_host_calls.push_back({index, opt});
  return 0;
}

struct Change {
  int64_t time;
  float value;
  bool operator==(const Change&) const = default;
};

// A module with one float parameter plug; records each value it is given.
class ug_knob : public ug_base {
 public:
  ug_base* Create() override { return new ug_knob(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&value_, 0, "Value", DR_PARAMETER, DT_FLOAT, "0", "", IO_PARAMETER, "",
                      nullptr);
  }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  void OnPlugStateChange(int64_t time, connector*, state_type) override {
    changes.push_back({time, value_});
  }
  std::vector<Change> changes;

 private:
  float value_ = 0;
};

// A module whose parameter plug is an output (a meter): SetLevel moves it.
class ug_meter : public ug_base {
 public:
  static constexpr int kLevelCode = 100;
  ug_base* Create() override { return new ug_meter(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&level_, 0, "Level", DR_OUT, DT_FLOAT, "0", "", IO_PARAMETER, "", nullptr);
  }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  void SetLevel(int64_t time, float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    PostEvent(time, UET_UI_NOTIFY, kLevelCode, bits, nullptr, nullptr, true);
  }
  void OnNotify(int code, int value) override {
    if (code != kLevelCode) return ug_base::OnNotify(code, value);
    std::memcpy(&level_, &value, 4);
    GetPlug(0)->TransmitState(SampleClock(), ST_STATIC);
  }

 private:
  float level_ = 0;
};

struct AutomationMidi {
  float x;
  int32_t id;
  bool program;
  bool operator==(const AutomationMidi&) const = default;
};

// The container's MIDI automation output, as patch parameters reach it.
class AutomationRecorder : public AutomationOutput {
 public:
  void SendController(int64_t, int, int, float) override {}
  void SendParameterValue(float x, int32_t id, bool program) override {
    sent.push_back({x, id, program});
  }
  std::vector<AutomationMidi> sent;
};

class PatchEndToEnd : public ::testing::Test {
 protected:
  static constexpr int kBlock = 64;

  PatchEndToEnd() {
    g_host_calls.clear();
    container = h.AddContainer(1);
    container->SetMidiAutomation(nullptr, &automation);
    knob_a = h.AddTo<ug_knob>(container);
    knob_b = h.AddTo<ug_knob>(container);
    meter = h.AddTo<ug_meter>(container);
    for (ptest::Module* m : {&gm_a, &gm_b, &gm_meter}) m->handle = AllocateUiHandle();
    h.Master().RegisterTarget(knob_a, gm_a.handle);
    h.Master().RegisterTarget(knob_b, gm_b.handle);
    h.Master().RegisterTarget(meter, gm_meter.handle);
    h.SetInput(knob_a, 0, "0");  // hidden sources on the container's setter
    h.SetInput(knob_b, 0, "0");

    // GUI side: the container's patch memory with values per program.
    manager.SetOwner(&owner);
    plug_a.var.SetRange(0.0f, 10.0f);
    plug_b.var.SetRange(0.0f, 10.0f);
    plug_meter.var.SetRange(0.0f, 1.0f);
    pa = manager.GetOrCreateParameter(&plug_a, 0);
    pb = manager.GetOrCreateParameter(&plug_b, 0);
    pm = manager.GetOrCreateParameter(&plug_meter, 0);
    pa->MidiControllerVariable().SetValueQuiet(patch_controller::Controller(7));
    for (int k = 0; k < 4; ++k) {
      manager.SetProgram(k);
      plug_a.var.SetValue(1.0f + static_cast<float>(k));
      plug_b.var.SetValue(2.0f * static_cast<float>(k));
    }
    manager.SetProgram(0);

    // Host adaptors, bound to their indices.
    manager.CreateVstParameters(adaptors);
    for (int i = 0; i < static_cast<int>(adaptors.size()); ++i)
      adaptors[static_cast<std::size_t>(i)]->Bind(&effect, &FakeHost, i);

    // Engine build: the DSP patch memory and its "init" messages, the host
    // adaptors' routes to their twins, then open.
    owner.master = &h.Master();
    manager.CreateDspPatchManager(container);
    std::vector<HostRoute> routes;
    for (vst_parameter* a : adaptors) routes.push_back(a->RouteIn(h.Master()));
    h.Master().SetHostRoutes(std::move(routes));
    h.Start();
    h.Master().SetDeferredMode(true);
    h.Run(kBlock, kBlock);
    PumpGui();
    automation.sent.clear();
  }
  ~PatchEndToEnd() override {
    for (vst_parameter* a : adaptors) delete a;
  }

  // The GUI pump over the DSP-to-GUI queue.
  int PumpGui() {
    int n = 0;
    while (DispatchUiMessage(h.gui_queue)) ++n;
    return n;
  }
  int64_t Clock() { return h.Master().Clock(); }

  GraphHarness h{kBlock};
  ug_container* container = nullptr;
  AutomationRecorder automation;
  ug_knob* knob_a = nullptr;
  ug_knob* knob_b = nullptr;
  ug_meter* meter = nullptr;

  ptest::Module gm_a, gm_b, gm_meter;
  ptest::Plug<float, MetaData_float> plug_a{datatype::kFloat, "1", &gm_a};
  ptest::Plug<float, MetaData_float> plug_b{datatype::kFloat, "0", &gm_b};
  ptest::Plug<float, MetaData_float> plug_meter{datatype::kFloat, "0", &gm_meter};
  ptest::Owner owner;
  CPatchManager manager;
  PatchParameter_base* pa = nullptr;
  PatchParameter_base* pb = nullptr;
  PatchParameter_base* pm = nullptr;
  std::vector<vst_parameter*> adaptors;
  AEffect effect{};
};

TEST_F(PatchEndToEnd, EngineBuildBindsEveryParameter) {
  dsp_patch_manager* dsp = container->GetPatchManager();
  ASSERT_NE(dsp, nullptr);
  EXPECT_EQ(dsp->Parameters().size(), 3u);
  EXPECT_EQ(container->GetPatchParamSetter()->PlugCount(), 4);  // MIDI pair + 2 hidden sources
  auto* watcher = dynamic_cast<ug_patch_param_watcher*>(container->GetPatchParamWatcher());
  ASSERT_NE(watcher, nullptr);
  EXPECT_EQ(watcher->WatchedCount(), 1u);
  EXPECT_EQ(dsp->ParametersFor(patch_controller::Controller(7)).size(), 1u);
  // Program 0's values reached the modules when the engine opened.
  ASSERT_FALSE(knob_a->changes.empty());
  EXPECT_EQ(knob_a->changes.back(), (Change{0, 1.0f}));
  EXPECT_EQ(knob_b->changes.back(), (Change{0, 0.0f}));
  EXPECT_TRUE(g_host_calls.empty());
  ASSERT_EQ(adaptors.size(), 3u);
  // Each host adaptor's route ends at its parameter's DSP side.
  const std::vector<HostRoute>& routes = h.Master().HostRoutes();
  ASSERT_EQ(routes.size(), 3u);
  for (std::size_t i = 0; i < routes.size(); ++i)
    EXPECT_EQ(routes[i].twin, static_cast<HostValueSink*>(dsp->Parameters()[i].get())) << i;
}

TEST_F(PatchEndToEnd, ProgramChangeReachesEveryPlugAtTheNextBlockWithoutAutomation) {
  const std::size_t before_a = knob_a->changes.size();
  const std::size_t before_b = knob_b->changes.size();
  manager.SetProgram(3);
  // Deferred: nothing reaches the DSP side before the next block.
  EXPECT_EQ(knob_a->changes.size(), before_a);
  EXPECT_TRUE(automation.sent.empty());
  const int64_t block_start = Clock();
  h.Run(kBlock, kBlock);
  ASSERT_EQ(knob_a->changes.size(), before_a + 1);
  ASSERT_EQ(knob_b->changes.size(), before_b + 1);
  EXPECT_EQ(knob_a->changes.back(), (Change{block_start, 4.0f}));
  EXPECT_EQ(knob_b->changes.back(), (Change{block_start, 6.0f}));
  // Each "ppc" arrived with flag 1 (program change), as its automation MIDI
  // shows; the meter's parameter drives no input.
  EXPECT_EQ(automation.sent, (std::vector<AutomationMidi>{
                                 {0.4f, patch_controller::Controller(7), true}, {0.6f, -1, true}}));
  PumpGui();
  EXPECT_TRUE(g_host_calls.empty());
  // The adaptors still follow the new values.
  EXPECT_FLOAT_EQ(adaptors[0]->GetValue(), 0.4f);
  EXPECT_FLOAT_EQ(adaptors[1]->GetValue(), 0.6f);
}

TEST_F(PatchEndToEnd, UserChangeIsReportedOnceAndReachesTheModule) {
  plug_b.var.SetValue(7.5f);  // the panel
  EXPECT_EQ(g_host_calls, (std::vector<HostCall>{{1, 0.75f}}));
  const int64_t block_start = Clock();
  h.Run(kBlock, kBlock);
  EXPECT_EQ(knob_b->changes.back(), (Change{block_start, 7.5f}));
  EXPECT_EQ(automation.sent, (std::vector<AutomationMidi>{{0.75f, -1, false}}));
  EXPECT_EQ(PumpGui(), 0);
  h.Run(kBlock * 4, kBlock);
  PumpGui();
  EXPECT_EQ(g_host_calls.size(), 1u);
  plug_b.var.SetValue(7.5f);  // the same value again: nothing new
  EXPECT_EQ(g_host_calls.size(), 1u);
}

TEST_F(PatchEndToEnd, HostWritesAreNotEchoedBack) {
  // On the audio thread: parked, then handed down the route to the DSP
  // twin at the next block start. Two writes before the GUI pump runs: the
  // first echo differs from the adaptor's cached value, so only its flag
  // keeps it from going back to the host.
  adaptors[0]->SetValueDeferred(0.5f, &h.Master());
  h.Run(kBlock, kBlock);
  adaptors[0]->SetValueDeferred(0.25f, &h.Master());
  const int64_t block_start = Clock();
  h.Run(kBlock, kBlock);
  EXPECT_EQ(knob_a->changes.back(), (Change{block_start, 2.5f}));
  EXPECT_EQ(PumpGui(), 2);  // the DSP twin's "ppc" messages, flag 1
  EXPECT_EQ(plug_a.var.GetValue(), 2.5f);
  EXPECT_EQ(static_cast<FloatPatchParameter*>(pa)->GetProgramValue(0), 2.5f);
  EXPECT_FLOAT_EQ(adaptors[0]->GetValue(), 0.25f);
  // The GUI side sent nothing back to the DSP side either.
  const std::size_t n = knob_a->changes.size();
  h.Run(kBlock * 2, kBlock);
  EXPECT_EQ(knob_a->changes.size(), n);

  // On the GUI thread.
  adaptors[1]->SetValue(0.5f);
  EXPECT_EQ(plug_b.var.GetValue(), 5.0f);
  const int64_t next = Clock();
  h.Run(kBlock, kBlock);
  EXPECT_EQ(knob_b->changes.back(), (Change{next, 5.0f}));
  PumpGui();
  EXPECT_TRUE(g_host_calls.empty());
}

TEST_F(PatchEndToEnd, WatchedOutputReachesTheGuiAndTheHost) {
  meter->SetLevel(Clock() + 10, 0.5f);
  h.Run(kBlock, kBlock);
  EXPECT_EQ(PumpGui(), 1);
  EXPECT_EQ(plug_meter.var.GetValue(), 0.5f);
  EXPECT_EQ(g_host_calls, (std::vector<HostCall>{{2, 0.5f}}));
}

}  // namespace
