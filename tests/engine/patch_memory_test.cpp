// Patch parameters and the patch memory: per-program values, program
// changes, the messages to and from the DSP twin, and the program names.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/persistent_types.h"
#include "engine/queues/msg_queue.h"
#include "tests/engine/patch_fixture.h"

namespace {

using namespace ptest;

// Checks the patch manager and the parameters it creates for module plugs, following one value
// through three places: the parameter's slot for each program, the plug's variable and the message
// to the DSP side. A test usually makes a plug, asks the manager for its parameter and then
// changes the variable, the parameter or the current program. Until StartEngine gives the owner
// its master, changes stay local. After that they reach whatever target is registered under the
// parameter's handle, and Twin registers a recorder there.
struct PatchMemory : ::testing::Test {
  Module module;
  Owner owner;
  CPatchManager manager;
  MvAudioMaster master;
  void SetUp() override { manager.SetOwner(&owner); }
  void StartEngine() { owner.master = &master; }
  Recorder& Twin(PatchParameter_base* p) {
    // The master is handed a raw pointer, so each recorder sits in its own allocation and keeps
    // its address when the vector grows.
    twins.push_back(std::make_unique<Recorder>());
    master.RegisterTarget(twins.back().get(), p->GetHandle());
    return *twins.back();
  }
  // Runs while both the master and the recorders still exist, so no target stays registered once
  // its recorder is destroyed.
  void TearDown() override {
    for (auto& t : twins) master.UnregisterTarget(t.get());
  }
  std::vector<std::unique_ptr<Recorder>> twins;
};

// Copies the bytes because a float in a payload can start at an odd offset, such as 1 after the
// flag byte. The caller must make sure that four bytes follow at.
float FloatAt(const std::vector<uint8_t>& b, std::size_t at) {
  float f;
  std::memcpy(&f, b.data() + at, 4);
  return f;
}

TEST_F(PatchMemory, FloatParameterKeepsDefaultEverywhereAndTakesNormalised) {
  Plug<float, MetaData_float> plug(datatype::kFloat, "0.5", &module);
  plug.var.SetRange(0.0f, 10.0f);
  auto* p = static_cast<FloatPatchParameter*>(manager.GetOrCreateParameter(&plug, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetName(), "Module");
  // The plug's default text fills all 128 programs, not just the current one.
  for (int k = 0; k < 128; ++k) ASSERT_EQ(p->GetProgramValue(k), 0.5f);
  EXPECT_EQ(plug.var.GetValue(), 0.5f);
  // Normalised 1 is the top of the range 0 to 10, so the current program, 0, and the plug's
  // variable both become 10.
  p->SetNormalised(1.0f);
  EXPECT_EQ(p->GetProgramValue(0), 10.0f);
  EXPECT_EQ(p->GetNormalised(), 1.0f);
  EXPECT_EQ(plug.var.GetValue(), 10.0f);
  EXPECT_EQ(p->GetValueText(), "10.00");
  // The same plug gives the same parameter.
  EXPECT_EQ(manager.GetOrCreateParameter(&plug, 0), p);
  EXPECT_EQ(manager.Parameters().size(), 1u);
  // A MIDI plug has no value to store, so the manager returns null and adds nothing.
  Plug<int, MetaData_none> midi(datatype::kMidi, "", &module);
  EXPECT_EQ(manager.GetOrCreateParameter(&midi, 0), nullptr);
}

TEST_F(PatchMemory, ProgramChangeRestoresValuesAndIgnoreFlagUsesProgramZero) {
  Plug<float, MetaData_float> a(datatype::kFloat, "1", &module), b(datatype::kFloat, "1", &module);
  auto* pa = manager.GetOrCreateParameter(&a, 0);
  auto* pb = manager.GetOrCreateParameter(&b, 0);
  // From here b reads and writes program 0 whichever program is current. The 3 set below under
  // program 7 therefore lands in slot 0, and slot 7 keeps the default 1.
  pb->IgnoreProgramChangeVariable().SetValue(true);
  manager.SetProgram(7);
  a.var.SetValue(7.0f);
  b.var.SetValue(3.0f);
  EXPECT_EQ(static_cast<FloatPatchParameter*>(pb)->GetProgramValue(0), 3.0f);
  EXPECT_EQ(static_cast<FloatPatchParameter*>(pb)->GetProgramValue(7), 1.0f);
  // Program 3 was never written, so a falls back to its default 1, while b still shows slot 0.
  manager.SetProgram(3);
  EXPECT_EQ(a.var.GetValue(), 1.0f);
  EXPECT_EQ(b.var.GetValue(), 3.0f);
  manager.SetProgram(7);
  EXPECT_EQ(a.var.GetValue(), 7.0f);
  // Copies the current program, 7, over the whole range. Program 100 held a's default 1 before
  // this and gives 7 afterwards.
  manager.CopyProgram(0, 127);
  manager.SetProgram(100);
  EXPECT_EQ(a.var.GetValue(), 7.0f);
  (void)pa;
}

TEST_F(PatchMemory, ProgramIndicesFromOutsideAreRangeChecked) {
  Plug<float, MetaData_float> a(datatype::kFloat, "1", &module);
  auto* p = static_cast<FloatPatchParameter*>(manager.GetOrCreateParameter(&a, 0));
  for (int bad : {-1, 128, 1 << 30, -(1 << 30)}) {
    manager.SetProgram(bad);
    // A bad index is dropped, not clamped: 128 leaves program 0 current instead of moving to 127.
    EXPECT_EQ(manager.GetProgram(), 0);
    // Index -1 is left out because the last check reads the name at -1 and expects it untouched.
    if (bad != -1) manager.SetProgramName("x", bad);
  }
  a.var.SetValue(2.0f);
  // The target range is cut to 0..127, so every program receives the 2 held by program 0.
  manager.CopyProgram(-50, 5000);
  for (int k = 0; k < 128; ++k) ASSERT_EQ(p->GetProgramValue(k), 2.0f);
  manager.CopyProgram(9, 3);  // nothing
  p->CopyToPrograms(500, 0, 5);
  p->CopyToPrograms(-1, 0, 5);
  // Default names count from 1 and pad the number to three places, so index 5 reads as 6 and index
  // 127 as 128.
  EXPECT_EQ(manager.GetProgramName(5), "Patch   6");
  EXPECT_EQ(manager.GetProgramName(127), "Patch 128");
  manager.SetProgramName("Lead", 5);
  EXPECT_EQ(manager.GetProgramName(5), "Lead");
  EXPECT_EQ(manager.GetProgramName(-1), "Patch   1");
}

TEST_F(PatchMemory, HandlesKeepStoredOnesAndFillGaps) {
  for (int h : {0, 1, 3}) {
    auto* p = new FloatPatchParameter(0.0f);
    p->SetHandleKey(h);
    manager.AddParameter(p);
  }
  // The search returns the lowest unused handle: with 0, 1 and 3 taken it is 2, not 4.
  EXPECT_EQ(manager.NextFreeHandle(), 2);
  auto* fresh = new FloatPatchParameter(0.0f);
  manager.AddParameter(fresh);
  EXPECT_EQ(fresh->GetHandleKey(), 2);
  CPatchManager other;
  auto* kept = new FloatPatchParameter(0.0f);
  // A handle set before AddParameter is kept even though 0 is free in this empty manager. Only a
  // parameter without one is given the next gap.
  kept->SetHandleKey(3);
  other.AddParameter(kept);
  EXPECT_EQ(kept->GetHandleKey(), 3);
  EXPECT_EQ(other.FindParameter(3), kept);
}

TEST_F(PatchMemory, MessagesToTheDspTwinOnlyWhileRunning) {
  Plug<float, MetaData_float> plug(datatype::kFloat, "1", &module);
  auto* p = manager.GetOrCreateParameter(&plug, 0);
  Recorder& twin = Twin(p);
  plug.var.SetValue(2.0f);
  manager.SetProgram(4);
  EXPECT_TRUE(twin.messages.empty());  // engine stopped: nothing sent
  StartEngine();
  // Program 5 was never written, so this sends the default 1, not the 2 stored in program 0.
  manager.SetProgram(5);
  plug.var.SetValue(6.0f);
  manager.SetProgram(5);  // the current program: no program change
  ASSERT_EQ(twin.messages.size(), 2u);
  EXPECT_EQ(twin.messages[0].id, MessageId("ppc"));
  // One flag byte and a four-byte float, which is why the value is read from offset 1.
  EXPECT_EQ(twin.messages[0].payload.size(), 5u);
  EXPECT_EQ(twin.messages[0].payload[0], 1);  // program change
  EXPECT_EQ(FloatAt(twin.messages[0].payload, 1), 1.0f);
  EXPECT_EQ(twin.messages[1].payload[0], 0);  // panel change
  EXPECT_EQ(FloatAt(twin.messages[1].payload, 1), 6.0f);
}

TEST_F(PatchMemory, ControllerIdsAndLearning) {
  Plug<float, MetaData_float> plug(datatype::kFloat, "1", &module);
  auto* p = manager.GetOrCreateParameter(&plug, 0);
  StartEngine();
  Recorder& twin = Twin(p);
  p->MidiControllerVariable().SetValue(64);
  ASSERT_EQ(twin.messages.size(), 1u);
  EXPECT_EQ(twin.messages[0].id, MessageId("CCID"));
  // The controller number travels as a 32-bit integer, lowest byte first.
  EXPECT_EQ(twin.messages[0].payload, (std::vector<uint8_t>{64, 0, 0, 0}));
  const uint8_t lern[] = {7, 0, 0, 0};
  memory_msg_stream s(lern, sizeof lern);
  // A learned controller is stored and also sent back to the twin, unlike a ppc value, which is
  // not echoed.
  p->OnMessage(MessageId("lern"), &s);
  EXPECT_EQ(p->MidiControllerVariable().Value(), 7);
  ASSERT_EQ(twin.messages.size(), 2u);
  EXPECT_EQ(twin.messages[1].payload, (std::vector<uint8_t>{7, 0, 0, 0}));
}

TEST_F(PatchMemory, ValuesFromTheDspSide) {
  Plug<float, MetaData_float> f(datatype::kFloat, "1", &module);
  Plug<CString, MetaData_filename> t(datatype::kText, "a.wav", &module);
  auto* pf = manager.GetOrCreateParameter(&f, 0);
  auto* pt = manager.GetOrCreateParameter(&t, 0);
  StartEngine();
  Recorder& twin = Twin(pf);
  const uint8_t ppc[] = {1, 0, 0, 0x20, 0x40};  // flag 1, 2.5f
  memory_msg_stream s(ppc, sizeof ppc);
  pf->OnMessage(MessageId("ppc"), &s);
  EXPECT_EQ(f.var.GetValue(), 2.5f);
  EXPECT_TRUE(twin.messages.empty());  // no echo back to the DSP side
  EXPECT_FALSE(pf->IsFromEngine());
  // A text from the DSP side is read whole, in its stream form.
  std::vector<uint8_t> text = {0, 3, 0, 0, 0, 'b', 0, 'c', 0, 0, 0};
  memory_msg_stream st(text.data(), text.size());
  pt->OnMessage(MessageId("ppc"), &st);
  EXPECT_EQ(t.var.GetValue(), "bc");
  // All 11 bytes are used: one flag, four for the length 3, and three two-byte characters counting
  // the closing zero. A wrong length would leave bytes over here.
  EXPECT_EQ(st.Remaining(), 0u);
  // A text has no position in a range: it reads as 0, and setting a normalised value leaves it
  // alone.
  EXPECT_EQ(pt->GetNormalised(), 0.0f);
  pt->SetNormalised(1.0f);
  EXPECT_EQ(t.var.GetValue(), "bc");
  // A cut message changes nothing.
  const uint8_t cut[] = {0, 0, 0};
  // Three bytes hold the flag and only half of a float, so the handler has to give up before it
  // stores anything.
  memory_msg_stream sc(cut, sizeof cut);
  pf->OnMessage(MessageId("ppc"), &sc);
  EXPECT_EQ(f.var.GetValue(), 2.5f);
}

TEST_F(PatchMemory, EnumValuesOutsideTheListReadAsItsFirst) {
  Plug<short, MetaData_enum> e(datatype::kEnum, "4", &module);
  e.var.SetEnumList("lo=2,mid=3,hi=8");
  auto* p = static_cast<EnumPatchParameter*>(manager.GetOrCreateParameter(&e, 0));
  // The default 4 is none of 2, 3 and 8, so the first entry's value is stored in its place.
  EXPECT_EQ(p->GetStoredValue(), 2);
  EXPECT_EQ(p->GetValueText(), "lo");
  p->SetNormalised(1.0f);
  // Normalised 1 picks the last entry and stores its value 8, not its index 2.
  EXPECT_EQ(e.var.GetValue(), 8);
  for (float x : {std::nanf(""), -4.0f, 9.0f}) {
    p->SetNormalised(x);
    // Not a number and positions outside 0..1 must still land on an end of the list. The test
    // leaves open which end.
    EXPECT_TRUE(e.var.GetValue() == 2 || e.var.GetValue() == 8);
  }
}

TEST_F(PatchMemory, InitMessagesDescribeEveryParameter) {
  module.handle = 77;
  Plug<short, MetaData_enum> e(datatype::kEnum, "1", &module);
  e.var.SetEnumList("a,b");
  Plug<float, MetaData_float> f(datatype::kFloat, "2", &module);
  f.var.SetRange(-1.0f, 1.0f);
  auto* pe = manager.GetOrCreateParameter(&e, 0);
  auto* pf = manager.GetOrCreateParameter(&f, 0);
  pf->MidiControllerVariable().SetValueQuiet(5);
  Recorder dsp_manager;
  // Init messages are addressed to the manager's own handle, not to the handles of the single
  // parameters.
  master.RegisterTarget(&dsp_manager, manager.GetHandle());
  manager.SendInitMessages(master);
  master.UnregisterTarget(&dsp_manager);
  ASSERT_EQ(dsp_manager.messages.size(), 2u);
  const auto& m0 = dsp_manager.messages[0].payload;
  memory_msg_stream s0(m0.data(), m0.size());
  // The reads follow the message layout: DSP type, parameter handle, module handle, a zero here,
  // MIDI controller (-1 when none is set), the value, then what the type adds. A changed field
  // order or width shows up in a later read.
  EXPECT_EQ(s0.ReadInt32(), 21);
  EXPECT_EQ(s0.ReadUInt32(), pe->GetHandle());
  EXPECT_EQ(s0.ReadInt32(), 77);
  EXPECT_EQ(s0.ReadInt32(), 0);
  EXPECT_EQ(s0.ReadInt32(), -1);
  EXPECT_EQ(s0.ReadInt16(), 1);
  EXPECT_EQ(s0.ReadText(), "a,b");
  EXPECT_EQ(s0.Remaining(), 0u);
  const auto& m1 = dsp_manager.messages[1].payload;
  memory_msg_stream s1(m1.data(), m1.size());
  EXPECT_EQ(s1.ReadInt32(), 22);
  EXPECT_EQ(s1.ReadUInt32(), pf->GetHandle());
  s1.ReadInt32();
  s1.ReadInt32();
  EXPECT_EQ(s1.ReadInt32(), 5);
  EXPECT_EQ(s1.ReadFloat(), 2.0f);  // floats are not limited to the range
  EXPECT_EQ(s1.ReadFloat(), -1.0f);
  EXPECT_EQ(s1.ReadFloat(), 1.0f);
}

TEST(PersistentTypes, RegistryKeepsFirstFactoryAndChecksKinds) {
  RegisterGuiPatchParameterTypes();
  // Registering twice must leave the first factories in place.
  RegisterGuiPatchParameterTypes();
  std::unique_ptr<PatchParameter_base> p(CreatePersistentObject<PatchParameter_base>(6));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GuiTypeId(), 6);
  EXPECT_EQ(p->DspTypeId(), 22);
  EXPECT_EQ(CreatePersistentObject<PatchParameter_base>(5), nullptr);
  // Id 6 exists, but asking for it as another kind gives null instead of a wrongly typed pointer.
  EXPECT_EQ(CreatePersistentObject<int>(6), nullptr);
}

}  // namespace
