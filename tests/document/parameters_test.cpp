// Document objects as parameters: program switching through the container
// and its "Program" parameter, per-program values through the host chunk,
// the host parameter list, parameter iterators, features and GUI plug
// bindings.
#include <gtest/gtest.h>

#include <cstring>

#include "doc_test_util.h"
#include "document/control.h"
#include "document/extra_parameters.h"
#include "document/iterators.h"
#include "document/line.h"
#include "document/plug_family.h"
#include "params/patch_manager.h"
#include "params/vst_parameter.h"
#include "registry/module_registration.h"
#include "registry/module_registry.h"

namespace {

// A control that reports to the host as an output (a meter).
class MeterControl : public CControl {
 public:
  using CControl::CControl;
  bool IsOutput() override { return true; }
};

const pin_registration kKnobPins[] = {
    {u"Ignore Program Change", 3, 4, u"0", u"", 0},
    {u"Value Out", 1, 6, u"", u"", 0},
};
const pin_registration kGuiPins[] = {
    {u"Gui Out", 1, 6, u"", u"", 0x400},
    {u"Gui In", 0, 6, u"2.5", u"", 0x400},
};

void RegisterTypes() {
  static const bool done = [] {
    doctest::RegisterTestTypes();
    Module_Registry& r = GetModuleRegistry();
    r.RegisterStatic({0, "Test Meter", 0, 0,
                      [](Module_Info* type) -> CDocOb* {
                        auto* meter = new MeterControl(type);
                        meter->SetValueType(ControlValueType::kDouble);
                        return meter;
                      },
                      nullptr, 0x1180, kKnobPins, 2});
    r.RegisterStatic({0, "Test Gui", 0, 0,
                      [](Module_Info* type) -> CDocOb* { return new CUG(type); }, nullptr, 0x1180,
                      kGuiPins, 2});
    return true;
  }();
  (void)done;
}

template <class T = CUG>
T* Make(const char* id) {
  RegisterTypes();
  return DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(id));
}

struct Listener : Notifiable {
  void OnNotify(Notifier*, int code, void* data) override {
    seen.emplace_back(code, reinterpret_cast<intptr_t>(data));
  }
  std::vector<std::pair<int, intptr_t>> seen;
};

// A root container with two knobs ("Cutoff", "Attack") and a meter.
struct Bank {
  Bank() {
    RegisterTypes();
    root = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    root->SetDocument(&doc);
    for (const char* title : {"Cutoff", "Attack"}) {
      CControl* knob = Make<CControl>("Test Knob");
      knob->StoreTitle(title);
      root->AddChildNotify(knob);
      knobs.push_back(knob);
    }
    meter = Make<CControl>("Test Meter");
    meter->StoreTitle("Level");
    root->AddChildNotify(meter);
    root->Init(false);
    for (int program = 0; program < 128; ++program) {
      knobs[0]->SetPatchValue(program, program * 0.05);
      knobs[1]->SetPatchValue(program, 6.0 - program * 0.01);
    }
  }
  doctest::DocumentDouble doc;
  std::unique_ptr<CContainer> root;
  std::vector<CControl*> knobs;
  CControl* meter;
};

