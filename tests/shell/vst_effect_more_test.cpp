// The plug-in library end to end, continued: MIDI timing both ways,
// exported parameters, chunks, host queries and failed engine builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/docwriter/typed_modules.h"
#include "vst_test_util.h"

namespace {

using docwriter::DocHeader;
using docwriter::DocTree;
using shelltest::Plugin;
using shelltest::Start;

// "Synth" passes one audio channel and its MIDI input straight through.
// `extra` may add to the plug-in container (its index given).
template <class F>
std::vector<uint8_t> MidiThroughDocument(F&& extra) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  // Each signal needs two pairs of plugs, one on the container and one on the IO module inside it.
  // The inner plug has the opposite direction: what enters the container leaves the IO module, so
  // "In" is 0 outside and 1 inside. The wire then joins the two inner plugs, which makes the
  // straight path.
  const auto pass = [&](const std::string& name, int type) {
    const int in = t.AddIOPlug(synth, name + " In", 0, type);
    const int in_inner = t.AddIOPlug(io, name + " In", 1, type);
    t.Pair(in, in_inner);
    const int out = t.AddIOPlug(synth, name + " Out", 1, type);
    const int out_inner = t.AddIOPlug(io, name + " Out", 0, type);
    t.Pair(out, out_inner);
    t.AddWire(synth, in_inner, out_inner);
  };
  pass("Audio", 5);
  pass("MIDI", 2);
  // Runs once the straight path is complete and before the document is written, so whatever
  // `extra` adds sits beside a working pass-through.
  extra(t, synth);
  return docwriter::WriteDocument(t, root, DocHeader{}, 95710);
}

std::vector<uint8_t> MidiThroughDocument() {
  return MidiThroughDocument([](DocTree&, int) {});
}

// The value-initialized event leaves the fourth data byte at zero, and the tests compare that byte
// too.
VstMidiEvent Midi(int delta, uint8_t a, uint8_t b, uint8_t c) {
  VstMidiEvent m{};
  m.type = kVstMidiType;
  m.byteSize = sizeof(VstMidiEvent);
  m.deltaFrames = delta;
  m.midiData[0] = static_cast<char>(a);
  m.midiData[1] = static_cast<char>(b);
  m.midiData[2] = static_cast<char>(c);
  return m;
}

// Runs one block of silence and drops the audio output; tests that use it look at the MIDI the
// host double recorded. It passes one input and one output pointer, so the effect may have no more
// than one channel each way.
void Block(AEffect* e, int frames) {
  std::vector<float> in(static_cast<size_t>(frames), 0.0f), out(static_cast<size_t>(frames));
  float* ip = in.data();
  float* op = out.data();
  e->processReplacing(e, &ip, &op, frames);
}

// Hands `events` to the effect as one list (valid until the process call
// ends, as a host keeps it), then runs one block.
void BlockWith(mvtest::VstHostDouble& h, AEffect* e, std::vector<VstMidiEvent> events, int frames) {
  // VstEvents declares only a short pointer array at its end, so longer lists need extra room
  // behind the struct. The events themselves are this function's own copy and live until it
  // returns, after the block has run, so the pointers in the list stay valid and callers can reuse
  // their vector.
  std::vector<uint8_t> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*), 0);
  auto* list = reinterpret_cast<VstEvents*>(storage.data());
  list->numEvents = static_cast<VstInt32>(events.size());
  for (size_t i = 0; i < events.size(); ++i)
    list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
  h.dispatch(e, effProcessEvents, 0, 0, list);
  Block(e, frames);
}

// An event reduced to its offset and four raw bytes, so whole lists can be compared with ==.
struct Seen {
  int delta;
  uint8_t bytes[4];
  bool operator==(const Seen&) const = default;
};

// The bytes are copied into unsigned ones, because midiData is char and a status such as 0x90
// could otherwise compare as negative.
std::vector<Seen> Received(const std::vector<VstMidiEvent>& list) {
  std::vector<Seen> out;
  for (const VstMidiEvent& m : list) {
    Seen s{m.deltaFrames, {}};
    std::memcpy(s.bytes, m.midiData, 4);
    out.push_back(s);
  }
  return out;
}

