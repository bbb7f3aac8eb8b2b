// The hosted plug-in's parameters and programs as the module's own: names,
// values and texts straight from the plug-in, notifications, the program
// parameters, program copies and bank and program files of the parameter
// kind. The test plug-in "Knobs" keeps its programs as parameter values.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "doc_test_util.h"
#include "document/container.h"
#include "document/modules/vst_plugin.h"
#include "document/node_visitor.h"
#include "document/plug.h"
#include "registry/module_info.h"
#include "registry/module_registry.h"
#include "support/message_capture.h"

namespace {

const std::string kPlugins = std::string(MV_BINARY_DIR) + "/tests/plugins/";
// Slots 0 to 40 belong to the plug-in's own parameters; the two program parameters follow at 41
// and 42.
constexpr int kKnobsParams = 41;

// Keeps the codes in order of arrival. It is a local of the test while the module belongs to the
// fixture and lives longer, so each test removes the listener before it ends.
struct Counter : Notifiable {
  std::vector<int> codes;
  void OnNotify(Notifier*, int code, void*) override { codes.push_back(code); }
};

class HostedParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the framework skip the test body, so the tests can rely on a
    // loaded plug-in.
    ASSERT_TRUE(module.LoadPlugin(kPlugins + "vst_knobs.so"));
    dir = std::filesystem::temp_directory_path() /
          ("mv_hosted_params_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The pointer stays owned by the module and may be null, since a skipped parameter keeps its
  // slot. The index is not checked.
  parameter_vst* Param(int index) { return module.HostedParameters()[index].get(); }
  parameter_vst* ProgramName() { return Param(kKnobsParams); }
  parameter_vst* Program() { return Param(kKnobsParams + 1); }
  // Value and SetValue call the plug-in's own functions, past the module's parameter objects. A
  // test can therefore see whether a write really arrived, or change a value behind the module's
  // back.
  float Value(int index) {
    AEffect* e = module.Wrapper().Effect();
    return e->getParameter(e, index);
  }
  void SetValue(int index, float v) {
    AEffect* e = module.Wrapper().Effect();
    e->setParameter(e, index, v);
  }
  std::string Path(const char* name) { return (dir / name).string(); }

  Ctl_VST_Plugin module;
  std::filesystem::path dir;
};

TEST_F(HostedParameters, EachNamedParameterIsOneOfTheModulesParametersThenTheProgramOnes) {
  // 41 + 2 = 43 slots, the empty one at 40 included.
  ASSERT_EQ(module.HostedParameters().size(), static_cast<size_t>(kKnobsParams + 2));
  // An empty name above index 32 is no parameter; below it, it is one.
  EXPECT_EQ(Param(40), nullptr);
  ASSERT_NE(Param(10), nullptr);
  std::vector<std::string> names;
  auto it = module.CreateParameterIterator();
  // The iterator passes over the empty slot, so positions shift behind it: "Program Name" is slot
  // 41 of HostedParameters but the 40th name here, counting from 0.
  for (it->First(); !it->IsDone(); it->Next()) names.push_back(it->CurrentItem()->GetName().str());
  ASSERT_GE(names.size(), static_cast<size_t>(kKnobsParams + 1));
  EXPECT_EQ(names[0], "Gain");
  EXPECT_EQ(names[10], "");
  EXPECT_EQ(names[39], "P39");
  EXPECT_EQ(names[40], "Program Name");
  EXPECT_EQ(names[41], "Program");

  parameter_vst* gain = Param(0);
  EXPECT_EQ(gain->GetDataType(), datatype::kHostFloat);
  EXPECT_EQ(gain->GetLabel().str(), "Gain");
  EXPECT_EQ(gain->GetUnitLabel().str(), "x");
  // Knobs starts parameter 0 at a value that tells its programs apart: 1/8 in program 0 and, as a
  // later test checks, 3/8 in program 2.
  EXPECT_EQ(gain->GetNormalised(), 0.125f);
  // The value text is the number with six decimals, while the display text is a shorter form of
  // the same 0.125.
  EXPECT_EQ(gain->GetValueText().str(), "0.125000");
  EXPECT_EQ(gain->GetDisplayText().str(), "0.125");
  EXPECT_TRUE(gain->IsHostAutomatable());
  EXPECT_FALSE(Param(1)->IsHostAutomatable());
  EXPECT_TRUE(gain->UsesPatchMemory());
  EXPECT_FALSE(gain->IsMidiAutomatable());
  EXPECT_EQ(gain->GetMidiControllerId(), -1);
  EXPECT_EQ(gain->GetMidiNrpn(), 0);
}

TEST_F(HostedParameters, WritesReachThePluginAndOnlyTheNormalisedOneNotifies) {
  Counter c;
  Param(0)->AddListener(&c);
  // Setting the text changes the plug-in but stays silent; only SetNormalised below sends a code
  // to the listeners.
  Param(0)->SetValueText("0.25");
  EXPECT_EQ(Value(0), 0.25f);
  EXPECT_TRUE(c.codes.empty());
  Param(0)->SetNormalised(0.75f);
  EXPECT_EQ(Value(0), 0.75f);
  EXPECT_EQ(c.codes, std::vector<int>{31});
  Param(0)->RemoveListener(&c);
}

TEST_F(HostedParameters, ProgramParametersSelectAndRenameThePluginsPrograms) {
  parameter_vst* name = ProgramName();
  parameter_vst* program = Program();
  EXPECT_EQ(name->GetName().str(), "Program Name");
  EXPECT_EQ(program->GetName().str(), "Program");
  // Only the first entry carries a number; the rest count on from it, so d is 3, which matches the
  // maximum of the program parameter.
  EXPECT_EQ(name->GetEnumList().str(), "a=0,b,c,d");
  EXPECT_EQ(program->GetEnumList().str(), "");
  EXPECT_EQ(program->GetDataType(), datatype::kEnum);
  EXPECT_EQ(name->GetDataType(), datatype::kText);
  EXPECT_EQ(program->GetMax(), 3);
  EXPECT_FALSE(program->IsHostAutomatable());
  EXPECT_FALSE(name->UsesPatchMemory());

  Counter c;
  Param(0)->AddListener(&c);
  // The text is the program's index, not its name. Selecting program 2 moves the name parameter to
  // "c" and brings in that program's values, as the checks below show.
  program->SetValueText("2");
  EXPECT_EQ(module.GetCurrentProgram(), 2);
  EXPECT_EQ(program->GetValueText().str(), "2");
  EXPECT_EQ(name->GetValueText().str(), "c");
  EXPECT_EQ(Value(0), 3.0f / 8.0f);
  // Every hosted parameter's observers hear of the program change.
  EXPECT_EQ(c.codes, std::vector<int>{31});
  Param(0)->RemoveListener(&c);

  name->SetValueText("third");
  EXPECT_EQ(module.GetCurrentProgramName().str(), "third");

  // An empty first name: the list begins with a comma.
  module.SelectProgram(0);
  name->SetValueText("");
  module.Wrapper().Close();
  // The pointers name and program were taken before the plug-in was closed and must not be used
  // from here on; the checks below build their own parameter objects.
  ASSERT_TRUE(module.LoadPlugin(kPlugins + "vst_knobs.so"));
  module.Wrapper().SetProgram(0);
  module.Wrapper().SetProgramName("");
  // The wrapper caches names when it opens: a fresh one sees the new name.
  EXPECT_EQ(parameter_vst_xtra(&module, 2).GetName().str(), "???");
  // An index of 2 still gives a usable object: the placeholder name above, the text type and an
  // empty value.
  EXPECT_EQ(parameter_vst_xtra(&module, 2).GetDataType(), datatype::kText);
  EXPECT_EQ(parameter_vst_xtra(&module, 2).GetValueText().str(), "");
}

TEST_F(HostedParameters, PluginAutomationNotifiesAtOnceOnTheGuiThreadElseAtTheNextRefresh) {
  Counter c;
  Param(0)->AddListener(&c);
  AEffect* e = module.Wrapper().Effect();
  // The test's own thread counts as the GUI thread here, so the listener has its code by the time
  // the call returns.
  VstHostCallback(e, audioMasterAutomate, 0, 0, nullptr, 0.5f);
  EXPECT_EQ(c.codes, std::vector<int>{31});
  // Joined before the check, so the count is read without a race. It is still 1, because a call
  // from another thread only leaves the change to be reported by the next Refresh.
  std::thread([&] { VstHostCallback(e, audioMasterAutomate, 0, 0, nullptr, 0.5f); }).join();
  EXPECT_EQ(c.codes.size(), 1u);
  module.Refresh();
  EXPECT_EQ(c.codes.size(), 2u);
  // Indices outside the parameters, or of skipped ones, are ignored.
  VstHostCallback(e, audioMasterAutomate, 40, 0, nullptr, 0.5f);
  // Slot 40 above is inside the range but null, while 9999 and -1 are outside it; the Refresh
  // below proves that none of them left anything pending.
  VstHostCallback(e, audioMasterAutomate, 9999, 0, nullptr, 0.5f);
  VstHostCallback(e, audioMasterAutomate, -1, 0, nullptr, 0.5f);
  module.Refresh();
  EXPECT_EQ(c.codes.size(), 2u);
  Param(0)->RemoveListener(&c);
}

TEST_F(HostedParameters, CopiedProgramsAreNumberedAndTheSourceStaysCurrent) {
  module.SelectProgram(0);
  // The values are changed from what the program started with, so the copies must take the live
  // values of the current program.
  SetValue(0, 0.9f);
  SetValue(5, 0.6f);
  // Copies the current program into programs 1 to 3. Each copy's name gets its own target number
  // in front, so program 2 becomes "(Copy 2) a".
  module.CopyProgram(1, 3);
  EXPECT_EQ(module.GetCurrentProgram(), 0);
  EXPECT_EQ(module.GetCurrentProgramName().str(), "a");
  for (int p = 1; p <= 3; ++p) {
    // This moves the plug-in off program 0, so the check that the source stayed current has to
    // come before the loop.
    module.Wrapper().SetProgram(p);
    EXPECT_EQ(module.Wrapper().GetProgramName(), "(Copy " + std::to_string(p) + ") a");
    EXPECT_EQ(Value(0), 0.9f);
    EXPECT_EQ(Value(5), 0.6f);
  }
}

// Gives the four bytes as plain bits; for a stored float the caller still has to copy them into a
// float.
int32_t BigAt(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 |
                              uint32_t(b[at + 2]) << 8 | b[at + 3]);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(HostedParameters, BankAndProgramFilesHoldEveryValueBigEndianAndReadBack) {
  for (int p = 0; p < 4; ++p) {
    module.Wrapper().SetProgram(p);
    // Each program gets its own value for parameter 3, 0.1 to 0.4, so a mixed-up program shows in
    // the number.
    SetValue(3, 0.1f * static_cast<float>(p + 1));
  }
  // The loop ended on program 3. Program 2 is the one the program file takes, with the name "c"
  // and the value 0.3, and saving the bank must come back to it.
  module.SelectProgram(2);
  module.SaveFxParameters(false, Path("knobs.fxb"));
  module.SaveFxParameters(true, Path("knobs.fxp"));
  EXPECT_EQ(module.GetCurrentProgram(), 2);

  const std::vector<uint8_t> bank = ReadFile(Path("knobs.fxb"));
  // 56 bytes of header and name, then 4 for each of 41 values: 220 per program, so the bank has
  // 156 + 4 * 220 = 1036 bytes.
  const size_t program_size = 56 + 4 * kKnobsParams;
  ASSERT_EQ(bank.size(), 156 + 4 * program_size);
  EXPECT_EQ(std::string(bank.begin(), bank.begin() + 4), "CcnK");
  // The size leaves out the magic and the size field itself: 1036 - 8 = 1028.
  EXPECT_EQ(BigAt(bank, 4), static_cast<int32_t>(bank.size() - 8));
  EXPECT_EQ(std::string(bank.begin() + 8, bank.begin() + 12), "FxBk");
  EXPECT_EQ(BigAt(bank, 12), 1);
  EXPECT_EQ(BigAt(bank, 16), vstFourCC('M', 'v', 'K', 'n'));
  EXPECT_EQ(BigAt(bank, 24), 4);
  // The second program: its header, name and the value of parameter 3.
  const size_t second = 156 + program_size;
  // Each program inside the bank keeps a full program header of its own. The second one begins at
  // 156 + 220 = 376.
  EXPECT_EQ(std::string(bank.begin() + second + 8, bank.begin() + second + 12), "FxCk");
  EXPECT_EQ(BigAt(bank, second + 24), kKnobsParams);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank.data() + second + 28)), "b");
  float v = 0.0f;
  // The values start 56 bytes into the program, and parameter 3 lies 3 * 4 = 12 bytes further on.
  const int32_t bits = BigAt(bank, second + 56 + 12);
  // Copies the bits; a conversion from int32_t to float would turn them into a different number.
  std::memcpy(&v, &bits, 4);
  EXPECT_EQ(v, 0.2f);

  const std::vector<uint8_t> program = ReadFile(Path("knobs.fxp"));
  ASSERT_EQ(program.size(), program_size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(program.data() + 28)), "c");

  // Change everything, then read the files back.
  for (int p = 0; p < 4; ++p) {
    module.Wrapper().SetProgram(p);
    SetValue(3, 0.0f);
    // Values and names are both overwritten, so nothing left over from before the save can pass
    // the checks below.
    module.Wrapper().SetProgramName("x");
  }
  module.SelectProgram(2);
  module.LoadFxParameters(false, Path("knobs.fxb"));
  // Reading a bank visits all four programs, yet must end on the one that was current.
  EXPECT_EQ(module.GetCurrentProgram(), 2);
  for (int p = 0; p < 4; ++p) {
    module.Wrapper().SetProgram(p);
    EXPECT_EQ(Value(3), 0.1f * static_cast<float>(p + 1)) << p;
    EXPECT_EQ(module.Wrapper().GetProgramName(), std::string(1, static_cast<char>('a' + p)));
  }
  // A program file goes into the current program, whichever it came from.
  module.SelectProgram(0);
  // The file was saved from program 2 but lands in program 0, which takes both its value and its
  // name.
  module.LoadFxParameters(true, Path("knobs.fxp"));
  EXPECT_EQ(Value(3), 0.3f);
  EXPECT_EQ(module.GetCurrentProgramName().str(), "c");
}

