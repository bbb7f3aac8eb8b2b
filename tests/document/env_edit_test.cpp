// The multistage envelope's document half: the default envelope of a new
// module, the text per program, the segment table handed to the DSP side,
// the editing operations, the archive record, and the table list that the
// DSP module reads (notification 7).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/container.h"
#include "document/modules/env_edit.h"
#include "modules/sources/envelopes/ug_envelope_ms.h"
#include "registry/module_registry.h"
#include "tests/document/doc_test_util.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/typed_modules.h"

namespace {

constexpr int kVersion = 95710;

std::unique_ptr<Ctl_Env_Edit> NewModule() {
  std::unique_ptr<CDocOb> o(GetModuleRegistry().CreateDocObject("Multistage Env"));
  auto* env = DYNAMIC_DOWNCAST(Ctl_Env_Edit, o.get());
  if (env) o.release();
  return std::unique_ptr<Ctl_Env_Edit>(env);
}

TEST(EnvEdit, ANewModuleHoldsTheDefaultTextInItsCurrentProgramOnly) {
  auto env = NewModule();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->GetReadoutText(0).str(), Ctl_Env_Edit::kDefaultText);
  EXPECT_EQ(env->GetReadoutText(1).str(), "");
  EXPECT_TRUE(env->Points().empty());  // parsed once loaded or changed
  env->ParseText(CString(Ctl_Env_Edit::kDefaultText));
  ASSERT_EQ(env->Points().size(), 3u);
  EXPECT_FLOAT_EQ(env->Points()[0].time, 0.1f);
  EXPECT_FLOAT_EQ(env->Points()[1].level, 0.8f);
  EXPECT_EQ(env->Sustain(), 1);
}

TEST(EnvEdit, TheSegmentTableGivesLevelsRatesAndKinds) {
  auto env = NewModule();
  env->ParseText(CString(Ctl_Env_Edit::kDefaultText));
  const auto t = env->BuildSegmentTable();
  ASSERT_EQ(t.size(), 4u);
  const EnvelopeSegmentPoint expected[] = {
      {1.0f, 10.0f, 0}, {0.8f, 0.6666667f, 1}, {0.0f, 1.3333334f, 2}, {0.0f, 10.0f, 2}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(t[i].level, expected[i].level) << i;
    EXPECT_FLOAT_EQ(t[i].rate, expected[i].rate) << i;
    EXPECT_EQ(t[i].kind, expected[i].kind) << i;
  }
  // Two points at one time: the level change over 0.0001 s. No "S": no sustain.
  env->ParseText(CString("(0.5,0.5)(0.5,0.1)(1,0)"));
  const auto u = env->BuildSegmentTable();
  EXPECT_EQ(env->Sustain(), -1);
  EXPECT_NEAR(u[1].rate, 0.4 / 0.0001, 1.0);
  EXPECT_EQ(u[0].kind, 0);
  EXPECT_EQ(u[2].kind, 2);
  // No points: only the closing entry.
  env->ParseText(CString(""));
  EXPECT_EQ(env->BuildSegmentTable().size(), 1u);
}

TEST(EnvEdit, TextsRoundTripAndHostileTextsParseSafely) {
  auto env = NewModule();
  env->ParseText(CString("(0.25,0.5)S(0.75,-0.25)(2,0)"));
  const CString written = env->WriteText();
  EXPECT_EQ(written.str(), "(0.250000,0.500000)S(0.750000,-0.250000)(2.000000,0.000000)");
  env->ParseText(written);
  EXPECT_EQ(env->WriteText().str(), written.str());
  struct Case {
    const char* text;
    size_t points;
  };
  for (const Case& c :
       {Case{"(1,2", 0}, Case{")(", 0}, Case{"(1)(2,3)", 0}, Case{",(1,2)", 0},
        Case{"(nan,inf)(1e999,-1e999)", 2}, Case{"garbage", 0}, Case{"S(0.1,0.2)S", 1}}) {
    env->ParseText(CString(c.text));
    EXPECT_EQ(env->Points().size(), c.points) << c.text;
    for (const auto& p : env->Points())
      EXPECT_TRUE(std::isfinite(p.time) && std::isfinite(p.level)) << c.text;
    (void)env->BuildSegmentTable();
  }
}