// GoogleTest finds this by argument lookup when it prints a failed comparison. The casts to int
// print the bytes as numbers rather than characters, and the stream goes back to decimal at the
// end.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "@" << s.delta << " " << std::hex << int(s.bytes[0]) << " " << int(s.bytes[1]) << " "
      << int(s.bytes[2]) << " " << int(s.bytes[3]) << std::dec;
}

TEST(VstEffectMidi, HostMidiReachesThePatchAndComesBackAtItsSample) {
  Plugin p(MidiThroughDocument());
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  // Arrays rather than literals, because dispatch takes a non-const pointer.
  char receive[] = "receiveVstMidiEvent", send[] = "sendVstMidiEvent";
  EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, receive), 1);
  EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, send), 1);
  Start(*p.host, e, 44100.0f, 512);
  EXPECT_FALSE(p.host->callsOf(audioMasterWantMidi).empty());

  // One event for each timing case in a block of 512: before the block (-5, moved to 0), inside it
  // (10), on its last sample (511) and past its end (600).
  std::vector<VstMidiEvent> events = {Midi(-5, 0x90, 60, 100), Midi(10, 0x80, 60, 0),
                                      Midi(511, 0xC5, 7, 0x33), Midi(600, 0xD2, 0x40, 0x11)};
  BlockWith(*p.host, e, events, 512);
  // All events of a block come back in a single call to the host. The 0xC5 message has just one
  // data byte, so its third byte comes back as 0xFF and not as the 0x33 sent in.
  ASSERT_EQ(p.host->midiFromPlugin.size(), 1u);
  EXPECT_EQ(Received(p.host->midiFromPlugin[0]),
            (std::vector<Seen>{
                {0, {0x90, 60, 100, 0}}, {10, {0x80, 60, 0, 0}}, {511, {0xC5, 7, 0xFF, 0}}}));
  // The one past the block waits for the next.
  Block(e, 512);
  // Offset 600 less the 512 frames already played is 88 in this block.
  ASSERT_EQ(p.host->midiFromPlugin.size(), 2u);
  EXPECT_EQ(Received(p.host->midiFromPlugin[1]), (std::vector<Seen>{{88, {0xD2, 0x40, 0xFF, 0}}}));
  Block(e, 512);
  EXPECT_EQ(p.host->midiFromPlugin.size(), 2u);  // nothing to send: no call

  // A rebuilt engine starts reading its new list from the start.
  p.host->dispatch(e, effMainsChanged, 0, 0);
  p.host->dispatch(e, effMainsChanged, 0, 1);
  std::vector<VstMidiEvent> again = {Midi(3, 0x91, 64, 90)};
  BlockWith(*p.host, e, again, 512);
  // The host double keeps adding up its calls, so this is the third one, after the two made before
  // the rebuild.
  ASSERT_EQ(p.host->midiFromPlugin.size(), 3u);
  EXPECT_EQ(Received(p.host->midiFromPlugin[2]), (std::vector<Seen>{{3, {0x91, 64, 90, 0}}}));
  p.host->close(e);
}

// Pass-through with the plug-in container's patch parameters.
std::vector<uint8_t> ParameterDocument(std::vector<docwriter::PatchParameterRecord> parameters) {
  // The records are moved out of the captured argument, which works because MidiThroughDocument
  // calls the lambda exactly once.
  return MidiThroughDocument([&](DocTree& t, int synth) {
    t.Module(synth).patch_memory = true;
    t.Module(synth).patch_parameters = std::move(parameters);
  });
}

std::string ParameterName(mvtest::VstHostDouble& h, AEffect* e, int index) {
  return h.text(e, effGetParamName, index);
}

TEST(VstEffectParameters, ExportedByNameAndNamesCutTo31) {
  const std::string long_name = "A rather long parameter name that goes on";
  // The records are given in the order "b", "a", long name, but the effect's indexes follow the
  // names in character order: the capital "A" of the long name sorts before "a", and "a" before
  // "b".
  Plugin p(ParameterDocument({docwriter::FloatParameter(1, "b", {0.25f}),
                              docwriter::FloatParameter(2, "a", {0.5f}),
                              docwriter::FloatParameter(3, long_name, {0.75f})}));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->numParams, 3);
  // The sorting is seen here together with the limit: the name is cut after 31 characters.
  EXPECT_EQ(ParameterName(*p.host, e, 0), long_name.substr(0, 31));
  EXPECT_EQ(ParameterName(*p.host, e, 1), "a");
  EXPECT_EQ(ParameterName(*p.host, e, 2), "b");
  // Values go with their names.
  EXPECT_FLOAT_EQ(e->getParameter(e, 1), 2 * e->getParameter(e, 2));
  p.host->close(e);
}

