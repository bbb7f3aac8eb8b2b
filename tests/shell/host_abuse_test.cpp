// The plug-in driven as careless and hostile hosts drive it, through its
// dispatcher: sample rates no device has, chunks cut short, damaged or of
// another plug-in, MIDI floods at the largest block, documents whose
// embedded files are read before the document is refused. Whatever the host
// does, every call returns (a watchdog ends the run otherwise), a refused
// request changes nothing and is reported, and the host is never left with
// a hanging note.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "support/inprocess_effect.h"
#include "tools/docwriter/document_header.h"

using namespace shelltest;
using mvtest::InProcessEffect;

namespace {

constexpr int kBlock = 256;

std::vector<uint8_t> DemoDocument() {
  std::ifstream in(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

VstIntPtr Dispatch(MvVst& e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f) {
  AEffect* a = e.getAeffect();
  return a->dispatcher(a, opcode, index, value, ptr, opt);
}

// A host's list of short MIDI messages, kept alive by the object.
struct EventList {
  explicit EventList(const std::vector<std::pair<int, std::array<uint8_t, 3>>>& messages)
      : events(messages.size()),
        bytes(offsetof(VstEvents, events) + (messages.size() + 2) * sizeof(VstEvent*)) {
    auto* list = reinterpret_cast<VstEvents*>(bytes.data());
    list->numEvents = static_cast<VstInt32>(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      events[i].type = kVstMidiType;
      events[i].byteSize = sizeof(VstMidiEvent);
      events[i].deltaFrames = messages[i].first;
      for (int b = 0; b < 3; ++b)
        events[i].midiData[b] = static_cast<char>(messages[i].second[static_cast<size_t>(b)]);
      list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
  }
  VstEvents* get() { return reinterpret_cast<VstEvents*>(bytes.data()); }
  std::vector<VstMidiEvent> events;
  std::vector<uint8_t> bytes;
};

// Stereo blocks through processReplacing; `events` go with the first one.
std::vector<float> Render(MvVst& e, int blocks, VstEvents* events = nullptr) {
  std::vector<float> left(kBlock), right(kBlock), all;
  float* outs[2] = {left.data(), right.data()};
  for (int b = 0; b < blocks; ++b) {
    if (b == 0 && events != nullptr) Dispatch(e, effProcessEvents, 0, 0, events);
    e.processReplacing(nullptr, outs, kBlock);
    all.insert(all.end(), left.begin(), left.end());
    all.insert(all.end(), right.begin(), right.end());
  }
  return all;
}

// Runs `body`; a call that never returns ends the whole test run.
template <class F>
void WithWatchdog(const char* what, F&& body) {
  auto done = std::async(std::launch::async, std::forward<F>(body));
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
    std::fprintf(stderr, "watchdog: %s did not return\n", what);
    std::_Exit(1);
  }
  done.get();
}

double Peak(const std::vector<float>& v) {
  double peak = 0.0;
  for (float s : v) peak = std::max(peak, static_cast<double>(std::fabs(s)));
  return peak;
}

EventList Chord() {
  return EventList({{0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}, {kBlock * 6, {0x80, 60, 0}}});
}

}  // namespace

TEST(HostAbuse, SampleRatesTheEngineCannotRunAreRefusedAndNeverHang) {
  const std::vector<uint8_t> demo = DemoDocument();
  ASSERT_FALSE(demo.empty());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float rate : {0.0f, 0.5f, -1.0f, nan, inf, -inf, 1e9f}) {
    SCOPED_TRACE(rate);
    InProcessEffect fx(demo);
    ASSERT_NE(fx.effect(), nullptr);
    MvVst& e = *fx.effect();
    MessageCapture messages;
    Dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(e, effSetBlockSize, 0, kBlock);
    Dispatch(e, effMainsChanged, 0, 1);
    // Once while running, once before a resume.
    WithWatchdog("the block after a bad rate", [&] {
      Dispatch(e, effSetSampleRate, 0, 0, nullptr, rate);
      EventList notes = Chord();
      EXPECT_GT(Peak(Render(e, 4, notes.get())), 0.01);
      Dispatch(e, effMainsChanged, 0, 0);
      Dispatch(e, effSetBlockSizeAndSampleRate, 0, kBlock, nullptr, rate);
      Dispatch(e, effMainsChanged, 0, 1);
      EventList again = Chord();
      EXPECT_GT(Peak(Render(e, 4, again.get())), 0.01);
    });
    EXPECT_EQ(e.getSampleRate(), 48000.0f);
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_NE(messages.messages[0].find("refused"), std::string::npos) << messages.messages[0];
    EXPECT_NE(messages.messages[0].find("staying at 48000 Hz"), std::string::npos)
        << messages.messages[0];
  }
}

class HostChunks : public ::testing::Test {
 protected:
  void SetUp() override {
    fx = std::make_unique<InProcessEffect>(DemoDocument());
    ASSERT_NE(fx->effect(), nullptr);
    Dispatch(e(), effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(e(), effSetBlockSize, 0, kBlock);
    Dispatch(e(), effMainsChanged, 0, 1);
  }
  MvVst& e() { return *fx->effect(); }
  std::vector<uint8_t> Chunk(bool preset) {
    void* data = nullptr;
    const VstIntPtr size = Dispatch(e(), effGetChunk, preset ? 1 : 0, 0, &data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return size > 0 && bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size)
                                        : std::vector<uint8_t>{};
  }
  VstIntPtr SetChunk(std::vector<uint8_t> bytes, bool preset) {
    bytes.reserve(1);  // an empty chunk still has an address
    return Dispatch(e(), effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(bytes.size()),
                    bytes.data());
  }
  // From a fresh engine, so two renders of the same state are the same.
  std::vector<float> Play() {
    Dispatch(e(), effMainsChanged, 0, 0);
    Dispatch(e(), effMainsChanged, 0, 1);
    EventList notes = Chord();
    return Render(e(), 8, notes.get());
  }
  std::unique_ptr<InProcessEffect> fx;
};

// A bank whose programs differ from the plug-in's state; every damaged form
// of it is refused whole, reported, and leaves the state (all programs, all
// names) and the sound as they were.
TEST_F(HostChunks, ARefusedChunkChangesNothingAndIsReported) {
  std::string name = "Edited";
  Dispatch(e(), effSetProgramName, 0, 0, name.data());
  for (VstInt32 i = 0; i < e().getAeffect()->numParams; ++i) e().setParameter(i, 0.9f);
  const std::vector<uint8_t> other_bank = Chunk(false);
  const std::vector<uint8_t> other_preset = Chunk(true);
  for (VstInt32 i = 0; i < e().getAeffect()->numParams; ++i) e().setParameter(i, 0.1f);
  name = "Mine";
  Dispatch(e(), effSetProgramName, 0, 0, name.data());
  const std::vector<uint8_t> bank = Chunk(false);
  const std::vector<float> before = Play();
  ASSERT_GT(Peak(before), 0.01);

  struct Bad {
    std::string what;
    std::vector<uint8_t> bytes;
    bool preset;
  };
  std::vector<Bad> cases;
  const auto cut_at = [](const std::vector<uint8_t>& v, size_t n) {
    return std::vector<uint8_t>(v.begin(), v.begin() + static_cast<long>(n));
  };
  for (size_t cut = 0; cut < other_bank.size(); cut += (cut < 64 ? 1 : 7))
    cases.push_back({"bank cut", cut_at(other_bank, cut), false});
  for (size_t cut = 0; cut < other_preset.size(); ++cut)
    cases.push_back({"preset cut", cut_at(other_preset, cut), true});
  cases.push_back({"another plug-in's",
                   {'C', 'c', 'n', 'K', 0, 0, 0, 8, 'F', 'x', 'C', 'k', 1, 2, 3, 4},
                   false});
  std::vector<uint8_t> noise(512);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  cases.push_back({"noise", noise, false});
  // A count in the header past the bytes there.
  std::vector<uint8_t> counted = other_bank;
  counted[5] = 0x7F;
  cases.push_back({"count past the end", counted, false});

  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what + " " + std::to_string(c.bytes.size()));
    MessageCapture messages;
    EXPECT_EQ(SetChunk(c.bytes, c.preset), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].find("nothing was changed"), std::string::npos)
        << messages.messages[0];
    ASSERT_EQ(Chunk(false), bank);
  }
  EXPECT_EQ(Play(), before);

  // The whole chunk is taken, also with bytes after its end.
  std::vector<uint8_t> grown = other_bank;
  grown.insert(grown.end(), 100, 0xEE);
  EXPECT_EQ(SetChunk(grown, false), 1);
  EXPECT_EQ(Chunk(false), other_bank);
  EXPECT_EQ(Dispatch(e(), effSetChunk, 0, -1, grown.data()), 0);
}