TEST(ContainerPrograms, SwitchingChangesTheControlsValues) {
  Bank b;
  Listener knob_seen, program_seen;
  b.knobs[0]->generic_parameter::AddListener(&knob_seen);
  generic_parameter* program = b.root->FindParameter("Program", false);
  ASSERT_TRUE(program);
  program->AddListener(&program_seen);

  EXPECT_EQ(b.knobs[0]->GetValueText(), "0.000");
  b.root->SetProgram(20);
  EXPECT_EQ(b.knobs[0]->GetValueText(), "1.00");
  EXPECT_EQ(b.knobs[1]->GetValueText(), "5.80");
  EXPECT_EQ(program->GetValueText(), "20");
  // The control tells its widgets that the engine or a program changed
  // the value (data 1: not echoed to the host).
  EXPECT_EQ(knob_seen.seen, (std::vector<std::pair<int, intptr_t>>{{31, 1}}));
  EXPECT_EQ(program_seen.seen.size(), 1u);

  // The "Program" parameter switches programs too (the shell's watcher).
  program->SetValueText("40");
  EXPECT_EQ(b.root->GetCurrentPatch(), 40);
  EXPECT_EQ(b.knobs[0]->GetValueText(), "2.00");
  EXPECT_EQ(b.root->GetPatchManager()->GetProgram(), 40);

  // "Program Name" lists the 128 names with their values.
  generic_parameter* names = b.root->FindParameter("Program Name", false);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->GetEnumList().str().rfind("Patch   1=0,Patch   2,", 0), 0u);
  EXPECT_EQ(names->GetMax(), 127);
  names->SetValueText("Brass");
  EXPECT_EQ(b.root->GetProgramName(40), "Brass");
  EXPECT_EQ(names->GetValueText(), "Brass");
  EXPECT_EQ(b.root->FindParameter("Skin", false)->GetValueText(), "0");

  b.knobs[0]->generic_parameter::RemoveListener(&knob_seen);
  program->RemoveListener(&program_seen);
}

int32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

std::vector<uint8_t> Chunk(CContainer& c, bool program) {
  const uint8_t* data = nullptr;
  const size_t size = c.GetChunk(&data, program);
  return std::vector<uint8_t>(data, data + size);
}

TEST(ContainerPrograms, ValuesSurviveABankChunk) {
  Bank b;
  auto* patch = new FloatPatchParameter(0.5f);
  patch->SetName("Drive");
  b.root->GetPatchManager()->AddParameter(patch);
  b.root->SetProgram(7);
  patch->SetNormalised(0.2f);  // 2.0 in program 7
  b.root->SetProgramNameAt(7, "Lead");

  const std::vector<uint8_t> bank = Chunk(*b.root, false);
  ASSERT_GE(bank.size(), 24u);
  EXPECT_EQ(Word(bank, 0), kChunkTag);
  EXPECT_EQ(Word(bank, 4), 2);   // two knobs (the meter's reading is not stored)
  EXPECT_EQ(Word(bank, 8), 1);   // one patch parameter
  EXPECT_EQ(Word(bank, 20), 0);  // its handle
  EXPECT_EQ(Word(bank, 24), 128);

  for (int program = 0; program < 128; ++program) b.knobs[0]->SetPatchValue(program, 9.0);
  patch->SetNormalised(0.9f);
  b.root->SetProgramNameAt(7, "Changed");

  ASSERT_EQ(b.root->SetChunk(bank.data(), bank.size(), false), 0);
  EXPECT_DOUBLE_EQ(b.knobs[0]->GetPatchValue(3), 0.15);
  EXPECT_DOUBLE_EQ(b.knobs[0]->GetPatchValue(127), 6.35);  // the readout's two decimals
  EXPECT_EQ(b.knobs[0]->GetValueText(), "0.350");
  EXPECT_FLOAT_EQ(patch->GetProgramValue(7), 2.0f);
  EXPECT_EQ(b.root->GetProgramName(7), "Lead");

  // Damaged chunks are refused without a crash; what was read stays.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{40}, bank.size() - 1})
    EXPECT_EQ(b.root->SetChunk(bank.data(), cut, false), -1) << cut;
}

TEST(ContainerPrograms, APresetChunkHoldsOnlyTheCurrentProgram) {
  Bank b;
  b.root->SetProgram(3);
  const std::vector<uint8_t> preset = Chunk(*b.root, true);
  EXPECT_EQ(Word(preset, 12 + 4 * 2), 1);  // P after the knobs' two ids (no patch parameters)

  b.knobs[0]->SetPatchValue(3, 8.0);
  b.knobs[0]->SetPatchValue(4, 8.0);
  ASSERT_EQ(b.root->SetChunk(preset.data(), preset.size(), true), 0);
  EXPECT_DOUBLE_EQ(b.knobs[0]->GetPatchValue(3), 0.15);
  EXPECT_DOUBLE_EQ(b.knobs[0]->GetPatchValue(4), 8.0);

  // A container without a patch memory of its own uses its outer one's.
  auto* sub = Make<CContainer>("Test Sub");
  b.root->AddChildNotify(sub);
  EXPECT_EQ(sub->GetPatchManager(), b.root->GetPatchManager());
}