TEST(VstEffectParameters, TheGuiThreadSetsAtOnceEvenWhileRunning) {
  Plugin p(ParameterDocument({docwriter::FloatParameter(1, "a", {0.5f})}));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  // Set before the engine has been started; the same is repeated below with it running.
  e->setParameter(e, 0, 0.25f);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.25f);
  Start(*p.host, e, 44100.0f, 64);
  // No block is processed between setting and reading, so the new value must be visible without
  // waiting for the audio side.
  e->setParameter(e, 0, 0.75f);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.75f);
  // An index past the last parameter is ignored when set, reads as 0 and has an empty name.
  e->setParameter(e, 5, 0.1f);  // no such parameter
  EXPECT_EQ(e->getParameter(e, 5), 0.0f);
  EXPECT_EQ(p.host->text(e, effGetParamName, 5), "");
  p.host->close(e);
}

TEST(VstEffectParameters, ChunksCarryProgramsThroughTheHost) {
  Plugin p(ParameterDocument({docwriter::FloatParameter(1, "a", {0.5f})}));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->numParams, 1);
  // The dispatch index picks the kind of chunk: 0 for the whole bank, 1 for the current program
  // alone. Both must carry the value through.
  for (bool preset : {false, true}) {
    SCOPED_TRACE(preset ? "preset" : "bank");
    e->setParameter(e, 0, 0.125f);
    void* data = nullptr;
    const VstIntPtr size = p.host->dispatch(e, effGetChunk, preset ? 1 : 0, 0, &data);
    ASSERT_GT(size, 0);
    ASSERT_NE(data, nullptr);
    // The effect hands out a pointer to memory of its own, so the bytes are copied before any
    // further call to it.
    const std::vector<uint8_t> saved(static_cast<uint8_t*>(data),
                                     static_cast<uint8_t*>(data) + size);
    // A value different from the saved one, so that reading 0.125 after the chunk is set can only
    // be the chunk's work.
    e->setParameter(e, 0, 0.875f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.875f);
    std::vector<uint8_t> copy = saved;
    p.host->dispatch(e, effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(copy.size()),
                     copy.data());
    EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.125f);
    // A cut-off chunk is refused without harm.
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<long>(saved.size() / 2));
    p.host->dispatch(e, effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(cut.size()),
                     cut.data());
    EXPECT_GE(e->getParameter(e, 0), 0.0f);
  }
  p.host->close(e);
}

TEST(VstEffectHost, QueriesAnswerPerTheDocument) {
  DocHeader header;
  header.flags = 8;  // wants the host's time
  Plugin p(shelltest::PassThroughDocument(1, header));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  // In this protocol 1 means yes, -1 no and 0 don't know. The MIDI answers are -1 here and 1 for
  // the MIDI pass-through document, so they depend on the document that is loaded.
  const std::vector<std::pair<std::string, VstIntPtr>> table = {{"receiveVstMidiEvent", -1},
                                                                {"sendVstMidiEvent", -1},
                                                                {"sendVstTimeInfo", 1},
                                                                {"offline", 0}};
  for (const auto& [text, answer] : table) {
    std::string t = text;
    EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, t.data()), answer) << text;
  }
  // Outside the programs copyProgram changes nothing.
  const std::string name = p.host->text(e, effGetProgramName);
  // numPrograms is the first index past the last program and -1 the one before the first; both
  // must return 0 and leave the current name alone.
  EXPECT_EQ(p.host->dispatch(e, effCopyProgram, e->numPrograms), 0);
  EXPECT_EQ(p.host->dispatch(e, effCopyProgram, -1), 0);
  EXPECT_EQ(p.host->text(e, effGetProgramName), name);
  p.host->close(e);
}

