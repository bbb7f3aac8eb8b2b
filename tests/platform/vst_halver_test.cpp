// The Halver test plug-in driven the way a host drives it: through its
// exported entry points, the dispatcher and the process entries, with the
// host's side of every call recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/elf_exports.h"
#include "support/vst_host_double.h"

namespace {

// The tests load the plug-in as a shared library and reach it through its entry points, the
// function pointers in AEffect and dispatcher opcodes. VstHostDouble loads the library, creates
// the effects and records what the plug-in calls back. HalverTest gives each test a host and one
// effect; the HalverLibrary tests make their own host or read the file's exports. Programs and
// parameters set the gain that the process entries apply, and MIDI given to effProcessEvents waits
// for the next process call.
const std::string kHalverPath = std::string(MV_BINARY_DIR) + "/tests/plugins/vst_halver.so";

// The host loads the library in its initializer, before SetUp runs, so SetUp can only check the
// result. When a fatal assertion fails there, googletest skips the test body, so the tests use fx
// without a null check.
class HalverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.loaded()) << host.error();
    fx = host.create();
    ASSERT_NE(fx, nullptr);
  }

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return host.dispatch(fx, opcode, index, value, ptr, opt);
  }

  // Index 1 asks for the current program and 0 for the whole bank. The plug-in answers with a
  // pointer to memory of its own, so the bytes are copied out at once, before another call can
  // change them. No data or a size of zero or less gives an empty vector.
  std::vector<unsigned char> chunk(AEffect* effect, bool isPreset) {
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(effect, effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0) return {};
    const auto* p = static_cast<const unsigned char*>(data);
    return {p, p + size};
  }

  // Takes the bytes by value because the dispatcher wants a pointer to writable memory. The result
  // is 1 when the plug-in took the chunk and 0 when it refused it.
  VstIntPtr setChunk(AEffect* effect, std::vector<unsigned char> bytes, bool isPreset) {
    return host.dispatch(effect, effSetChunk, isPreset ? 1 : 0,
                         static_cast<VstIntPtr>(bytes.size()), bytes.data());
  }

  mvtest::VstHostDouble host{kHalverPath};
  AEffect* fx = nullptr;
};

TEST(HalverLibrary, ExportsExactlyTheTwoEntryPoints) {
  const mvtest::ElfExports exports = mvtest::readElfExportsFromFile(kHalverPath);
  ASSERT_TRUE(exports.ok) << exports.error;
  // Compares the whole list, so an extra exported symbol fails the test as much as a missing one.
  EXPECT_EQ(exports.names, (std::vector<std::string>{"VSTPluginMain", "main"}));
}

