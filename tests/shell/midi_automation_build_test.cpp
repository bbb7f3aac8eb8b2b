// The engine build of a container's hidden MIDI modules: the automator and
// its output made together, recorded in the container that serves their
// programs, the output lending its "MIDI Out", panel controls with a MIDI
// controller wired to both, and "Patch Select" following the container's
// program both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "document/container.h"
#include "document/control.h"
#include "document/modules/midi_automator.h"
#include "document/modules/patch_select.h"
#include "document/plug.h"
#include "engine/ug_container.h"
#include "modules/control/midi/ug_midi_automator.h"
#include "modules/control/midi/ug_midi_device.h"
#include "modules/control/panel/ug_control.h"
#include "modules/control/panel/ug_patch_sel.h"
#include "registry/module_info.h"
#include "registry/module_registry.h"
#include "shell/sound_engine.h"

namespace {

class Host : public EngineHost {
 public:
  void ShowEngineMessage(const std::string&) override {}
};

// A panel control that MIDI may move.
class ug_build_knob : public ug_control {
 public:
  ug_base* Create() override { return new ug_build_knob(); }
  void DescribePlugs(InterfaceObjectArray& list) override { ug_control::DescribePlugs(list); }
};

class MidiKnob : public CControl {
 public:
  explicit MidiKnob(Module_Info* type) : CControl(type) {}
  bool IsMidiControllable() override { return true; }
};

const char* RegisterKnob() {
  static const bool done = GetModuleRegistry().RegisterModule(new Module_Info(
      "Build Test Knob", "Test", 0, 0, [](Module_Info* t) -> CDocOb* { return new MidiKnob(t); },
      [](Module_Info*) -> ug_base* { return new ug_build_knob(); }, 0x1180, -1));
  (void)done;
  return "Build Test Knob";
}

template <class T = CUG>
T* Add(CContainer* c, const char* id) {
  auto* m = DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(id));
  EXPECT_NE(m, nullptr) << id;
  c->AddChildNotify(m);
  return m;
}

struct Patch {
  Patch() {
    top = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    top->Init(false);
    plugin = Add<CContainer>(top.get(), "Container");
  }
  bool Start() { return engine.StartSoundEngineForHost(top.get(), 64, 44100.0); }
  ug_container* Dsp(CContainer* c) { return dynamic_cast<ug_container*>(c->GetDspObject()); }

  Host host;
  std::unique_ptr<CContainer> top;
  SoundEngine engine{&host};
  CContainer* plugin;
};

bool Joined(UPlug* from, UPlug* to) {
  for (const connector* c : from->Connections())
    if (c->output == from && c->input == to) return true;
  return false;
}

// How many of `from`'s connections reach `to`: directly, or through the
// adder the engine puts in front of an input with several sources.
int Paths(UPlug* from, UPlug* to) {
  int n = 0;
  for (const connector* c : from->Connections()) {
    if (c->output != from || c->input == nullptr) continue;
    if (c->input == to) {
      ++n;
      continue;
    }
    auto* adder = dynamic_cast<ug_adder_midi*>(c->input->UG());
    if (adder == nullptr) continue;
    for (const connector* out : adder->GetPlug(0)->Connections())
      if (out->output == adder->GetPlug(0) && out->input == to) ++n;
  }
  return n;
}

}  // namespace

TEST(MidiAutomatorBuild, BothObjectsJoinTheContainerThatServesTheirPrograms) {
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    Patch p;
    auto* automator = Add<CMidiAutomator>(p.plugin, "MIDI Automator");
    automator->SetDisabled(disabled);
    ASSERT_TRUE(p.Start());
    // The plug-in container follows the top's programs: the top records them.
    ug_container* owner = p.Dsp(p.top.get());
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(p.Dsp(p.plugin)->MidiAutomationInput(), nullptr);
    if (disabled) {
      EXPECT_EQ(owner->MidiAutomationInput(), nullptr);
      EXPECT_EQ(owner->MidiAutomationOutput(), nullptr);
      EXPECT_EQ(automator->GetDspObject(), nullptr);
      continue;
    }
    auto* dsp = dynamic_cast<ug_midi_automator*>(automator->GetDspObject());
    ASSERT_NE(dsp, nullptr);
    ug_midi_automator_out* output = automator->GetOutputObject();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(owner->MidiAutomationInput(), dsp);
    EXPECT_EQ(owner->MidiAutomationOutput(), output);
    EXPECT_EQ(output->Automator(), dsp);
    EXPECT_EQ(output->PatchContainer(), owner);
    EXPECT_EQ(dsp->FindPlug("MIDI Out")->Proxy(), output->FindPlug("MIDI Out"));
  }
}