// Bit flips either give a chunk that reads whole (taken) or one that is
// refused and changes nothing; none crashes.
TEST_F(HostChunks, BitFlippedChunksAreTakenWholeOrNotAtAll) {
  const std::vector<uint8_t> bank = Chunk(false);
  MessageCapture messages;
  for (size_t bit = 0; bit < std::min<size_t>(bank.size() * 8, 4096); bit += 3) {
    std::vector<uint8_t> flipped = bank;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    const std::vector<uint8_t> state = Chunk(false);
    if (SetChunk(flipped, false) == 0) {
      ASSERT_EQ(Chunk(false), state) << "bit " << bit;
    }
  }
}

// Keys still sounding after the MIDI the host got, in its order: a
// note-on counts until its note-off or an "all notes off" on its channel.
size_t KeysLeftSounding(const InProcessEffect& fx, size_t& note_ons) {
  std::map<std::pair<int, int>, int> sounding;
  note_ons = 0;
  for (const auto& m : fx.sent_midi) {
    const int channel = m.status & 0x0F;
    if ((m.status & 0xF0) == 0x90 && m.data2 != 0) {
      ++sounding[{channel, m.data1}];
      ++note_ons;
    } else if ((m.status & 0xF0) == 0x80 || (m.status & 0xF0) == 0x90) {
      auto it = sounding.find({channel, m.data1});
      if (it != sounding.end() && --it->second == 0) sounding.erase(it);
    } else if ((m.status & 0xF0) == 0xB0 && m.data1 == 123) {
      std::erase_if(sounding, [&](const auto& entry) { return entry.first.first == channel; });
    }
  }
  return sounding.size();
}