TEST(HostParameters, InputsBeforeOutputsEachByName) {
  Bank b;
  auto* drive = new FloatPatchParameter(0.5f);
  drive->SetName("Drive");
  b.root->GetPatchManager()->AddParameter(drive);
  auto* hidden = new FloatPatchParameter(0.5f);
  hidden->SetName("Hidden");
  hidden->HiddenFromHostVariable().SetValue(true);
  b.root->GetPatchManager()->AddParameter(hidden);

  std::vector<vst_parameter*> list;
  b.root->CreateVstParameters(list);
  std::vector<std::string> names;
  for (vst_parameter* p : list) {
    CString name;
    p->GetName(name);
    names.push_back(name.str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Attack", "Cutoff", "Drive", "Level"}));
  EXPECT_TRUE(list.back()->IsOutput());
  // The adaptors read the controls' current values.
  list[1]->Bind(nullptr, nullptr, 1);
  b.root->SetProgram(20);
  CString display;
  list[1]->GetDisplay(display);
  EXPECT_EQ(display, "1.00");
  for (vst_parameter* p : list) delete p;
}

TEST(ParameterLists, PlugsThenExtraParameters) {
  Bank b;
  auto names = [](HasParameters* object) {
    std::vector<std::string> out;
    auto it = object->CreateParameterIterator();
    for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem()->GetName().str());
    return out;
  };
  // A knob: its parameter plug (the output is not user-named), "Hint"
  // first among the extras, then "Title".
  EXPECT_EQ(names(b.knobs[0]),
            (std::vector<std::string>{"Ignore Program Change", "Hint", "Title"}));
  // The container: its plugs (the feature plugs first), its extras, then
  // the controls inside (children are kept newest first).
  const std::vector<std::string> container = names(b.root.get());
  ASSERT_GE(container.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(container.begin(), container.begin() + 3),
            (std::vector<std::string>{"Controls on Parent", "Controls on Module",
                                      "Ignore Program Change"}));
  EXPECT_EQ(std::vector<std::string>(container.end() - 7, container.end()),
            (std::vector<std::string>{"Title", "Skin", "Program", "Program Name", "Level", "Attack",
                                      "Cutoff"}));
  // FindParameter takes the first match with the wanted program use.
  EXPECT_EQ(b.root->FindParameter("Cutoff", true), b.knobs[0]);
  b.knobs[0]->FindPlug("Ignore Program Change")->SetValueText("1");
  EXPECT_EQ(b.root->FindParameter("Cutoff", true), nullptr);
  EXPECT_EQ(b.root->FindParameter("Cutoff", false), b.knobs[0]);

  generic_parameter* title = b.knobs[1]->FindParameter("Title", false);
  title->SetValueText("Decay");
  EXPECT_EQ(b.knobs[1]->GetTitle(), "Decay");
  generic_parameter* hint = b.knobs[1]->FindParameter("Hint", false);
  hint->SetValueText("tip");
  EXPECT_EQ(b.knobs[1]->GetLabel(), "tip");
}

TEST(Features, OptionsAndTitleAreVariables) {
  Bank b;
  auto* sub = Make<CContainer>("Test Sub");
  b.root->AddChildNotify(sub);
  sub->Init(false);
  CPlug2* ignore = sub->FindPlug("Ignore Program Change");
  ASSERT_TRUE(ignore);
  EXPECT_EQ(ignore->GetBoundVariable(), FindFeatureVariableByName(sub, "Ignore Program Change"));
  EXPECT_TRUE(sub->FollowsOuterPrograms());
  b.doc.running = true;
  ignore->SetValueText("1");
  EXPECT_TRUE(sub->IgnoresProgramChange());
  EXPECT_EQ(b.doc.starts, 1);  // the engine restarts for the new program context
  EXPECT_EQ(ignore->GetValueText(), "1");

  Listener parent_seen;
  b.root->AddListener(&parent_seen);
  SetFeatureValueText(FindFeatureVariableByName(sub, "Controls on Parent"), "1", false);
  EXPECT_TRUE(sub->ControlsOnParent());
  EXPECT_EQ(parent_seen.seen.back().first, notify::kChildTitleChanged);

  // "Short Name" is the module's title.
  auto* title = dynamic_cast<variable_base<CString, MetaData_filename>*>(
      FindFeatureVariableByName(b.knobs[0], "Short Name"));
  ASSERT_TRUE(title);
  title->SetValue("Resonance");
  EXPECT_EQ(b.knobs[0]->GetTitle(), "Resonance");
  EXPECT_EQ(b.knobs[0]->GetName(), "Resonance");
  EXPECT_TRUE(b.doc.modified);
  b.root->RemoveListener(&parent_seen);
}

TEST(Features, GuiPlugsBindAcrossAWire) {
  Bank b;
  CUG* source = Make("Test Gui");
  CUG* target = Make("Test Gui");
  b.root->AddChildNotify(source);
  b.root->AddChildNotify(target);
  source->Init(false);
  target->Init(false);
  CPlug2* out = source->FindPlug("Gui Out");
  CPlug2* in = target->FindPlug("Gui In");
  ASSERT_TRUE(out && in);
  EXPECT_EQ(in->GetValueText(), "2.5");  // the new variable starts with the plug's value
  auto* control = dynamic_cast<control_std<float, MetaData_float>*>(out->GetBoundControl());
  ASSERT_TRUE(control);
  EXPECT_FALSE(control->IsAttached());

  ASSERT_TRUE(out->ConnectTo(in));
  EXPECT_TRUE(control->IsAttached());
  control->SetValue(4.0f);
  EXPECT_EQ(in->GetValueText(), "4");

  // Deleting the wire takes the control off the variable.
  in->DisconnectAll();
  EXPECT_FALSE(control->IsAttached());
  // A destroyed variable leaves a bound control detached, not dangling.
  ASSERT_TRUE(out->ConnectTo(in));
  target->Delete();
  EXPECT_FALSE(control->IsAttached());
}

}  // namespace