TEST_F(HostedParameters, ForeignCutOrOversizedFilesChangeNothingOrOnlyWhatThePluginHas) {
  // 45 values for a plug-in that has 41.
  fx_parameter_program p{"big", std::vector<float>(kKnobsParams + 4, 0.5f)};
  const int32_t knobs = vstFourCC('M', 'v', 'K', 'n');
  // More values than the plug-in has: its own parameters take theirs.
  std::vector<uint8_t> big = BuildFxParameterFile(true, knobs, 1, {p});
  std::ofstream(Path("big.fxp"), std::ios::binary)
      .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
  MessageCapture capture;
  module.LoadFxParameters(true, Path("big.fxp"));
  EXPECT_TRUE(capture.messages.empty());
  EXPECT_EQ(Value(0), 0.5f);
  // Parameter 40 has no name and so no hosted parameter, but the plug-in still has it and the
  // file's value must reach it.
  EXPECT_EQ(Value(40), 0.5f);

  // Sets parameter 0 to 0.25 and loads the given bytes. The files hold 0.5 throughout, so a value
  // applied before the refusal would show. True needs exactly one message, with no second one
  // behind it.
  const auto refused = [&](const std::vector<uint8_t>& bytes, bool program) {
    SetValue(0, 0.25f);
    std::ofstream(Path("bad"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    capture.messages.clear();
    module.LoadFxParameters(program, Path("bad"));
    return capture.messages == std::vector<std::string>{"This file not compatible\n"} &&
           Value(0) == 0.25f;
  };
  EXPECT_TRUE(refused(BuildFxParameterFile(true, vstFourCC('O', 't', 'h', 'r'), 1, {p}), true));
  EXPECT_TRUE(
      refused(BuildFxParameterFile(false, vstFourCC('O', 't', 'h', 'r'), 1, {p, p}), false));
  // A bank whose last program is cut: nothing applied, not even the first.
  std::vector<uint8_t> bank = BuildFxParameterFile(false, knobs, 1, {p, p, p, p});
  // Each program takes 56 + 4 * 45 = 236 bytes and the bank 1100. The cuts leave 1099 bytes, one
  // short; 900, which ends inside the last program's header that starts at 864; 155, one short of
  // the bank's header; and an empty file.
  for (size_t cut : {bank.size() - 1, bank.size() - 200, size_t{155}, size_t{0}}) {
    std::vector<uint8_t> cut_bank(bank.begin(), bank.begin() + static_cast<long>(cut));
    EXPECT_TRUE(refused(cut_bank, false)) << cut;
  }
  // A program that claims more values than the file holds.
  std::vector<uint8_t> lying = BuildFxParameterFile(true, knobs, 1, {p});
  // The top byte of the count at 24, which goes from 45 to 0x7F00002D. It stays positive, so a
  // check for negative counts alone would not catch it.
  lying[24] = 0x7F;
  EXPECT_TRUE(refused(lying, true));
  // A file that cannot be read.
  capture.messages.clear();
  module.LoadFxParameters(true, Path("missing.fxp"));
  EXPECT_EQ(capture.messages, std::vector<std::string>{"Couldn't open file.\n"});
}

TEST(HostedPluginFixes, AProcessReplacingThatWritesNothingIsFound) {
  Ctl_VST_Plugin knobs;
  ASSERT_TRUE(knobs.LoadPlugin(kPlugins + "vst_knobs.so"));
  // The probe answers true when the fault is there, so a sound plug-in gives false.
  EXPECT_FALSE(knobs.ProbeProcessReplacing());
  // Set before the plug-in is loaded and removed right after, so that no later load in this
  // process sees it.
  setenv("MV_FAULTY_MODE", "idle", 1);
  Ctl_VST_Plugin idle(GetModuleRegistry().FindModule("VST Plugin"));
  ASSERT_TRUE(idle.LoadPlugin(kPlugins + "vst_faulty.so"));
  unsetenv("MV_FAULTY_MODE");
  EXPECT_TRUE(idle.ProbeProcessReplacing());
  // Acts on what the probe finds: the fix for the idle function is switched on and the alignment
  // fix stays at 0.
  idle.ApplyCompatibilityFixes();
  // A plug-in of VST version 1 is named after its file.
  EXPECT_EQ(idle.GetTitle().str(), "vst_faulty");
  ASSERT_NE(idle.FindPlug("ProcessReplacing Fix"), nullptr);
  EXPECT_EQ(idle.FindPlug("ProcessReplacing Fix")->GetValueText().str(), "1");
  EXPECT_EQ(idle.FindPlug("Data Alignment Fix")->GetValueText().str(), "0");
}

// A library rewritten on disk is noticed by its write time: the module
// notes the time and loads the plug-in again by name (from the data folder,
// where this copy is not: it is then reported missing).
TEST_F(HostedParameters, ARewrittenLibraryIsNoticedAndLoadedAgain) {
  // Works on a copy, since the write time is changed below and the original serves the other
  // tests.
  const std::string copy = Path("knobs_copy.so");
  std::filesystem::copy_file(kPlugins + "vst_knobs.so", copy);
  Ctl_VST_Plugin moved;
  ASSERT_TRUE(moved.LoadPlugin(copy));
  // Nothing has changed since the load, so the plug-in stays and the time keeps its -1, which
  // means that none was noted yet.
  moved.OnFileUpdate();
  EXPECT_TRUE(moved.Wrapper().IsLoaded());
  EXPECT_EQ(moved.CreationMinute(), -1);

  std::tm when{};
  when.tm_year = 120;
  when.tm_mday = 1;
  when.tm_hour = 13;
  when.tm_min = 47;
  // Leaves it to mktime whether summer time applies, so 13:47 is local time, the form in which the
  // module reports hour and minute.
  when.tm_isdst = -1;
  const std::time_t t = std::mktime(&when);
  const timespec times[2] = {{t, 0}, {t, 0}};
  // Moves only the access and write times. The content stays the same, so the time alone must
  // trigger the reload.
  ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  MessageCapture capture;
  moved.OnFileUpdate();
  EXPECT_EQ(moved.CreationHour(), 13);
  EXPECT_EQ(moved.CreationMinute(), 47);
  EXPECT_FALSE(moved.Wrapper().IsLoaded());
  ASSERT_EQ(capture.messages.size(), 1u);
  // A search that may only match at position 0, so it tests how the message begins and leaves the
  // rest open.
  EXPECT_EQ(capture.messages[0].rfind("Can't find VST Plugin (", 0), 0u);
}

// The file-update pass reaches every object of the tree, nested containers
// included, and reloads the hosted plug-ins whose library changed.
TEST_F(HostedParameters, FileUpdatePassReachesPluginsInNestedContainers) {
  // Records the objects in the order visited; the pointers are only compared, and the tree keeps
  // the objects.
  struct Counting : NodeVisitor {
    std::vector<CDocOb*> seen;
    void Visit(CDocOb* object) override { seen.push_back(object); }
  };
  const std::string copy = Path("nested_copy.so");
  std::filesystem::copy_file(kPlugins + "vst_knobs.so", copy);
  CContainer root;
  auto* inner = new CContainer;
  auto* plain = new CUG;
  auto* plugin = new Ctl_VST_Plugin;
  // A later child goes in front of an earlier one, so root's list ends up as inner, plain. The
  // visitor takes an object before its children and finishes inner, with the plug-in in it, before
  // plain.
  root.AddChild(plain);
  root.AddChild(inner);
  inner->AddChild(plugin);
  ASSERT_TRUE(plugin->LoadPlugin(copy));

  Counting counting;
  VisitTree(&root, counting);
  // Children in list order (the last added first).
  EXPECT_EQ(counting.seen, (std::vector<CDocOb*>{&root, inner, plugin, plain}));

  // Unchanged: nothing happens.
  vi_OnFileUpdate update;
  VisitTree(&root, update);
  EXPECT_TRUE(plugin->Wrapper().IsLoaded());
  // Still -1, so the first pass noted no time, and the 9:05 checked at the end can only come from
  // the second.
  EXPECT_EQ(plugin->CreationMinute(), -1);

  std::tm when{};
  when.tm_year = 121;
  when.tm_mday = 2;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_isdst = -1;
  const std::time_t t = std::mktime(&when);
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  // Takes the message about the library not being found, since this copy too lies outside the data
  // folder.
  MessageCapture capture;
  // The same visitor object serves a second pass, so it must not remember the first one as done.
  VisitTree(&root, update);
  EXPECT_EQ(plugin->CreationHour(), 9);
  EXPECT_EQ(plugin->CreationMinute(), 5);
}

}  // namespace
