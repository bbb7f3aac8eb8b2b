// Host adaptors: automation reports, echoes, program changes and values
// parked on the audio thread.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio_master.h"
#include "engine/dsp_patch_manager.h"
#include "params/vst_parameter.h"
#include "tests/engine/patch_fixture.h"

namespace {

using namespace ptest;

struct Automation {
  int index;
  float value;
};
std::vector<Automation> g_automation;

VstIntPtr FakeHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterAutomate) g_automation.push_back({index, opt});
  return 0;
}

struct Slider : generic_parameter {
  CString value = "0";
  bool output = false;
  bool automatable = true;
  CString GetUnitLabel() override { return "dB"; }
  bool UsesPatchMemory() override { return true; }
  bool IsMidiAutomatable() override { return true; }
  bool IsEditable() override { return true; }
  bool IsHostAutomatable() override { return automatable; }
  bool IsOutput() override { return output; }
  CString GetValueText() override { return value; }
  void SetValueText(const CString& t) override {
    value = t;
    NotifyValueChanged();
  }
  void Set(const char* t, bool engine) {
    value = t;
    engine ? NotifyValueRefreshed() : NotifyValueChanged();
  }
  CString GetName() override { return "Slider"; }
  void SetName(const CString&) override {}
  int GetDataType() override { return datatype::kDouble; }
  CString GetEnumList() override { return ""; }
  CString GetLabel() override { return ""; }
  CString GetFileExtension() override { return ""; }
  bool IsFileName() override { return false; }
};

struct Adaptors : ::testing::Test {
  void SetUp() override { g_automation.clear(); }
};

TEST_F(Adaptors, PanelParameterReportsUserChangesOnly) {
  Slider s;
  param_info info(&s);
  info.Bind(nullptr, FakeHost, 4);
  info.SetValue(0.3f);  // host write (type 3 ignores SetNormalised)
  EXPECT_EQ(s.value, "0");
  s.Set("3", false);  // the host's value: equals the cached 0.3, not reported
  ASSERT_EQ(g_automation.size(), 0u);
  s.Set("5", false);
  s.Set("5", false);
  ASSERT_EQ(g_automation.size(), 1u);
  EXPECT_EQ(g_automation[0].index, 4);
  EXPECT_FLOAT_EQ(g_automation[0].value, 0.5f);
  s.Set("6", true);  // from the engine
  EXPECT_EQ(g_automation.size(), 1u);
  EXPECT_FLOAT_EQ(info.GetValue(), 0.6f);
  s.automatable = false;
  s.Set("7", false);
  EXPECT_EQ(g_automation.size(), 1u);
  s.output = true;
  s.Set("8", true);  // outputs always report
  EXPECT_EQ(g_automation.size(), 2u);
}

TEST_F(Adaptors, PanelParameterGoneLeavesAdaptorSafe) {
  auto* s = new Slider;
  param_info info(s);
  info.Bind(nullptr, FakeHost, 0);
  delete s;
  EXPECT_EQ(info.GetParameter(), nullptr);
  CString text;
  info.GetName(text);
  info.SetValue(0.5f);
  MvAudioMaster master;
  master.Open(nullptr);
  master.SetHostRoutes({info.RouteIn(master)});
  EXPECT_EQ(master.HostRoutes()[0].twin, nullptr);
  info.SetValueDeferred(0.5f, &master);
  master.Process(1);  // a route without a twin: the mark is cleared, nothing else
  EXPECT_FALSE(info.HasParkedValue());
}

struct PatchAdaptor : Adaptors {
  Module module;
  Owner owner;
  CPatchManager manager;
  Plug<float, MetaData_float> plug{datatype::kFloat, "0", &module};
  PatchParameter_base* p = nullptr;
  std::unique_ptr<param_info_new> info;
  void SetUp() override {
    Adaptors::SetUp();
    manager.SetOwner(&owner);
    plug.var.SetRange(0.0f, 10.0f);
    p = manager.GetOrCreateParameter(&plug, 0);
    std::vector<vst_parameter*> list;
    manager.CreateVstParameters(list);
    ASSERT_EQ(list.size(), 1u);
    info.reset(static_cast<param_info_new*>(list[0]));
    info->Bind(nullptr, FakeHost, 2);
  }
};

