// The VST 2 host base against plug-in doubles linked into the test: what a
// plug-in gets from its host callback (the same for every host of the
// project), how the callback finds the calling plug-in's host (also inside
// the entry call, on the entry's thread or another), and the records and
// libraries that are refused.
#include "platform/vst2/vst_host_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A host that records what its hooks get.
struct RecordingHost : VstHostBase {
  // The name given here is what the plug-in later reads as the product string, "Tester".
  RecordingHost() : VstHostBase("Tester") {}
  using VstHostBase::Answer;
  // Entries stand in call order, and a test compares the whole list, so a missing, extra or
  // reordered hook call shows up.
  std::vector<std::string> log;
  // Its address is the answer of OnGetTime, so a test can compare pointers and see that the hook's
  // own result came through.
  VstTimeInfo time{};
  void OnAutomate(int index, float value) override {
    log.push_back("automate " + std::to_string(index) + " " + std::to_string(value));
  }
  void OnBeginEdit(int index) override { log.push_back("begin " + std::to_string(index)); }
  void OnEndEdit(int index) override { log.push_back("end " + std::to_string(index)); }
  void OnIdle() override { log.push_back("idle"); }
  // Reads only the count, so a zeroed block of memory can stand in for an event list.
  void OnProcessEvents(const VstEvents* events) override {
    log.push_back("events " + std::to_string(events->numEvents));
  }
  VstTimeInfo* OnGetTime(VstIntPtr) override { return &time; }
  VstIntPtr OnSetTime(VstTimeInfo*) override { return 1; }
  VstIntPtr OnSampleRate() override { return 48000; }
  VstIntPtr OnBlockSize() override { return 64; }
  void OnUpdateDisplay() override { log.push_back("display"); }
};

// The plug-in double: what the entry asks and returns is set before each
// creation; the dispatcher counts the calls it gets.
struct FakePlugin {
  // The address of this member identifies the plug-in to VstHostBase::Find and to the callback, so
  // the double must not move once it is attached.
  AEffect effect{};
  audioMasterCallback host = nullptr;
  std::vector<VstInt32> calls;
  // Host answers seen inside the entry: with a null effect, with the record
  // not yet returned, and from a thread the entry starts.
  VstIntPtr rate_null = -1, rate_record = -1, rate_other_thread = -1;
};

// The entry receives nothing but the callback, so the double it should use is handed over here.
// Set it before each Attach that runs FakeEntry.
FakePlugin* g_next = nullptr;
bool g_return_null = false;

// Finds the double through effect.object, which must therefore be set before the host sends any
// opcode, the closing one included. Every opcode is answered with 0.
VstIntPtr FakeDispatcher(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  static_cast<FakePlugin*>(e->object)->calls.push_back(opcode);
  return 0;
}