TEST(MidiAutomatorBuild, ControlsWithAControllerAreWiredToTheHiddenModules) {
  const char* knob_type = RegisterKnob();
  Patch p;
  auto* automator = Add<CMidiAutomator>(p.plugin, "MIDI Automator");
  auto* on_7 = Add<CControl>(p.plugin, knob_type);
  auto* none = Add<CControl>(p.plugin, knob_type);
  ASSERT_TRUE(on_7->FindPlug("MIDI Controller ID"));
  on_7->SetMidiControllerId(7);
  none->SetMidiControllerId(-1);
  // A wire from the automator's "MIDI Out" carries what the output sends.
  CUG* midi_out = Add(p.plugin, "MIDI Out");
  ASSERT_TRUE(automator->FindPlug("MIDI Out")->ConnectTo(midi_out->FindPlug("MIDI In")));
  ASSERT_TRUE(p.Start());

  auto* dsp = automator->GetDspObject();
  ug_midi_automator_out* output = automator->GetOutputObject();
  ASSERT_TRUE(dsp && output);
  UPlug* hidden_out = dsp->FindPlug("Hidden Output");
  UPlug* hidden_in = output->FindPlug("Hidden Input");
  ug_base* k7 = on_7->GetDspObject();
  ug_base* k0 = none->GetDspObject();
  ASSERT_TRUE(k7 && k0);
  EXPECT_TRUE(Joined(hidden_out, k7->FindPlug("MIDI In")));
  EXPECT_TRUE(Joined(k7->FindPlug("MIDI Out"), hidden_in));
  EXPECT_FALSE(k0->FindPlug("MIDI In")->IsConnected());
  EXPECT_FALSE(k0->FindPlug("MIDI Out")->IsConnected());
  EXPECT_TRUE(Joined(output->FindPlug("MIDI Out"), midi_out->GetDspObject()->FindPlug("MIDI In")));
}

TEST(MidiAutomatorBuild, EachHiddenConnectionIsMadeOnceWhateverTheChildOrder) {
  // A plain sub-container (no module that keeps a DSP container) puts its
  // modules into its parent's: its knob joins the parent's hidden MIDI too.
  const char* knob_type = RegisterKnob();
  std::array<int, 3> order = {0, 1, 2};  // automator, knob, sub-container
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    Patch p;
    CMidiAutomator* automator = nullptr;
    CControl* knob = nullptr;
    CControl* inner = nullptr;
    for (int child : order) {
      if (child == 0) automator = Add<CMidiAutomator>(p.plugin, "MIDI Automator");
      if (child == 1) knob = Add<CControl>(p.plugin, knob_type);
      if (child == 2) inner = Add<CControl>(Add<CContainer>(p.plugin, "Container"), knob_type);
    }
    knob->SetMidiControllerId(7);
    inner->SetMidiControllerId(5);
    ASSERT_TRUE(p.Start());

    UPlug* hidden_out = automator->GetDspObject()->FindPlug("Hidden Output");
    UPlug* hidden_in = automator->GetOutputObject()->FindPlug("Hidden Input");
    for (CControl* k : {knob, inner}) {
      ug_base* dsp = k->GetDspObject();
      ASSERT_NE(dsp, nullptr);
      EXPECT_EQ(dsp->Container(), p.Dsp(p.plugin));
      // One source: no adder in front of the knob's "MIDI In".
      EXPECT_EQ(dsp->FindPlug("MIDI In")->Connections().size(), 1u);
      EXPECT_EQ(Paths(hidden_out, dsp->FindPlug("MIDI In")), 1);
      EXPECT_EQ(Paths(dsp->FindPlug("MIDI Out"), hidden_in), 1);
    }
    // Nothing else in the container takes a hidden connection twice
    // (parameter setters and watchers included).
    for (ug_base* m : p.Dsp(p.plugin)->GetVoiceAt(0)->Modules()) {
      if (UPlug* in = m->FindPlug("MIDI In")) {
        EXPECT_LE(Paths(hidden_out, in), 1) << m->GetTypeName();
      }
      if (UPlug* out = m->FindPlug("MIDI Out")) {
        EXPECT_LE(Paths(out, hidden_in), 1) << m->GetTypeName();
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(PatchSelectBuild, TheTwinFollowsTheContainersProgramAndSelectsItBack) {
  Patch p;
  auto* select = Add<Ctl_PatchSel>(p.plugin, "Patch Select");
  p.plugin->Init(false);
  p.plugin->SetProgram(4);
  ASSERT_TRUE(p.Start());
  auto* twin = dynamic_cast<ug_patch_sel*>(select->GetDspObject());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->GetProgram(), 4);

  p.plugin->SetProgram(6);
  EXPECT_EQ(twin->GetProgram(), 6);

  // The twin took a program from MIDI: the refresh selects it; a program
  // past the MIDI range is left alone.
  twin->SetProgram(130);
  select->Refresh();
  EXPECT_EQ(p.plugin->GetCurrentPatch(), 6);
  twin->SetProgram(9);
  select->Refresh();
  EXPECT_EQ(p.plugin->GetCurrentPatch(), 9);
  EXPECT_EQ(twin->GetProgram(), 9);
}
