// Patch-parameter modules on the DSP side, driven by a real patch memory:
// the GUI side's patch parameter, its DSP twin in a DSP container, the
// setter, the watcher and both queues. Values are observed where the next
// module receives them, with their sample time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dsp_patch_manager.h"
#include "engine/patch_param_modules.h"
#include "engine/queues/ui_msg_target.h"
#include "module_test_util.h"
#include "modules/control/panel/ug_param_modules.h"
#include "modules/control/utility/ug_value_modules.h"
#include "registry/module_registry.h"
#include "support/graph_harness.h"
#include "tests/engine/patch_fixture.h"

namespace {

using modtest::ug_float_source;
using mvtest::GraphHarness;

// DSP plugs as the document build makes them for a module registered from
// a pin table: one per pin that reaches the DSP side, bound by the module.
template <class T>
T* FromPins(const char* id) {
  auto* m = new T();
  Module_Info* type = GetModuleRegistry().FindModule(id);
  if (type == nullptr) throw std::runtime_error(id);
  for (const InterfaceObject& pin : type->GetPins()) {
    const uint32_t f = pin.GetFlags();
    if ((f & IO_GUI_PLUG) && !(f & IO_PARAMETER)) continue;
    auto* plug = new UPlug(m, pin);
    m->BindPlugVariable(m->PlugCount(), plug);
    m->AddPlug(plug);
  }
  return m;
}

template <class T>
struct Change {
  int64_t time;
  T value;
  bool operator==(const Change&) const = default;
};

// Records each value that reaches its input of type D.
template <class T, int32_t D>
class ug_recorder : public ug_base {
 public:
  ug_base* Create() override { return new ug_recorder(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&value_, 0, "In", DR_IN, D, "", "", 0, "", nullptr);
  }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  void OnPlugStateChange(int64_t time, connector*, state_type) override {
    changes.push_back({time, value_});
  }
  std::vector<Change<T>> changes;

 private:
  T value_{};
};
using ug_float_recorder = ug_recorder<float, DT_FLOAT>;
using ug_enum_recorder = ug_recorder<int16_t, DT_ENUM>;
using ug_text_recorder = ug_recorder<std::string, DT_TEXT>;

// A container with one patch-parameter module whose "Value" (or "P") plug
// has a patch parameter in the GUI side's patch memory.
class ParamModuleTest : public ::testing::Test {
 protected:
  static constexpr int kBlock = 64;

  void SetUp() override { container = h.AddContainer(1); }

  // Adds the module (plugs from its pin table, or its own description).
  template <class T>
  T* AddModule(const char* id, bool own_plugs = false) {
    T* m = own_plugs ? new T() : FromPins<T>(id);
    h.AdoptInto(container, m);
    gui_module.handle = AllocateUiHandle();
    h.Master().RegisterTarget(m, gui_module.handle);
    return m;
  }

  // Engine build and first block: the DSP patch memory, "init", open.
  void Start() {
    manager.SetOwner(&owner);
    owner.master = &h.Master();
    manager.CreateDspPatchManager(container);
    h.Start();
    h.Master().SetDeferredMode(true);
    h.Run(kBlock, kBlock);
    PumpGui();
  }
  int PumpGui() {
    int n = 0;
    while (DispatchUiMessage(h.gui_queue)) ++n;
    return n;
  }
  int64_t Clock() { return h.Master().Clock(); }
  dsp_patch_parameter_base* Twin() {
    return container->GetPatchManager()->Parameters().at(0).get();
  }

