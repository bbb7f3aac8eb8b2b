// Patch-parameter modules in a document: loading one gives its container a
// patch parameter named by the "Name" pin, exported to the host, with one
// value per program, in the range of "Min Value".."Max Value"; the panel
// features follow the value.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/container.h"
#include "document/modules/ui_param_modules.h"
#include "document/plug.h"
#include "modules/control/panel/ug_param_modules.h"
#include "params/patch_manager.h"
#include "params/vst_parameter.h"
#include "registry/module_registry.h"
#include "tests/document/doc_test_util.h"
#include "tools/docwriter/document_records.h"

namespace {

constexpr int kVersion = 95710;

struct FloatInDoc {
  docwriter::DocTree t;
  int root = -1, sub = -1, module = -1, value = -1, name = -1;
};

// A "PatchMemFloatIn" in a sub-container that has a patch memory of its own.
FloatInDoc FloatIn(const std::string& name, const std::string& max, bool with_record) {
  FloatInDoc d;
  auto& t = d.t;
  d.root = t.AddContainer(-1, "Container", "Root");
  d.sub = t.AddContainer(d.root, "Container", "Synth");
  d.module = t.AddModule(d.sub, "PatchMemFloatIn", "Cutoff module", "ui_param_float_in2");
  d.name = t.AddPinFeaturePlug(d.module, 0, "Name", DR_IN, DT_TEXT, name);
  d.value = t.AddPinFeaturePlug(d.module, 1, "Value", DR_IN, DT_FLOAT, "1");
  t.AddPinFeaturePlug(d.module, 2, "Animation Position", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(d.module, 3, "Min Value", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(d.module, 4, "Max Value", DR_IN, DT_FLOAT, max);
  t.AddPlug(d.module, 5, "");
  if (with_record) {
    t.AddPatchParameter(d.sub, d.value,
                        docwriter::FloatParameter(3, "Stored name", {2.0f, 4.0f, 15.0f}));
  } else {
    t.Module(d.sub).patch_memory = true;
  }
  return d;
}

CContainer* SubOf(CContainer* root) {
  for (CUG* m : root->Modules())
    if (auto* c = DYNAMIC_DOWNCAST(CContainer, m)) return c;
  return nullptr;
}

ui_param_float_in2* ModuleOf(CContainer* c) {
  for (CUG* m : c->Modules())
    if (auto* p = DYNAMIC_DOWNCAST(ui_param_float_in2, m)) return p;
  return nullptr;
}

TEST(PatchParameterModules, LoadedFloatInOwnsOneExportedParameterPerProgram) {
  FloatInDoc d = FloatIn("Cutoff", "20", true);
  std::string error;
  std::unique_ptr<CContainer> root =
      doctest::ReadTree(d.t.Write(d.root, kVersion), kVersion, &error);
  ASSERT_NE(root, nullptr) << error;
  CContainer* sub = SubOf(root.get());
  ASSERT_NE(sub, nullptr);
  ui_param_float_in2* module = ModuleOf(sub);
  ASSERT_NE(module, nullptr);
  CPatchManager* manager = sub->GetPatchManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager, root->GetPatchManager());

  // The loaded parameter, named by the "Name" pin, bound to "Value".
  ASSERT_EQ(manager->Parameters().size(), 1u);
  PatchParameter_base* p = manager->Parameters().begin()->second;
  EXPECT_EQ(p, module->GetParameter());
  EXPECT_EQ(p->GetName().str(), "Cutoff");
  EXPECT_EQ(module->Value()->Value(), 2.0f);

  // Exported under that name; normalised over "Min Value".."Max Value".
  std::vector<vst_parameter*> exported;
  manager->CreateVstParameters(exported);
  ASSERT_EQ(exported.size(), 1u);
  std::unique_ptr<vst_parameter> host(exported[0]);
  host->Bind(nullptr, nullptr, 0);
  CString text;
  host->GetName(text);
  EXPECT_EQ(text.str(), "Cutoff");
  EXPECT_FLOAT_EQ(host->GetValue(), 0.1f);

  // Program changes switch the value, the plug and the host's view.
  sub->SetProgram(2);
  EXPECT_EQ(module->Value()->Value(), 15.0f);
  EXPECT_EQ(module->FindPlug("Value")->GetValueText().str(), "15");
  EXPECT_FLOAT_EQ(host->GetValue(), 0.75f);
  sub->SetProgram(1);
  EXPECT_EQ(module->Value()->Value(), 4.0f);
  // The host sets the current program's value.
  host->SetValue(0.5f);
  EXPECT_EQ(module->Value()->Value(), 10.0f);
  sub->SetProgram(2);
  sub->SetProgram(1);
  EXPECT_EQ(module->Value()->Value(), 10.0f);

  // Renaming the pin renames the parameter, and the other way round.
  module->FindPlug("Name")->SetValueText("Brightness");
  EXPECT_EQ(p->GetName().str(), "Brightness");
  p->SetName("Tone");
  EXPECT_EQ(module->FindPlug("Name")->GetValueText().str(), "Tone");

  // Deleting the module takes its parameter out of the patch memory.
  host.reset();
  module->Delete();
  EXPECT_TRUE(manager->Parameters().empty());
  EXPECT_EQ(ModuleOf(sub), nullptr);
}

TEST(PatchParameterModules, FloatInWithoutAStoredParameterMakesOne) {
  FloatInDoc d = FloatIn("", "10", false);
  std::unique_ptr<CContainer> root = doctest::ReadTree(d.t.Write(d.root, kVersion), kVersion);
  ASSERT_NE(root, nullptr);
  CContainer* sub = SubOf(root.get());
  ui_param_float_in2* module = ModuleOf(sub);
  ASSERT_NE(module, nullptr);
  CPatchManager* manager = sub->GetPatchManager();
  ASSERT_EQ(manager->Parameters().size(), 1u);
  // No name on the pin: the module's title names it, and the pin shows it.
  EXPECT_EQ(module->GetParameter()->GetName().str(), "Cutoff module");
  EXPECT_EQ(module->FindPlug("Name")->GetValueText().str(), "Cutoff module");
  // A new value goes to the current program only.
  module->Value()->SetValue(7.0f);
  sub->SetProgram(4);
  EXPECT_EQ(module->Value()->Value(), 0.0f);  // the pin's default
  sub->SetProgram(0);
  EXPECT_EQ(module->Value()->Value(), 7.0f);
}

TEST(PatchParameterModules, FloatInPositionFollowsTheValueBetweenMinAndMax) {
  struct Case {
    float lo, hi, value, position;
  };
  for (const Case& c : {Case{0, 10, 2.5f, 0.25f}, Case{0, 10, 12, 1.2f}, Case{0, 10, -1, 0},
                        Case{10, 0, 12, -0.2f}, Case{10, 0, -1, 1}, Case{5, 5, 3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " value " << c.value);
    FloatInDoc d = FloatIn("x", "10", false);
    std::unique_ptr<CContainer> root = doctest::ReadTree(d.t.Write(d.root, kVersion), kVersion);
    ASSERT_NE(root, nullptr);
    ui_param_float_in2* m = ModuleOf(SubOf(root.get()));
    ASSERT_NE(m, nullptr);
    m->Minimum()->SetValue(c.lo);
    m->Maximum()->SetValue(c.hi);
    m->Value()->SetValue(c.value);
    EXPECT_NEAR(m->Position()->Value(), c.position, 1e-6f);
    // The value's range follows too (what the host normalises over).
    EXPECT_EQ(m->Value()->GetLower(), c.lo);
    EXPECT_EQ(m->Value()->GetUpper(), c.hi);
  }
  // A widget on the position moves the value.
  FloatInDoc d = FloatIn("x", "10", false);
  std::unique_ptr<CContainer> root = doctest::ReadTree(d.t.Write(d.root, kVersion), kVersion);
  ui_param_float_in2* m = ModuleOf(SubOf(root.get()));
  m->Position()->SetValue(0.25f);
  EXPECT_EQ(m->Value()->Value(), 2.5f);
}

TEST(PatchParameterModules, TheDspHalfIsBuiltWithItsTwoSharedPlugs) {
  FloatInDoc d = FloatIn("Cutoff", "10", true);
  std::unique_ptr<CContainer> root = doctest::ReadTree(d.t.Write(d.root, kVersion), kVersion);
  ASSERT_NE(root, nullptr);
  ui_param_float_in2* module = ModuleOf(SubOf(root.get()));
  std::unique_ptr<ug_base> dsp(module->BuildDSP());
  auto* pass = dynamic_cast<ug_param_float_in2*>(dsp.get());
  ASSERT_NE(pass, nullptr);
  ASSERT_EQ(pass->PlugCount(), 2);
  EXPECT_EQ(pass->GetPlug(0)->Value(), pass->GetPlug(1)->Value());
  EXPECT_EQ(pass->OutputPlug(), pass->GetPlug(1));
  EXPECT_EQ(pass->FindParameterPlug(0), pass->GetPlug(0));
  module->DetachDSP();
}

TEST(PatchParameterModules, NewModulesFromTheRegistryAreTheirDocumentClasses) {
  struct Case {
    const char* id;
    bool (*is)(CDocOb*);
  };
  const Case cases[] = {
      {"PatchMemFloatIn",
       [](CDocOb* o) { return DYNAMIC_DOWNCAST(ui_param_float_in2, o) != nullptr; }},
      {"PatchMemListIn2",
       [](CDocOb* o) { return DYNAMIC_DOWNCAST(ui_param_enum_in2, o) != nullptr; }},
      {"PatchMemListIn_B",
       [](CDocOb* o) { return DYNAMIC_DOWNCAST(ui_param_enum_in_B, o) != nullptr; }},
      {"Patch Mem - Text in",
       [](CDocOb* o) { return DYNAMIC_DOWNCAST(ui_param_text_in, o) != nullptr; }},
      {"PatchMemFloatOut",
       [](CDocOb* o) { return DYNAMIC_DOWNCAST(ui_param_float_out2, o) != nullptr; }},
      {"PatchMemFloatOutB",
       [](CDocOb* o) { return DYNAMIC_DOWNCAST(ui_param_float_out_b, o) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::unique_ptr<CDocOb> o(GetModuleRegistry().CreateDocObject(c.id));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(c.is(o.get()));
  }
  // "PatchMemListIn_B" has no DSP half.
  EXPECT_EQ(GetModuleRegistry().FindModule("PatchMemListIn_B")->CreateDspObject(), nullptr);
}

}  // namespace