// Asks for the sample rate three times before it returns. At that moment the host has not yet been
// given the record, so a right answer must come from knowing which load is in progress.
AEffect* FakeEntry(audioMasterCallback host) {
  FakePlugin* f = g_next;
  f->host = host;
  f->rate_null = host(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
  f->rate_record = host(&f->effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
  // The join keeps the entry running until the thread has its answer, and it makes the written
  // rate visible to the test. A host remembered only for the loading thread would not be found
  // from here.
  std::thread([f] {
    f->rate_other_thread = f->host(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
  }).join();
  return g_return_null ? nullptr : &f->effect;
}

// Leaves effect.object null, because the double is returned by value and its lasting address is
// known only to the caller, who must set the pointer.
FakePlugin MakeFake() {
  FakePlugin f;
  f.effect.magic = kEffectMagic;
  f.effect.dispatcher = FakeDispatcher;
  f.effect.numInputs = 2;
  f.effect.numOutputs = 2;
  return f;
}

class HostBase : public ::testing::Test {
 protected:
  // The flag is global and would carry over into the next test if it were not reset.
  void SetUp() override { g_return_null = false; }
  // Ties the double to its lasting address and announces it to FakeEntry, then attaches. A failed
  // assertion here leaves only this helper, and the calling test goes on.
  void Attach(VstHostBase& host, FakePlugin& fake, const std::string& path = "/plugins/fake.so") {
    fake.effect.object = &fake;
    g_next = &fake;
    ASSERT_TRUE(host.Attach(&FakeEntry, path).ok());
  }
};

TEST_F(HostBase, AnswersEveryHostCallTheSameWay) {
  FakePlugin fake = MakeFake();  // outlives its host, which closes it
  RecordingHost host;
  Attach(host, fake);
  AEffect* e = &fake.effect;
  // The defaults let a bare opcode also check the null pointer case: audioMasterSetTime,
  // audioMasterProcessEvents and audioMasterCanDo answer 0 that way, though the first two answer 1
  // below when given a pointer.
  auto call = [&](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                  float opt = 0.0f) { return VstHostCallback(e, opcode, index, value, ptr, opt); };

  struct Case {
    VstInt32 opcode;
    VstIntPtr answer;
  };
  for (Case c :
       {Case{audioMasterVersion, 2300}, Case{audioMasterWantMidi, 1},
        Case{audioMasterGetSampleRate, 48000}, Case{audioMasterGetBlockSize, 64},
        Case{audioMasterGetVendorVersion, 1}, Case{audioMasterGetLanguage, 1},
        Case{audioMasterGetParameterQuantization, 1}, Case{audioMasterCurrentId, 0},
        Case{audioMasterGetCurrentProcessLevel, 0}, Case{audioMasterIdle, 0},
        Case{audioMasterOpenFileSelector, 0}, Case{audioMasterSetTime, 0},
        Case{audioMasterProcessEvents, 0}, Case{audioMasterCanDo, 0}, Case{1234, 0}, Case{-1, 0}})
    EXPECT_EQ(call(c.opcode), c.answer) << c.opcode;

  // Texts: the answer says they were written; a null pointer gets nothing.
  char text[kVstMaxVendorStrLen + 1];
  // Filled with non-zero bytes, so the text compares only if the callback also writes the
  // terminator. The same holds for "Tester", six characters written over the eight of "Tarnwick".
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(call(audioMasterGetVendorString, 0, 0, text), 1);
  EXPECT_STREQ(text, "Tarnwick");
  EXPECT_EQ(call(audioMasterGetProductString, 0, 0, text), 1);
  EXPECT_STREQ(text, "Tester");
  EXPECT_EQ(call(audioMasterGetVendorString), 0);
  // The answer is a pointer carried in an integer, and the text is the whole path given to Attach,
  // file name included.
  EXPECT_STREQ(reinterpret_cast<const char*>(call(audioMasterGetDirectory)), "/plugins/fake.so");

  // What it can do: it sends and takes events and sends time info.
  for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                          "receiveVstEvents", "receiveVstMidiEvent"})
    EXPECT_EQ(call(audioMasterCanDo, 0, 0, const_cast<char*>(yes)), 1) << yes;
  // "sendVstEventsAndMore" starts with a supported name, so matching by prefix would wrongly
  // accept it.
  for (const char* no : {"sizeWindow", "openFileSelector", "", "sendVstEventsAndMore"})
    EXPECT_EQ(call(audioMasterCanDo, 0, 0, const_cast<char*>(no)), 0) << no;

  // Requests reach the host's hooks.
  VstInt32 list_words[8] = {};
  // The answer is 0 although the hook is reached; the log below proves the delivery.
  // std::to_string prints 0.5 with six decimals, hence "0.500000".
  EXPECT_EQ(call(audioMasterAutomate, 3, 0, nullptr, 0.5f), 0);
  EXPECT_EQ(call(audioMasterBeginEdit, 3), 1);
  EXPECT_EQ(call(audioMasterEndEdit, 3), 1);
  // audioMasterIdle was already sent in the table above and reached OnIdle, yet it does not count
  // as a request; audioMasterNeedIdle does.
  EXPECT_FALSE(host.IdleRequested());
  EXPECT_EQ(call(audioMasterNeedIdle), 1);
  EXPECT_TRUE(host.IdleRequested());
  // The zeroed words are read as a VstEvents with numEvents 0, which gives "events 0" in the log.
  EXPECT_EQ(call(audioMasterProcessEvents, 0, 0, list_words), 1);
  EXPECT_EQ(call(audioMasterUpdateDisplay), 1);
  EXPECT_EQ(call(audioMasterGetTime), reinterpret_cast<VstIntPtr>(&host.time));
  EXPECT_EQ(call(audioMasterSetTime, 0, 0, &host.time), 1);
  // The first "idle" comes from audioMasterIdle in the table of cases, the second from
  // audioMasterNeedIdle.
  EXPECT_EQ(host.log, (std::vector<std::string>{"idle", "automate 3 0.500000", "begin 3", "end 3",
                                                "idle", "events 0", "display"}));
}

TEST_F(HostBase, APluginWithoutAHostGetsOnlyTheAnswersThatNeedNone) {
  // Never attached, so the callback gets a valid pointer that belongs to no host.
  AEffect stranger{};
  char text[kVstMaxVendorStrLen + 1] = {};
  EXPECT_EQ(VstHostCallback(&stranger, audioMasterVersion, 0, 0, nullptr, 0.0f), 2300);
  EXPECT_EQ(VstHostCallback(nullptr, audioMasterGetVendorString, 0, 0, text, 0.0f), 1);
  EXPECT_STREQ(text, "Tarnwick");
  EXPECT_EQ(
      VstHostCallback(nullptr, audioMasterCanDo, 0, 0, const_cast<char*>("sendVstEvents"), 0.0f),
      1);
  // The text buffer is passed each time, so the product string is refused for want of a host and
  // not because of a null pointer.
  for (VstInt32 opcode : {audioMasterGetSampleRate, audioMasterGetTime, audioMasterGetDirectory,
                          audioMasterNeedIdle, audioMasterGetProductString})
    EXPECT_EQ(VstHostCallback(nullptr, opcode, 0, 0, text, 0.0f), 0) << opcode;
}

TEST_F(HostBase, EachPluginReachesItsOwnHostAlsoInsideItsEntry) {
  struct RateHost : RecordingHost {
    explicit RateHost(VstIntPtr r) : rate(r) {}
    VstIntPtr OnSampleRate() override { return rate; }
    VstIntPtr rate;
  };
  // Declared before the hosts and so destroyed after them: a host still sends effClose to its
  // double when it goes away.
  FakePlugin fa = MakeFake(), fb = MakeFake();
  RateHost a(44100), b(96000);
  Attach(a, fa, "/a.so");
  Attach(b, fb, "/b.so");
  // Different rates tell the hosts apart: a callback that picked the wrong one would give 96000
  // where 44100 is due.
  for (const FakePlugin* f : {&fa, &fb}) {
    const VstIntPtr rate = f == &fa ? 44100 : 96000;
    EXPECT_EQ(f->rate_null, rate);
    EXPECT_EQ(f->rate_record, rate);
    EXPECT_EQ(f->rate_other_thread, rate);
  }
  EXPECT_EQ(VstHostBase::Find(&fa.effect), &a);
  EXPECT_EQ(VstHostBase::Find(&fb.effect), &b);
  // Each keeps its own directory answer.
  const auto* dir_a = reinterpret_cast<const char*>(
      VstHostCallback(&fa.effect, audioMasterGetDirectory, 0, 0, nullptr, 0.0f));
  // Asked between fetching dir_a and checking it, so one buffer shared by both hosts would by now
  // hold "/b.so".
  VstHostCallback(&fb.effect, audioMasterGetDirectory, 0, 0, nullptr, 0.0f);
  EXPECT_STREQ(dir_a, "/a.so");

  // Released, the plug-in is closed once and found no more.
  a.Release();
  // Open was never called, so effClose is the only opcode the double has seen.
  EXPECT_EQ(fa.calls, std::vector<VstInt32>{effClose});
  EXPECT_EQ(VstHostBase::Find(&fa.effect), nullptr);
  EXPECT_EQ(VstHostCallback(&fa.effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(VstHostCallback(&fb.effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 96000);
}

TEST_F(HostBase, RefusesBrokenRecordsAndClosesOnlyThoseItMay) {
  struct Case {
    const char* what;
    // Damages an otherwise good record before the entry runs; null means that the entry returns no
    // effect at all.
    void (*spoil)(AEffect&);
    VstLoadError error;
    bool closed;  // the record was good enough to be closed
    const char* detail;
  };
  // The magic is printed as its four character codes, first character highest: N, o, p, e are 4e,
  // 6f, 70, 65, giving 0x4e6f7065. The rows with bad counts keep a valid magic and dispatcher, so
  // those records can still be closed.
  const Case cases[] = {
      {"null", nullptr, VstLoadError::kNoEffect, false, "the plug-in's entry returned no effect"},
      {"magic", [](AEffect& e) { e.magic = vstFourCC('N', 'o', 'p', 'e'); },
       VstLoadError::kBadMagic, false,
       "the effect record has the magic 0x4e6f7065 instead of 'VstP'"},
      {"dispatcher", [](AEffect& e) { e.dispatcher = nullptr; }, VstLoadError::kNoDispatcher, false,
       "the effect record has no dispatcher"},
      {"inputs", [](AEffect& e) { e.numInputs = 65; }, VstLoadError::kBadCounts, true,
       "the effect record declares 65 inputs and 2 outputs"},
      {"outputs", [](AEffect& e) { e.numOutputs = -1; }, VstLoadError::kBadCounts, true,
       "the effect record declares 2 inputs and -1 outputs"},
      {"params", [](AEffect& e) { e.numParams = -3; }, VstLoadError::kBadCounts, true,
       "the effect record declares -3 parameters and 0 programs"},
  };
  for (const Case& c : cases) {
    FakePlugin fake = MakeFake();
    RecordingHost host;
    fake.effect.object = &fake;
    if (c.spoil != nullptr) c.spoil(fake.effect);
    g_return_null = c.spoil == nullptr;
    g_next = &fake;
    // Calls the host directly, since the fixture's Attach demands success.
    const VstLoadResult r = host.Attach(&FakeEntry, "/bad.so");
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.detail, c.detail) << c.what;
    EXPECT_EQ(host.Effect(), nullptr) << c.what;
    EXPECT_EQ(VstHostBase::Find(&fake.effect), nullptr) << c.what;
    EXPECT_EQ(fake.calls, c.closed ? std::vector<VstInt32>{effClose} : std::vector<VstInt32>{})
        << c.what;
  }
}

TEST_F(HostBase, OpenRefusesCountsNoHostCanList) {
  // One pass spoils the parameter count, the other the program count. 1 << 30 is 1073741824:
  // Attach accepts it, and Open refuses it for exceeding 100000.
  for (const bool params : {true, false}) {
    FakePlugin fake = MakeFake();
    RecordingHost host;
    (params ? fake.effect.numParams : fake.effect.numPrograms) = 1 << 30;
    Attach(host, fake);
    const VstLoadResult r = host.Open();
    EXPECT_EQ(r.error, VstLoadError::kBadCounts);
    EXPECT_EQ(r.detail, params ? "declares 1073741824 parameters; at most 100000 are hosted"
                               : "declares 1073741824 programs; at most 100000 are hosted");
    // The refusal comes after effOpen, so the plug-in must be closed again, and exactly once.
    EXPECT_EQ(fake.calls, (std::vector<VstInt32>{effOpen, effClose}));
    EXPECT_EQ(host.Effect(), nullptr);
  }
}

TEST_F(HostBase, LoadsLibrariesThroughTheirEntryAndRefusesOthers) {
  const std::string plugins = std::string(MV_BINARY_DIR) + "/tests/plugins/";
  RecordingHost host;
  const VstLoadResult missing = host.Load(plugins + "missing.so");
  EXPECT_EQ(missing.error, VstLoadError::kLibrary);
  EXPECT_NE(missing.detail.find("missing.so"), std::string::npos) << missing.detail;
  // A shared library that is no plug-in.
  const VstLoadResult no_entry = host.Load("libm.so.6");
  // The maths library loads but has no plug-in entry, which is reported apart from a library that
  // cannot be loaded.
  EXPECT_EQ(no_entry.error, VstLoadError::kNoEntry);
  EXPECT_EQ(host.Effect(), nullptr);

  // The same host loads again after two refusals, so a failed load must leave it usable.
  ASSERT_TRUE(host.Load(plugins + "vst_halver.so").ok());
  ASSERT_NE(host.Effect(), nullptr);
  EXPECT_EQ(host.Effect()->numInputs, 2);
  EXPECT_EQ(host.PluginPath(), plugins + "vst_halver.so");
  EXPECT_EQ(VstHostBase::Find(host.Effect()), &host);
  EXPECT_TRUE(host.Open().ok());
  host.Release();
  EXPECT_EQ(host.Effect(), nullptr);
  EXPECT_EQ(host.PluginPath(), "");
}

TEST_F(HostBase, TheProcessHoldsAtMostItsHostTableAndFreesSlotsOnRelease) {
  // Held by pointer because the vector moves its elements as it grows, while effect.object and the
  // host keep the double's address. Declared before the hosts so that it outlives them.
  std::vector<std::unique_ptr<FakePlugin>> fakes;
  std::vector<std::unique_ptr<RecordingHost>> hosts;
  VstLoadResult last;
  // The bound is inclusive: kMaxHosts attachments fill the table and one more must be refused. An
  // earlier refusal ends the loop and shows in the size check.
  for (int i = 0; i <= VstHostBase::kMaxHosts; ++i) {
    hosts.push_back(std::make_unique<RecordingHost>());
    fakes.push_back(std::make_unique<FakePlugin>(MakeFake()));
    fakes.back()->effect.object = fakes.back().get();
    g_next = fakes.back().get();
    last = hosts.back()->Attach(&FakeEntry, "/many.so");
    if (!last.ok()) break;
  }
  // Other tests' hosts are all released: the table is this test's alone.
  EXPECT_EQ(hosts.size(), static_cast<size_t>(VstHostBase::kMaxHosts) + 1);
  EXPECT_EQ(last.error, VstLoadError::kTooManyHosts);
  // Frees one slot, which the host refused above then takes with the same double.
  hosts.front()->Release();
  g_next = fakes.back().get();
  EXPECT_TRUE(hosts.back()->Attach(&FakeEntry, "/many.so").ok());
}

}  // namespace