// A bank of 10,000 notes in one block of 4096: the outgoing MIDI runs out of
// room, yet every note-on that reaches the host is ended, by its note-off
// or an "all notes off" on its channel; the loss is reported once.
TEST(HostAbuse, AMidiFloodNeverLeavesAKeyHanging) {
  constexpr int kHostBlock = 4096;
  constexpr int kNotes = 10000;
  InProcessEffect fx(mvtest::PassThroughDocument(2, 0, true));
  ASSERT_NE(fx.effect(), nullptr);
  MvVst& e = *fx.effect();
  MessageCapture messages;
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(e, effSetBlockSize, 0, kHostBlock);
  Dispatch(e, effMainsChanged, 0, 1);
  std::vector<std::pair<int, std::array<uint8_t, 3>>> flood;
  for (int i = 0; i < kNotes; ++i) {
    const int at = i * kHostBlock / kNotes;
    const auto channel = static_cast<uint8_t>(i % 3);
    const auto key = static_cast<uint8_t>(i % 128);
    flood.push_back({at, {static_cast<uint8_t>(0x90 | channel), key, 100}});
    flood.push_back(
        {std::min(at + 40, kHostBlock - 1), {static_cast<uint8_t>(0x80 | channel), key, 0}});
  }
  std::stable_sort(flood.begin(), flood.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  {
    EventList list(flood);
    Dispatch(e, effProcessEvents, 0, 0, list.get());
  }  // the host frees its list once the call returned
  std::vector<float> l(kHostBlock), r(kHostBlock);
  float* outs[2] = {l.data(), r.data()};
  for (int b = 0; b < 4; ++b) e.processReplacing(nullptr, outs, kHostBlock);

  size_t note_ons = 0;
  EXPECT_EQ(KeysLeftSounding(fx, note_ons), 0u);
  EXPECT_GT(note_ons, 1000u);
  EXPECT_LT(note_ons, static_cast<size_t>(kNotes));  // the flood did overflow

  Dispatch(e, effIdle);
  Dispatch(e, effIdle);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].find("MIDI to the host overflowed"), std::string::npos)
      << messages.messages[0];
}