TEST(HalverLibrary, BothEntryPointsMakeIndependentEffectsAndAskTheHostVersion) {
  mvtest::VstHostDouble host(kHalverPath);
  ASSERT_TRUE(host.loaded()) << host.error();
  AEffect* a = host.create("VSTPluginMain");
  AEffect* b = host.create("main");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // One version question for each effect created, whichever entry point made it.
  EXPECT_EQ(host.callsOf(audioMasterVersion).size(), 2u);
  for (AEffect* fx : {a, b}) {
    EXPECT_EQ(fx->magic, kEffectMagic);
    EXPECT_EQ(fx->uniqueID, vstFourCC('M', 'v', 'H', 'v'));
    EXPECT_EQ(fx->numInputs, 2);
    EXPECT_EQ(fx->numOutputs, 2);
    EXPECT_EQ(fx->numPrograms, 2);
    EXPECT_EQ(fx->numParams, 2);
    // Tested for equality, so an additional flag fails too. The null processDoubleReplacing below
    // agrees with the absence of a flag for double precision.
    EXPECT_EQ(fx->flags, effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_NE(fx->process, nullptr);
    EXPECT_NE(fx->processReplacing, nullptr);
    EXPECT_EQ(fx->processDoubleReplacing, nullptr);
  }
}

TEST(HalverLibrary, RefusesAHostThatAnswersVersionZero) {
  mvtest::VstHostDouble host(kHalverPath);
  // Has to be set before create, since the entry point asks for the version while it makes the
  // effect.
  host.versionAnswer = 0;
  EXPECT_EQ(host.create("VSTPluginMain"), nullptr);
  EXPECT_EQ(host.create("main"), nullptr);
}

TEST_F(HalverTest, IdentifiesItselfAndAnswersCanDo) {
  EXPECT_EQ(host.text(fx, effGetEffectName), "Halver");
  EXPECT_EQ(host.text(fx, effGetVendorString), "Moduvane Tests");
  EXPECT_EQ(host.text(fx, effGetProductString), "Halver");
  EXPECT_EQ(dispatch(effGetVstVersion), 2400);
  // The name with an extra "s" differs from a supported one only at its end, so the plug-in must
  // compare whole strings, not beginnings.
  const struct {
    const char* text;
    VstIntPtr answer;
  } cases[] = {{"receiveVstMidiEvent", 1},
               {"sendVstMidiEvent", 1},
               {"sendVstTimeInfo", 0},
               {"receiveVstMidiEvents", 0},
               {"", 0}};
  for (const auto& c : cases) {
    char text[64];
    std::strcpy(text, c.text);
    EXPECT_EQ(dispatch(effCanDo, 0, 0, text), c.answer) << c.text;
  }
}

TEST_F(HalverTest, ParametersHaveNamesLabelsAndDisplays) {
  struct Case {
    VstInt32 index;
    float value;  // NaN: leave the default
    const char* name;
    const char* label;
    const char* display;
  };
  const float keep = std::numeric_limits<float>::quiet_NaN();
  // The rows build on each other, as a value stays set until a later row changes it. Values
  // outside 0 to 1 are clamped: 7 shows as 1.000 and -3 as 0. Those last two rows leave the 1 and
  // 0 that are read back after the loop.
  const Case cases[] = {
      {0, keep, "Gain", "x", "0.500"},   {1, keep, "Tone", "%", "25"},
      {0, 0.123f, "Gain", "x", "0.123"}, {1, 0.5f, "Tone", "%", "50"},
      {0, 1.0f, "Gain", "x", "1.000"},   {1, 0.0f, "Tone", "%", "0"},
      {0, 7.0f, "Gain", "x", "1.000"},   {1, -3.0f, "Tone", "%", "0"},
  };
  for (const Case& c : cases) {
    // NaN is unequal even to itself, so the marker can only be recognised with isnan.
    if (!std::isnan(c.value)) fx->setParameter(fx, c.index, c.value);
    EXPECT_EQ(host.text(fx, effGetParamName, c.index), c.name);
    EXPECT_EQ(host.text(fx, effGetParamLabel, c.index), c.label);
    EXPECT_EQ(host.text(fx, effGetParamDisplay, c.index), c.display) << c.value;
    EXPECT_EQ(dispatch(effCanBeAutomated, c.index), 1);
  }
  EXPECT_FLOAT_EQ(fx->getParameter(fx, 0), 1.0f);
  EXPECT_FLOAT_EQ(fx->getParameter(fx, 1), 0.0f);
}

TEST_F(HalverTest, ParameterIndicesOutsideTheRangeAreIgnored) {
  // -1 and 2 lie just outside the valid indices 0 and 1. Writes there are dropped and reads give 0
  // or an empty text; the checks after the loop show that the real parameters kept their defaults.
  for (VstInt32 index : {-1, 2, 1000}) {
    fx->setParameter(fx, index, 0.9f);
    EXPECT_EQ(fx->getParameter(fx, index), 0.0f);
    EXPECT_EQ(host.text(fx, effGetParamName, index), "");
    EXPECT_EQ(host.text(fx, effGetParamDisplay, index), "");
    EXPECT_EQ(dispatch(effCanBeAutomated, index), 0);
  }
  EXPECT_EQ(fx->getParameter(fx, 0), 0.5f);
  EXPECT_EQ(fx->getParameter(fx, 1), 0.25f);
}

TEST_F(HalverTest, ProgramsSelectValuesAndKeepTheirNames) {
  EXPECT_EQ(dispatch(effGetProgram), 0);
  EXPECT_EQ(host.text(fx, effGetProgramName), "Half");
  EXPECT_EQ(host.text(fx, effGetProgramNameIndexed, 0), "Half");
  EXPECT_EQ(host.text(fx, effGetProgramNameIndexed, 1), "Quiet");
  EXPECT_EQ(dispatch(effGetProgramNameIndexed, 1, 0, nullptr), 0);
  EXPECT_EQ(host.text(fx, effGetProgramNameIndexed, 2), "");

  dispatch(effSetProgram, 0, 1);
  EXPECT_EQ(dispatch(effGetProgram), 1);
  EXPECT_EQ(fx->getParameter(fx, 0), 0.25f);
  EXPECT_EQ(fx->getParameter(fx, 1), 0.75f);
  EXPECT_EQ(host.text(fx, effGetParamDisplay, 1), "75");

  // The last value would become 0, a valid program, if it were cut to 32 bits, so the range check
  // must use the full width. After each refusal program 1 stays selected.
  for (VstIntPtr bad : {VstIntPtr{2}, VstIntPtr{-1}, VstIntPtr{1} << 40}) {
    dispatch(effSetProgram, 0, bad);
    EXPECT_EQ(dispatch(effGetProgram), 1);
  }

  char name[] = "A name longer than twenty-four characters";
  dispatch(effSetProgramName, 0, 0, name);
  // The first 24 characters are kept and the rest is dropped.
  EXPECT_EQ(host.text(fx, effGetProgramName), "A name longer than twent");
  EXPECT_EQ(host.text(fx, effGetProgramNameIndexed, 0), "Half");

  // A parameter change belongs to the program selected at that moment. Program 1 keeps its 0.1
  // while program 0 still gives 0.5 in between.
  fx->setParameter(fx, 0, 0.1f);
  dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(fx->getParameter(fx, 0), 0.5f);
  dispatch(effSetProgram, 0, 1);
  EXPECT_EQ(fx->getParameter(fx, 0), 0.1f);
}

TEST_F(HalverTest, BankChunkCarriesEveryProgramToASecondInstance) {
  char name[] = "Mine";
  dispatch(effSetProgram, 0, 1);
  dispatch(effSetProgramName, 0, 0, name);
  fx->setParameter(fx, 0, 0.125f);
  fx->setParameter(fx, 1, 0.375f);
  dispatch(effSetProgram, 0, 0);
  fx->setParameter(fx, 1, 0.0625f);
  // Leaves program 1 selected, so the second instance shows that the bank carries the current
  // program number besides the values. Both programs were edited, so a bank that held just the
  // selected one would fail.
  dispatch(effSetProgram, 0, 1);

  const std::vector<unsigned char> bank = chunk(fx, false);
  ASSERT_FALSE(bank.empty());
  AEffect* other = host.create();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(setChunk(other, bank, false), 1);
  EXPECT_EQ(host.dispatch(other, effGetProgram), 1);
  EXPECT_EQ(host.text(other, effGetProgramNameIndexed, 0), "Half");
  EXPECT_EQ(host.text(other, effGetProgramNameIndexed, 1), "Mine");
  EXPECT_EQ(other->getParameter(other, 0), 0.125f);
  EXPECT_EQ(other->getParameter(other, 1), 0.375f);
  host.dispatch(other, effSetProgram, 0, 0);
  EXPECT_EQ(other->getParameter(other, 0), 0.5f);
  EXPECT_EQ(other->getParameter(other, 1), 0.0625f);
  EXPECT_EQ(chunk(other, false).size(), bank.size());
}

TEST_F(HalverTest, ProgramChunkCarriesOnlyTheCurrentProgram) {
  char name[] = "Solo";
  dispatch(effSetProgramName, 0, 0, name);
  fx->setParameter(fx, 0, 0.75f);
  const std::vector<unsigned char> program = chunk(fx, true);
  ASSERT_FALSE(program.empty());
  EXPECT_LT(program.size(), chunk(fx, false).size());

  AEffect* other = host.create();
  // The receiver selects program 1 first, to show that a program chunk lands in the receiver's
  // current program and not in the sender's slot 0. Its tone then becomes 0.25 from the chunk
  // instead of its own 0.75, while program 0 keeps its name.
  host.dispatch(other, effSetProgram, 0, 1);
  EXPECT_EQ(setChunk(other, program, true), 1);
  EXPECT_EQ(host.dispatch(other, effGetProgram), 1);
  EXPECT_EQ(host.text(other, effGetProgramName), "Solo");
  EXPECT_EQ(other->getParameter(other, 0), 0.75f);
  EXPECT_EQ(other->getParameter(other, 1), 0.25f);
  EXPECT_EQ(host.text(other, effGetProgramNameIndexed, 0), "Half");

  // A program chunk is no bank, and a bank no program.
  EXPECT_EQ(setChunk(other, program, false), 0);
  EXPECT_EQ(setChunk(other, chunk(fx, false), true), 0);
}

TEST_F(HalverTest, MalformedChunksAreRefusedAndChangeNothing) {
  const std::vector<unsigned char> bank = chunk(fx, false);
  const std::vector<unsigned char> program = chunk(fx, true);
  // The edits below rely on this layout, so a different size ends the test. A program takes 36
  // bytes: 28 for the name, 4 for the gain and 4 for the tone. The bank has 12 bytes ahead of two
  // programs, 12 + 2 * 36 = 84, and a program chunk has 4 ahead of one, 40.
  ASSERT_EQ(bank.size(), 84u);
  ASSERT_EQ(program.size(), 40u);

  // Edits of a valid chunk: offset, bytes written there.
  using Edit = std::pair<std::size_t, std::vector<unsigned char>>;
  const std::vector<unsigned char> nan = {0x00, 0x00, 0xC0, 0x7F};
  const std::vector<unsigned char> onePointFive = {0x00, 0x00, 0xC0, 0x3F};
  const std::vector<unsigned char> minusTenth = {0xCD, 0xCC, 0xCC, 0xBD};
  const std::vector<Edit> bankEdits = {
      {0, {'X'}},                                 // tag
      {4, {3}},                                   // program count
      {8, {2}},                                   // current program
      {8, {0, 0, 0, 0x80}},                       // negative current program
      {12, std::vector<unsigned char>(25, 'a')},  // name without its zero in 24 characters
      {12 + 10, {'z'}},                           // bytes after the name's zero
      {12 + 28, nan},                             // gain NaN
      {12 + 28, onePointFive},                    // gain above 1
      {12 + 36 + 32, minusTenth},                 // tone of program 1 below 0
  };
  const std::vector<Edit> programEdits = {
      {3, {'B'}}, {4, std::vector<unsigned char>(28, 'a')}, {4 + 30, {0xFF}}, {4 + 32, nan}};

  // Reads the whole bank again after each refusal, also for program chunks. A plug-in that stored
  // the first program before it rejected the second would return 0 and still fail here.
  auto refusedUnchanged = [&](const std::vector<unsigned char>& bytes, bool isPreset) {
    EXPECT_EQ(setChunk(fx, bytes, isPreset), 0);
    EXPECT_EQ(chunk(fx, false), bank);
  };
  for (const Edit& e : bankEdits) {
    SCOPED_TRACE(e.first);
    std::vector<unsigned char> bytes = bank;
    std::copy(e.second.begin(), e.second.end(), bytes.begin() + e.first);
    refusedUnchanged(bytes, false);
  }
  for (const Edit& e : programEdits) {
    SCOPED_TRACE(e.first);
    std::vector<unsigned char> bytes = program;
    std::copy(e.second.begin(), e.second.end(), bytes.begin() + e.first);
    refusedUnchanged(bytes, true);
  }
  // Tries every shorter length, from 0 to 83 bytes. Each is a true beginning of a valid bank, so
  // only its length can give it away.
  for (std::size_t n = 0; n < bank.size(); ++n)
    refusedUnchanged(std::vector<unsigned char>(bank.begin(), bank.begin() + n), false);
  for (std::size_t n = 0; n < program.size(); ++n)
    refusedUnchanged(std::vector<unsigned char>(program.begin(), program.begin() + n), true);
  std::vector<unsigned char> longer = bank;
  longer.push_back(0);
  refusedUnchanged(longer, false);
  // A negative size with a valid pointer, then the right size with a null pointer: each must be
  // refused before any byte is read.
  EXPECT_EQ(dispatch(effSetChunk, 0, -1, longer.data()), 0);
  EXPECT_EQ(dispatch(effSetChunk, 0, 84, nullptr), 0);
}

// Stereo buffers of `frames` samples.
struct Stereo {
  explicit Stereo(int frames, float fill = 0.0f) : l(frames, fill), r(frames, fill) {}
  // Sets the pointers anew on each call. A copied Stereo, such as io below, would otherwise hand
  // out the buffers of the object it was copied from.
  float** ptrs() {
    p[0] = l.data();
    p[1] = r.data();
    return p;
  }
  std::vector<float> l, r;
  float* p[2];
};

TEST_F(HalverTest, ProcessReplacingScalesByGainBitExactly) {
  const int frames = 97;
  // The outputs start at 123, so a sample that was skipped or added to would show. An odd length
  // of 97 leaves a remainder for a loop that works in blocks.
  Stereo in(frames), out(frames, 123.0f);
  for (int i = 0; i < frames; ++i) {
    in.l[i] = std::sin(0.37f * static_cast<float>(i)) * 0.9f;
    in.r[i] = static_cast<float>(i) * 1e-3f - 0.031f;
  }
  fx->processReplacing(fx, in.ptrs(), out.ptrs(), frames);
  // The default gain is 0.5, and halving these floats loses no bits, so doubling the output must
  // give back the input exactly, with no tolerance.
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(out.l[i] * 2.0f, in.l[i]) << i;
    EXPECT_EQ(out.r[i] * 2.0f, in.r[i]) << i;
  }

  dispatch(effSetProgram, 0, 1);
  fx->processReplacing(fx, in.ptrs(), out.ptrs(), frames);
  // Program 1 has a gain of 0.25, so the factor back is 4.
  for (int i = 0; i < frames; ++i) EXPECT_EQ(out.l[i] * 4.0f, in.l[i]) << i;

  // In place, as some hosts call it.
  Stereo io = in;
  // Input and output are the same buffers, so each sample must be read before it is overwritten.
  // The result must equal the one from separate buffers.
  fx->processReplacing(fx, io.ptrs(), io.ptrs(), frames);
  EXPECT_EQ(io.r, out.r);
}