  GraphHarness h{kBlock};
  ug_container* container = nullptr;
  ptest::Module gui_module;
  ptest::Owner owner;
  CPatchManager manager;
};

TEST_F(ParamModuleTest, FloatInPassesEveryParameterChangeOnAtItsSample) {
  auto* module = AddModule<ug_param_float_in2>("PatchMemFloatIn");
  ASSERT_EQ(module->PlugCount(), 2);
  auto* rec = h.AddTo<ug_float_recorder>(container);
  h.Connect(module, ug_param_float_in2::PN_VALUE_OUT, rec, 0);
  h.SetInput(module, ug_param_float_in2::PN_VALUE, "0");

  ptest::Plug<float, MetaData_float> plug{datatype::kFloat, "0", &gui_module};
  plug.var.SetRange(0.0f, 10.0f);
  PatchParameter_base* p = manager.GetOrCreateParameter(&plug, 0);
  p->MidiControllerVariable().SetValueQuiet(patch_controller::Controller(1));
  for (int k = 0; k < 3; ++k) {
    manager.SetProgram(k);
    plug.var.SetValue(2.0f + static_cast<float>(k));
  }
  manager.SetProgram(0);
  Start();
  // The stored value of program 0 from the first sample on, static.
  ASSERT_FALSE(rec->changes.empty());
  EXPECT_EQ(rec->changes.back(), (Change<float>{0, 2.0f}));
  EXPECT_EQ(module->Value(), 2.0f);

  // A program change: at the start of the next block.
  rec->changes.clear();
  manager.SetProgram(2);
  int64_t at = Clock();
  h.Run(kBlock, kBlock);
  EXPECT_EQ(rec->changes, (std::vector<Change<float>>{{at, 4.0f}}));

  // Host automation on the twin (audio thread, between blocks).
  rec->changes.clear();
  at = Clock();
  Twin()->SetNormalised(0.25f);
  h.Run(kBlock, kBlock);
  EXPECT_EQ(rec->changes, (std::vector<Change<float>>{{at, 2.5f}}));
  PumpGui();
  EXPECT_EQ(plug.var.GetValue(), 2.5f);

  // A learned controller moving in the middle of a block.
  rec->changes.clear();
  at = Clock() + 17;
  container->GetPatchManager()->OnMidiController(at, patch_controller::Controller(1), 0.5f);
  h.Run(kBlock, kBlock);
  EXPECT_EQ(rec->changes, (std::vector<Change<float>>{{at, 5.0f}}));
}

TEST_F(ParamModuleTest, ListAndTextInPassTheirProgramValues) {
  auto* list = AddModule<ug_param_enum_in2>("PatchMemListIn2");
  auto* list_rec = h.AddTo<ug_enum_recorder>(container);
  h.Connect(list, ug_param_enum_in2::PN_LIST_OUT, list_rec, 0);
  h.SetInput(list, ug_param_enum_in2::PN_VALUE, "0");
  ptest::Plug<short, MetaData_enum> list_plug{datatype::kEnum, "0", &gui_module};
  list_plug.var.list = "Off,Low,High=5";

  auto* text = new ug_param_text_in();
  h.AdoptInto(container, text);
  ptest::Module text_module;
  text_module.handle = AllocateUiHandle();
  h.Master().RegisterTarget(text, text_module.handle);
  auto* text_rec = h.AddTo<ug_text_recorder>(container);
  h.Connect(text, ug_param_text_in::PN_TEXT_OUT, text_rec, 0);
  h.SetInput(text, ug_param_text_in::PN_VALUE, "");
  ptest::Plug<CString, MetaData_filename> text_plug{datatype::kText, "", &text_module};

  manager.GetOrCreateParameter(&list_plug, 0);
  manager.GetOrCreateParameter(&text_plug, 0);
  manager.SetProgram(1);
  list_plug.var.SetValue(5);
  text_plug.var.SetValue("loop.wav");
  manager.SetProgram(0);
  list_plug.var.SetValue(1);
  text_plug.var.SetValue("kick.wav");
  Start();
  ASSERT_FALSE(list_rec->changes.empty());
  ASSERT_FALSE(text_rec->changes.empty());
  EXPECT_EQ(list_rec->changes.back(), (Change<int16_t>{0, 1}));
  EXPECT_EQ(text_rec->changes.back(), (Change<std::string>{0, "kick.wav"}));

  list_rec->changes.clear();
  text_rec->changes.clear();
  manager.SetProgram(1);
  const int64_t at = Clock();
  h.Run(kBlock, kBlock);
  EXPECT_EQ(list_rec->changes, (std::vector<Change<int16_t>>{{at, 5}}));
  EXPECT_EQ(text_rec->changes, (std::vector<Change<std::string>>{{at, "loop.wav"}}));
}

TEST_F(ParamModuleTest, FloatOutReportsEachChangeOfValueInOnce) {
  auto* module = AddModule<ug_param_float_out2>("PatchMemFloatOut");
  ASSERT_EQ(module->PlugCount(), 2);
  auto* source = h.AddTo<ug_float_source>(container);
  h.Connect(source, 0, module, ug_param_float_out2::PN_VALUE_IN);
  ptest::Plug<float, MetaData_float> plug{datatype::kFloat, "0", &gui_module};
  manager.GetOrCreateParameter(&plug, 0);
  Start();
  auto* watcher = dynamic_cast<ug_patch_param_watcher*>(container->GetPatchParamWatcher());
  ASSERT_NE(watcher, nullptr);
  EXPECT_EQ(watcher->WatchedCount(), 1u);

  source->Set(Clock() + 5, 3.5f);
  source->Set(Clock() + 40, 4.5f);
  h.Run(kBlock, kBlock);
  EXPECT_EQ(PumpGui(), 2);
  EXPECT_EQ(plug.var.GetValue(), 4.5f);
  // Nothing new on "Value In": no report, and "P" keeps the value.
  h.Run(kBlock * 4, kBlock);
  EXPECT_EQ(PumpGui(), 0);
  EXPECT_EQ(module->Value(), 4.5f);
}

// Voice copies are made from the descriptors: they must describe the same
// DSP plugs as the registered pins.
TEST(ParamModules, DescriptorsMatchTheRegisteredDspPins) {
  struct Case {
    const char* id;
    ug_base* module;
  };
  ug_param_float_in2 float_in;
  ug_param_enum_in2 enum_in;
  ug_param_float_out2 float_out;
  ug_float_to_volts to_volts;
  for (const Case& c : {Case{"PatchMemFloatIn", &float_in}, Case{"PatchMemListIn2", &enum_in},
                        Case{"PatchMemFloatOut", &float_out}, Case{"PatchMemFloatOutB", &float_out},
                        Case{"FloatToVolts", &to_volts}}) {
    SCOPED_TRACE(c.id);
    std::vector<const InterfaceObject*> pins;
    for (const InterfaceObject& pin : GetModuleRegistry().FindModule(c.id)->GetPins())
      if (!(pin.GetFlags() & IO_GUI_PLUG) || (pin.GetFlags() & IO_PARAMETER)) pins.push_back(&pin);
    InterfaceObjectArray described;
    c.module->DescribePlugs(described);
    ASSERT_EQ(described.size(), pins.size());
    for (std::size_t i = 0; i < pins.size(); ++i) {
      EXPECT_EQ(described[i].GetName(), pins[i]->GetName());
      EXPECT_EQ(described[i].GetDirection(), pins[i]->GetDirection());
      EXPECT_EQ(described[i].GetDataType(), pins[i]->GetDataType());
    }
  }
}

}  // namespace