namespace {

TEST(ContainerPrograms, APatchParameterForAPlugOutsideTheTreeIsRefused) {
  Bank b;
  CUG* stray = Make("Test Osc");  // never added to the tree
  auto* parameter = new FloatPatchParameter(1.0f);
  parameter->SetPlug(stray->FindPlug("Pitch"), 0);
  b.root->GetPatchManager()->AddParameter(parameter);
  EXPECT_THROW(b.root->LinkLoadedTree(), CArchiveException);

  parameter->SetPlug(b.knobs[0]->FindPlug("Ignore Program Change"), 0);
  EXPECT_NO_THROW(b.root->LinkLoadedTree());
  b.root->GetPatchManager()->RemoveParametersOf(b.knobs[0]);
  delete stray;
}

}  // namespace

namespace {

TEST(Features, ControlledPlugsGetTheirVariablesWhenLoaded) {
  CPlugControled out;
  out.SetDirection(DR_OUT);
  out.SetDataType(DT_FSAMPLE);
  out.Init(true);
  auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(out.GetBoundVariable());
  ASSERT_TRUE(v);
  v->SetValue(3.5f);  // a panel widget writes: the plug's value follows
  EXPECT_EQ(out.GetStoredValueText(), "3.5");
  EXPECT_EQ(out.GetValueText(), "3.5");

  // An input gets a relay; until it follows a variable the plug reads its
  // own text.
  CPlugControled in;
  in.SetDataType(DT_FLOAT);
  in.AssignValueText("1.25");
  in.Init(true);
  auto* relay = dynamic_cast<generic_control*>(in.GetBoundVariable());
  ASSERT_TRUE(relay);
  EXPECT_FALSE(relay->IsAttached());
  EXPECT_EQ(in.GetValueText(), "1.25");
  float_variable source(7.0f);
  ASSERT_TRUE(relay->Attach(&source));
  EXPECT_EQ(in.GetValueText(), "7");
}

}  // namespace