// More host MIDI in one block than the plug-in takes (40,000 short notes in
// a block of 32768, through a MIDI-thru patch): notes are dropped whole, a
// note-off whose note-on got in is never lost, and the report says what was
// dropped.
TEST(HostAbuse, AHostMidiFloodDropsWholeNotesOnly) {
  constexpr int kHostBlock = 32768;
  constexpr int kNotes = 40000;
  InProcessEffect fx(mvtest::PassThroughDocument(2, 0, true));
  ASSERT_NE(fx.effect(), nullptr);
  MvVst& e = *fx.effect();
  MessageCapture messages;
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(e, effSetBlockSize, 0, kHostBlock);
  Dispatch(e, effMainsChanged, 0, 1);
  std::vector<std::pair<int, std::array<uint8_t, 3>>> flood;
  for (int i = 0; i < kNotes; ++i) {
    // One-tick notes, in order, on two channels; some keys struck twice
    // before their first note-off.
    const int at = static_cast<int>(int64_t{i} * (kHostBlock - 2) / kNotes);
    const auto channel = static_cast<uint8_t>(i % 2);
    const auto key = static_cast<uint8_t>(i / 2 % 128);
    flood.push_back({at, {static_cast<uint8_t>(0x90 | channel), key, 100}});
    flood.push_back({at + 1, {static_cast<uint8_t>(0x80 | channel), key, 0}});
  }
  std::stable_sort(flood.begin(), flood.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  {
    EventList list(flood);
    Dispatch(e, effProcessEvents, 0, 0, list.get());
  }
  std::vector<float> l(kHostBlock), r(kHostBlock);
  float* outs[2] = {l.data(), r.data()};
  for (int b = 0; b < 3; ++b) e.processReplacing(nullptr, outs, kHostBlock);

  size_t note_ons = 0;
  EXPECT_EQ(KeysLeftSounding(fx, note_ons), 0u);
  EXPECT_GT(note_ons, 10000u);
  EXPECT_LT(note_ons, static_cast<size_t>(kNotes));  // the flood did overflow
  // Nothing but whole notes was dropped.
  size_t note_offs = 0;
  for (const auto& m : fx.sent_midi)
    if ((m.status & 0xF0) == 0x80) ++note_offs;
  EXPECT_EQ(note_offs, note_ons);

  Dispatch(e, effIdle);
  Dispatch(e, effIdle);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0],
            "MIDI from the host overflowed a block: dropped " +
                std::to_string(kNotes - static_cast<int>(note_ons)) +
                " notes (note-on and note-off) and 0 other messages. No note that started was "
                "left hanging.");
}

// A document that is refused after its embedded files were read: no file of
// it is left in the data folder.
TEST(HostAbuse, ARefusedDocumentLeavesNoEmbeddedFileBehind) {
  docwriter::DocHeader header;
  header.files.push_back({"Filter.mvp", {1, 2, 3, 4}});
  header.files.push_back({"notes.txt", {'h', 'i'}});
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  t.AddContainer(root, "Container", "Synth");
  std::vector<uint8_t> document = docwriter::WriteDocument(t, root, header, 95710);
  document.resize(document.size() - 20);  // the tree ends early
  MessageCapture messages;
  {
    InProcessEffect fx(document);
    EXPECT_EQ(fx.effect(), nullptr);
    // The data folder beside the stand-in library holds nothing: the folder
    // made for the files is gone too.
    const std::string folder = fx.Folder() + "/synth";
    EXPECT_FALSE(Exists(folder));
    if (Exists(folder)) {
      EXPECT_TRUE(ListTree(folder).empty()) << ListTree(folder).size();
    }
  }
  ASSERT_FALSE(messages.messages.empty());
}