TEST(VstEffectHost, OnlyANewSampleRateRestartsTheEngine) {
  Plugin p(MidiThroughDocument());
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, 64);
  // A note parked past the block is lost only when the engine restarts.
  std::vector<VstMidiEvent> events = {Midi(100, 0x90, 60, 100)};
  BlockWith(*p.host, e, events, 64);
  // Setting the rate already in use must keep the running engine, so the waiting note still comes
  // out in the next block.
  p.host->dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  Block(e, 64);
  ASSERT_EQ(p.host->midiFromPlugin.size(), 1u);
  EXPECT_EQ(p.host->midiFromPlugin[0][0].deltaFrames, 36);

  // The same note is parked again, but now the rate really changes. The rebuilt engine no longer
  // has the note, so the count stays at one.
  BlockWith(*p.host, e, events, 64);
  p.host->dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  Block(e, 64);
  EXPECT_EQ(p.host->midiFromPlugin.size(), 1u);
  p.host->close(e);
}

TEST(VstEffectHost, AFeedbackPathIsReportedAndTheEffectStaysSilent) {
  Plugin p(MidiThroughDocument([](DocTree& t, int synth) {
    // The output of A feeds B and the output of B feeds A, which closes the loop. The straight
    // audio and MIDI path is still in the document, so the silence below comes from the failed
    // build and not from a lack of wires.
    const auto a = docwriter::AddTypedModule(t, synth, "VCA", "A");
    const auto b = docwriter::AddTypedModule(t, synth, "VCA", "B");
    const int a_in = a[0], a_out = a[2];
    const int b_in = b[0], b_out = b[2];
    t.AddWire(synth, a_out, b_in);
    t.AddWire(synth, b_out, a_in);
  }));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  // The second round starts the same effect again without closing it: the build must fail and be
  // reported anew each time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::internal::CaptureStderr();
    Start(*p.host, e, 44100.0f, 64);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("This patch contains a FEEDBACK path"), std::string::npos) << reported;
    // The message must also name a module on the loop, with its container in front.
    EXPECT_NE(reported.find("Synth.A"), std::string::npos) << reported;
    // The output is filled with ones so that zeros prove the effect wrote the block, and the input
    // of 0.5 would show if the audio still passed through.
    std::vector<float> in(64, 0.5f), out(64, 1.0f);
    float* ip = in.data();
    float* op = out.data();
    e->processReplacing(e, &ip, &op, 64);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    // MIDI must stop as well: a note that the pass-through would normally return gives no call to
    // the host.
    BlockWith(*p.host, e, {Midi(0, 0x90, 60, 100)}, 64);
    EXPECT_TRUE(p.host->midiFromPlugin.empty());
  }
  p.host->close(e);
}

TEST(VstEffectHost, TwoNoteSourcesAreReportedOnceAndTheEffectStaysSilent) {
  // `nested` chooses whether the second note source sits in a sub-container or beside the first;
  // each layout has its own message.
  struct Case {
    bool nested;
    const char* text;
  };
  const Case cases[] = {
      {true,
       "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in "
       "same container (or in a sub-container)."},
      {false,
       "You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules "
       "together. Put each in it's own container."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nested);
    Plugin p(MidiThroughDocument([&](DocTree& t, int synth) {
      docwriter::AddTypedModule(t, synth, "Midi to CV", "Notes");
      // Nested, the second module goes into a new container inside "Synth"; otherwise `inner` is
      // "Synth" itself and both modules share it.
      const int inner = c.nested ? t.AddContainer(synth, "Container", "Voice") : synth;
      docwriter::AddTypedModule(t, inner, "Midi to CV", "Inner");
    }));
    AEffect* e = p.Create();
    ASSERT_NE(e, nullptr);
    testing::internal::CaptureStderr();
    Start(*p.host, e, 44100.0f, 64);
    const std::string reported = testing::internal::GetCapturedStderr();
    const size_t at = reported.find(c.text);
    EXPECT_NE(at, std::string::npos) << reported;
    if (at != std::string::npos) {
      // The search goes on from just past the first match, so a second copy of the message would
      // be found. The guard keeps npos + 1, which wraps to 0, out of the call.
      EXPECT_EQ(reported.find(c.text, at + 1), std::string::npos) << reported;
    }
    // As in the feedback test, ones in the output and a non-zero input tell written silence from
    // an untouched or passed-through block.
    std::vector<float> in(64, 0.5f), out(64, 1.0f);
    float* ip = in.data();
    float* op = out.data();
    e->processReplacing(e, &ip, &op, 64);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    p.host->close(e);
  }
}

}  // namespace