TEST_F(HalverTest, ProcessAddsToTheOutputs) {
  const int frames = 16;
  Stereo in(frames), out(frames, 1.0f);
  // Eighths keep the sums exact. At gain 0.5 two calls add the input once in total: for i = 8 the
  // input is 1, and the output goes from 1 to 1.5 to 2.
  for (int i = 0; i < frames; ++i) in.l[i] = in.r[i] = static_cast<float>(i) / 8.0f;
  fx->process(fx, in.ptrs(), out.ptrs(), frames);
  fx->process(fx, in.ptrs(), out.ptrs(), frames);
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(out.l[i], 1.0f + in.l[i]) << i;
    EXPECT_EQ(out.r[i], 1.0f + in.r[i]) << i;
  }
}

// The event starts zeroed, so the fourth MIDI byte is 0 and the 4-byte comparisons in the test
// below are well defined.
VstMidiEvent midi(VstInt32 delta, unsigned char status, unsigned char d1, unsigned char d2) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof(VstMidiEvent);
  e.deltaFrames = delta;
  e.flags = kVstMidiEventIsRealtime;
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(d1);
  e.midiData[2] = static_cast<char>(d2);
  return e;
}

TEST_F(HalverTest, EchoesMidiToTheHostInTheNextProcessCall) {
  // Switching the plug-in on is what makes it ask the host for MIDI.
  dispatch(effMainsChanged, 0, 1);
  ASSERT_EQ(host.callsOf(audioMasterWantMidi).size(), 1u);
  EXPECT_EQ(host.callsOf(audioMasterWantMidi)[0].value, 1);

  VstMidiEvent on = midi(0, 0x90, 60, 100), off = midi(37, 0x80, 60, 0),
               cc = midi(63, 0xB3, 7, 127);
  // The sysex event sits between the short messages to show that it is left out of the echo
  // without disturbing its neighbours: four events go in and three come back.
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  sysex.byteSize = sizeof sysex;
  char dump[] = {char(0xF0), 0x7E, char(0xF7)};
  sysex.dumpBytes = 3;
  sysex.sysexDump = dump;
  // Has the fields of VstEvents in the same order, with room for four pointers.
  struct {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[4];
  } list{4,
         0,
         {reinterpret_cast<VstEvent*>(&on), reinterpret_cast<VstEvent*>(&sysex),
          reinterpret_cast<VstEvent*>(&off), reinterpret_cast<VstEvent*>(&cc)}};
  EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &list), 1);
  // Nothing may reach the host from within effProcessEvents; the events are held until the plug-in
  // is asked to process.
  EXPECT_TRUE(host.midiFromPlugin.empty());

  Stereo in(64), out(64);
  fx->processReplacing(fx, in.ptrs(), out.ptrs(), 64);
  ASSERT_EQ(host.midiFromPlugin.size(), 1u);
  const std::vector<VstMidiEvent>& sent = host.midiFromPlugin[0];
  ASSERT_EQ(sent.size(), 3u);
  const VstMidiEvent* expected[] = {&on, &off, &cc};
  // The echo keeps the order, the frame offsets and the MIDI bytes.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].deltaFrames, expected[i]->deltaFrames);
    EXPECT_EQ(std::memcmp(sent[i].midiData, expected[i]->midiData, 4), 0) << i;
  }
  EXPECT_EQ(host.callsOf(audioMasterProcessEvents)[0].effect, fx);

  // Nothing new received: nothing sent; the accumulating entry echoes too.
  fx->processReplacing(fx, in.ptrs(), out.ptrs(), 64);
  // The count stays at 1 because the first process call emptied the queue. If it had not, the same
  // notes would sound again in each block.
  EXPECT_EQ(host.midiFromPlugin.size(), 1u);
  VstMidiEvent pc = midi(5, 0xC2, 9, 0);
  // Reuses the list for one event; the assignment sets the other three pointers to null, and
  // numEvents keeps the plug-in from reading them.
  list = {1, 0, {reinterpret_cast<VstEvent*>(&pc)}};
  dispatch(effProcessEvents, 0, 0, &list);
  fx->process(fx, in.ptrs(), out.ptrs(), 64);
  ASSERT_EQ(host.midiFromPlugin.size(), 2u);
  ASSERT_EQ(host.midiFromPlugin[1].size(), 1u);
  EXPECT_EQ(host.midiFromPlugin[1][0].deltaFrames, 5);
  EXPECT_EQ(std::memcmp(host.midiFromPlugin[1][0].midiData, pc.midiData, 4), 0);
}

}  // namespace