TEST_F(PatchAdaptor, UserChangeReportedOnceProgramChangeAndHostEchoNot) {
  plug.var.SetValue(4.0f);  // by the user
  ASSERT_EQ(g_automation.size(), 1u);
  EXPECT_EQ(g_automation[0].index, 2);
  EXPECT_FLOAT_EQ(g_automation[0].value, 0.4f);
  plug.var.SetValue(4.0f);
  EXPECT_EQ(g_automation.size(), 1u);
  manager.SetProgram(1);  // program change: cached follows, no report
  EXPECT_EQ(g_automation.size(), 1u);
  EXPECT_FLOAT_EQ(info->GetValue(), 0.0f);
  info->SetValue(0.7f);  // host write on the GUI thread: no echo
  EXPECT_EQ(g_automation.size(), 1u);
  EXPECT_FLOAT_EQ(plug.var.GetValue(), 7.0f);
  CString text;
  info->GetDisplay(text);
  EXPECT_EQ(text, "7.00");
  info->GetName(text);
  EXPECT_EQ(text, "Module");
  // A value from the DSP side that the host made is not reported back.
  const uint8_t ppc[] = {1, 0, 0, 0x20, 0x40};
  memory_msg_stream s(ppc, sizeof ppc);
  p->OnMessage(MessageId("ppc"), &s);
  EXPECT_EQ(g_automation.size(), 1u);
  EXPECT_FLOAT_EQ(info->GetValue(), 0.25f);
  // Hidden parameters get no adaptor.
  p->HiddenFromHostVariable().SetValue(true);
  std::vector<vst_parameter*> list;
  manager.CreateVstParameters(list);
  EXPECT_TRUE(list.empty());
}

// The block start of an engine with no modules: the route pass alone.
void BlockStart(MvAudioMaster& master) { ASSERT_TRUE(master.Process(1)); }

TEST_F(PatchAdaptor, AudioThreadWritesAreParkedUntilTheNextProcessCall) {
  MvAudioMaster master;
  master.Open(nullptr);
  dsp_patch_parameter_float twin;  // unbound: it keeps the value
  info->SetValueDeferred(0.25f, &master);
  EXPECT_FLOAT_EQ(info->GetValue(), 0.25f);
  // An engine built without the twin: its route has none.
  master.SetHostRoutes({info->RouteIn(master)});
  EXPECT_EQ(master.HostRoutes()[0].twin, nullptr);
  BlockStart(master);  // nothing, no crash
  master.RegisterTarget(&twin, p->GetHandle());
  master.SetHostRoutes({info->RouteIn(master)});
  EXPECT_EQ(master.HostRoutes()[0].twin, &twin);
  BlockStart(master);  // nothing parked any more
  EXPECT_EQ(twin.GetNormalised(), 0.0f);
  info->SetValueDeferred(0.75f, &master);
  EXPECT_EQ(twin.GetNormalised(), 0.0f);  // parked until the block start
  BlockStart(master);
  EXPECT_FLOAT_EQ(twin.GetNormalised(), 0.75f);
  info->SetValueDeferred(2.0f, &master);
  info->SetValueDeferred(std::nanf(""), &master);
  BlockStart(master);
  master.UnregisterTarget(&twin);
  EXPECT_EQ(twin.GetNormalised(), 0.0f);  // the last value, NaN as 0
}

// A panel parameter that names itself as its DSP twin.
struct ParkedSlider : Slider, HostValueSink {
  std::vector<float> applied;
  void SetHostValue(float x) override { applied.push_back(x); }
  HostValueSink* HostValueTwin() override { return this; }
};

TEST_F(Adaptors, PanelValuesParkedFromTheAudioThread) {
  ParkedSlider s;
  param_info info(&s);
  info.Bind(nullptr, FakeHost, 0);
  MvAudioMaster master;
  master.Open(nullptr);
  master.SetHostRoutes({info.RouteIn(master)});
  info.SetValueDeferred(3.0f, &master);
  EXPECT_EQ(info.GetValue(), 1.0f);
  BlockStart(master);
  BlockStart(master);
  EXPECT_EQ(s.applied, (std::vector<float>{1.0f}));
  // A GUI-thread write marks the value pending without asking for a pass:
  // the next pass hands down the value in force.
  info.SetValue(0.4f);
  BlockStart(master);
  EXPECT_EQ(s.applied, (std::vector<float>{1.0f}));
  info.SetValueDeferred(0.1f, &master);
  info.SetValue(0.6f);
  BlockStart(master);
  EXPECT_EQ(s.applied, (std::vector<float>{1.0f, 0.6f}));
}

}  // namespace