TEST(EnvEdit, EditsKeepTheLastPointAndTheOrderOfTimes) {
  auto env = NewModule();
  env->ParseText(CString(Ctl_Env_Edit::kDefaultText));
  env->Select(2);
  env->MoveSelected(5.0f, -0.5f);  // the last: its level stays 0
  EXPECT_FLOAT_EQ(env->Points()[2].level, 0.0f);
  EXPECT_FLOAT_EQ(env->Points()[2].time, 6.0f);
  env->OnCommand(Ctl_Env_Edit::kCmdDeleteSegment);  // not the last
  EXPECT_EQ(env->Points().size(), 3u);
  env->Select(1);
  env->MoveSelected(-1.0f, 2.0f);  // held at the point before, level at -1
  EXPECT_FLOAT_EQ(env->Points()[1].time, 0.1f);
  EXPECT_FLOAT_EQ(env->Points()[1].level, -1.0f);
  env->OnCommand(Ctl_Env_Edit::kCmdInsertSegment);  // the midpoint before it
  ASSERT_EQ(env->Points().size(), 4u);
  EXPECT_FLOAT_EQ(env->Points()[1].time, 0.1f);
  EXPECT_FLOAT_EQ(env->Points()[1].level, 0.0f);
  EXPECT_EQ(env->Sustain(), 2);  // the sustain point moved along
  env->Select(2);
  env->OnCommand(Ctl_Env_Edit::kCmdDeleteSegment);  // the sustain point
  EXPECT_EQ(env->Sustain(), -1);
  EXPECT_EQ(env->Selected(), -1);
  env->Select(0);
  env->OnCommand(Ctl_Env_Edit::kCmdSustainSegment);
  EXPECT_EQ(env->Sustain(), 0);
  env->OnCommand(Ctl_Env_Edit::kCmdSustainSegment);
  EXPECT_EQ(env->Sustain(), -1);
  // A drag's end stores the text for the current program.
  env->StoreText();
  EXPECT_EQ(env->GetReadoutText(0).str(), env->WriteText().str());
}

// A "Multistage Env" written by the docwriter with its texts per program.
std::unique_ptr<CContainer> LoadEnvelope(const std::vector<std::string>& texts) {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  docwriter::AddTypedModule(t, root, "Multistage Env", "Env", {}, "Ctl_Env_Edit");
  docwriter::DocModule& m = t.Module(1);
  m.value_type = DT_TEXT;
  m.texts = texts;
  return doctest::ReadTree(t.Write(root, kVersion), kVersion);
}

Ctl_Env_Edit* EnvOf(CContainer* root) {
  for (CUG* m : root->Modules())
    if (auto* e = DYNAMIC_DOWNCAST(Ctl_Env_Edit, m)) return e;
  return nullptr;
}

TEST(EnvEdit, LoadedRecordsParseTheCurrentProgramsText) {
  auto root = LoadEnvelope({"(0.2,0.9)S(0.5,0.3)(1.5,0)", "(1,1)(2,0)"});
  ASSERT_NE(root, nullptr);
  Ctl_Env_Edit* env = EnvOf(root.get());
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(env->Points().size(), 3u);
  EXPECT_FLOAT_EQ(env->Points()[1].level, 0.3f);
  EXPECT_EQ(env->Sustain(), 1);
  EXPECT_EQ(env->GetReadoutText(1).str(), "(1,1)(2,0)");
}

TEST(EnvEdit, EachChangeHandsTheDspModuleANewTableAndOldOnesAreFreed) {
  auto root = LoadEnvelope({Ctl_Env_Edit::kDefaultText});
  Ctl_Env_Edit* env = EnvOf(root.get());
  ASSERT_NE(env, nullptr);
  std::unique_ptr<ug_base> dsp(env->BuildDSP());
  auto* ms = dynamic_cast<ug_envelope_ms*>(dsp.get());
  ASSERT_NE(ms, nullptr);
  // Built: the first table, taken by the module (code 7 without an engine).
  ASSERT_EQ(env->TableCount(), 1u);
  EnvelopeSegmentTable* first = env->NewestSegmentTable();
  EXPECT_EQ(first->holders.load(), 1);
  EXPECT_EQ(ms->EndSegmentIndex(), 2);
  for (int i = 0; i < 5; ++i) {
    env->Select(0);
    env->OnCommand(Ctl_Env_Edit::kCmdInsertSegment);
  }
  // Each edit took the newest; tables nobody holds beyond the two newest go.
  EXPECT_EQ(ms->EndSegmentIndex(), 7);
  EXPECT_EQ(env->NewestSegmentTable()->holders.load(), 1);
  EXPECT_LE(env->TableCount(), 3u);
  // A program's own text reaches the module too (a program change).
  env->StorePatchValueText(0, CString("(0.5,0.5)(1,0)"));
  env->OnPatchValueChanged(false);
  EXPECT_EQ(ms->EndSegmentIndex(), 1);
  env->DetachDSP();
  EnvelopeSegmentTable* held = env->NewestSegmentTable();
  dsp.reset();  // the module lets go of its table
  EXPECT_EQ(held->holders.load(), 0);
}

}  // namespace
