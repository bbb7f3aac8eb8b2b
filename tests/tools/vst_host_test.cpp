// PluginHost against a plug-in double linked into the test: the entry's
// checks, the host callback (also with a null effect), the order and
// threads of the host's calls, sample-accurate events at odd block sizes,
// the time info, and MIDI the plug-in sends back.
#include "tools/mvhost/vst_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "tools/mvhost/errors.h"

namespace {

using namespace mvhost;

// The double: records what the host does; its output is the absolute frame
// number on channel 0 and input 1 on channel 1; it echoes every event back
// at once with the same offset.
struct FakePlugin {
  AEffect effect{};
  audioMasterCallback host = nullptr;
  std::thread::id mainThread;

  struct Call {
    VstInt32 opcode;
    VstIntPtr value;
    float opt;
    bool onMain;
  };
  std::mutex mutex;
  std::vector<Call> calls;
  std::vector<std::pair<std::int64_t, int>> processed;  // frame, block length
  std::vector<std::int64_t> receivedFrames;
  std::vector<VstTimeInfo> times;
  bool processOnMain = false;
  std::int64_t frame = 0;
  std::vector<VstMidiEvent> pending;

  // Answers seen while the entry ran (effect still null).
  VstIntPtr versionDuringEntry = 0;
  char vendorDuringEntry[65] = {};
  VstIntPtr canDoDuringEntry = -5;
  VstIntPtr sizeWindowDuringEntry = -5;
};

FakePlugin* g_fake = nullptr;
VstInt32 g_magic = kEffectMagic;
bool g_returnNull = false;
VstInt32 g_numParams = 0;
VstInt32 g_numOutputs = 2;

VstIntPtr fakeDispatcher(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr,
                         float opt) {
  auto* f = static_cast<FakePlugin*>(e->object);
  std::lock_guard<std::mutex> lock(f->mutex);
  f->calls.push_back({opcode, value, opt, std::this_thread::get_id() == f->mainThread});
  if (opcode == effProcessEvents) {
    auto* list = static_cast<VstEvents*>(ptr);
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
      VstEvent* ev;
      std::memcpy(&ev, reinterpret_cast<char*>(list) + offsetof(VstEvents, events) + i * sizeof ev,
                  sizeof ev);
      f->receivedFrames.push_back(f->frame + ev->deltaFrames);
      if (ev->type == kVstMidiType) f->pending.push_back(*reinterpret_cast<VstMidiEvent*>(ev));
    }
  }
  return 0;
}

void fakeProcess(AEffect* e, float** in, float** out, VstInt32 n) {
  auto* f = static_cast<FakePlugin*>(e->object);
  auto* time = reinterpret_cast<VstTimeInfo*>(f->host(e, audioMasterGetTime, 0, 0, nullptr, 0));
  {
    std::lock_guard<std::mutex> lock(f->mutex);
    f->processed.emplace_back(f->frame, n);
    if (std::this_thread::get_id() == f->mainThread) f->processOnMain = true;
    if (time) f->times.push_back(*time);
  }
  f->host(e, audioMasterAutomate, 1, 0, nullptr, static_cast<float>(f->frame % 1000) / 1000.0f);
  for (VstInt32 i = 0; i < n; ++i) {
    out[0][i] = static_cast<float>(f->frame + i);
    out[1][i] = in[1][i];
  }
  if (!f->pending.empty()) {
    std::vector<VstIntPtr> words(2 + f->pending.size());
    auto* list = reinterpret_cast<VstEvents*>(words.data());
    list->numEvents = static_cast<VstInt32>(f->pending.size());
    for (std::size_t i = 0; i < f->pending.size(); ++i) {
      VstEvent* ev = reinterpret_cast<VstEvent*>(&f->pending[i]);
      std::memcpy(reinterpret_cast<char*>(list) + offsetof(VstEvents, events) + i * sizeof ev, &ev,
                  sizeof ev);
    }
    f->host(e, audioMasterProcessEvents, 0, 0, list, 0);
    f->pending.clear();
  }
  f->frame += n;
}

AEffect* fakeEntry(audioMasterCallback host) {
  FakePlugin* f = g_fake;
  f->host = host;
  f->versionDuringEntry = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0);
  host(nullptr, audioMasterGetVendorString, 0, 0, f->vendorDuringEntry, 0);
  f->canDoDuringEntry =
      host(nullptr, audioMasterCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"), 0);
  f->sizeWindowDuringEntry =
      host(nullptr, audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0);
  if (g_returnNull) return nullptr;
  f->effect.magic = g_magic;
  f->effect.dispatcher = fakeDispatcher;
  f->effect.processReplacing = fakeProcess;
  f->effect.numInputs = 2;
  f->effect.numOutputs = g_numOutputs;
  f->effect.numParams = g_numParams;
  f->effect.flags = effFlagsCanReplacing | effFlagsIsSynth;
  f->effect.object = f;
  return &f->effect;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.mainThread = std::this_thread::get_id();
    g_fake = &fake;
    g_magic = kEffectMagic;
    g_returnNull = false;
    g_numParams = 0;
    g_numOutputs = 2;
  }
  void TearDown() override { g_fake = nullptr; }
  FakePlugin fake;
};

TEST_F(HostTest, AnswersDuringTheEntryAndChecksTheRecord) {
  {
    PluginHost host;
    host.attach(fakeEntry, "fake");
    EXPECT_EQ(fake.versionDuringEntry, 2300);
    EXPECT_STREQ(fake.vendorDuringEntry, "Tarnwick");
    EXPECT_EQ(fake.canDoDuringEntry, 1);
    EXPECT_EQ(fake.sizeWindowDuringEntry, 0);
    char product[65] = {};
    PluginHost::hostCallback(&fake.effect, audioMasterGetProductString, 0, 0, product, 0);
    EXPECT_STREQ(product, "mvhost");
    EXPECT_EQ(PluginHost::hostCallback(&fake.effect, audioMasterWantMidi, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(PluginHost::hostCallback(&fake.effect, audioMasterCanDo, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(PluginHost::hostCallback(&fake.effect, audioMasterOpenFileSelector, 0, 0, nullptr, 0),
              0);
  }
  g_magic = vstFourCC('N', 'o', 'p', 'e');
  {
    PluginHost host;
    try {
      host.attach(fakeEntry, "bad.so");
      ADD_FAILURE() << "wrong magic accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("not a VST 2 plug-in"), std::string::npos) << e.what();
    }
    EXPECT_EQ(host.effect(), nullptr);
  }
  g_returnNull = true;
  {
    PluginHost host;
    EXPECT_THROW(host.attach(fakeEntry, "null.so"), Error);
  }
  // Counts no host can serve: refused when loading (channels) or opening
  // (parameters, which --info would list one by one), the plug-in closed.
  g_returnNull = false;
  g_magic = kEffectMagic;
  g_numOutputs = 100000;
  {
    PluginHost host;
    EXPECT_THROW(host.attach(fakeEntry, "wide.so"), Error);
    EXPECT_EQ(host.effect(), nullptr);
  }
  g_numOutputs = 2;
  g_numParams = 1 << 30;
  {
    PluginHost host;
    host.attach(fakeEntry, "many.so");
    try {
      host.open(44100.0, 64);
      ADD_FAILURE() << "a billion parameters accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "'many.so': the plug-in declares 1073741824 parameters; at most 100000 are hosted");
    }
    EXPECT_EQ(host.effect(), nullptr);
  }
  // A callback with an effect nobody hosts still gets the static answers.
  EXPECT_EQ(PluginHost::hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 2300);
  EXPECT_EQ(PluginHost::hostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0), 0);
}

TEST_F(HostTest, DrivesThePluginLikeAHost) {
  PluginHost host;
  host.attach(fakeEntry, "fake");
  host.open(48000.0, 441);
  RenderJob job;
  job.frames = 2000;
  job.blockSizes = {64, 441, 7};
  // Events on block edges and inside blocks; one past the end is dropped.
  const std::vector<std::int64_t> frames = {0, 63, 64, 504, 505, 511, 1000, 1999, 2000};
  for (std::int64_t f : frames)
    job.events.push_back({f, {0x90, static_cast<std::uint8_t>(f % 128), 100}});
  AudioBuffer input;
  input.sampleRate = 48000;
  input.channels = 1;
  input.samples.assign(1500, 0.25f);
  job.input = &input;
  AudioBuffer out = host.render(job);
  host.close();

  // Every sample comes back in order, interleaved; the mono input feeds
  // input 1 too, and silence follows its end.
  ASSERT_EQ(out.channels, 2);
  ASSERT_EQ(out.frames(), 2000u);
  for (std::size_t i = 0; i < 2000; ++i) {
    ASSERT_EQ(out.samples[2 * i], static_cast<float>(i));
    ASSERT_EQ(out.samples[2 * i + 1], i < 1500 ? 0.25f : 0.0f) << i;
  }
  // Blocks cycle through the sizes, the last one cut to fit.
  ASSERT_GE(fake.processed.size(), 3u);
  EXPECT_EQ(fake.processed[0].second, 64);
  EXPECT_EQ(fake.processed[1].second, 441);
  EXPECT_EQ(fake.processed[2].second, 7);
  EXPECT_EQ(fake.processed.back().first + fake.processed.back().second, 2000);
  EXPECT_FALSE(fake.processOnMain);

  // Each event arrives once, at its own frame.
  EXPECT_EQ(fake.receivedFrames, std::vector<std::int64_t>(frames.begin(), frames.end() - 1));
  // ... and what the plug-in sent back is recorded at the same frames.
  auto echoed = host.midiFromPlugin();
  ASSERT_EQ(echoed.size(), frames.size() - 1);
  for (std::size_t i = 0; i < echoed.size(); ++i) {
    EXPECT_EQ(echoed[i].frame, frames[i]);
    EXPECT_EQ(echoed[i].bytes,
              (std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(frames[i] % 128), 100}));
  }

  // Automation is recorded with the frame of the block that reported it.
  auto automation = host.automation();
  ASSERT_EQ(automation.size(), fake.processed.size());
  for (std::size_t i = 0; i < automation.size(); ++i) {
    EXPECT_EQ(automation[i].frame, fake.processed[i].first);
    EXPECT_EQ(automation[i].index, 1);
    EXPECT_EQ(automation[i].value, static_cast<float>(fake.processed[i].first % 1000) / 1000.0f);
  }

  // Call order; dispatcher calls on the main thread except the event
  // deliveries, which belong to the audio thread's process cycle.
  std::vector<VstInt32> lifecycle;
  for (const auto& c : fake.calls) {
    if (c.opcode == effProcessEvents) {
      EXPECT_FALSE(c.onMain);
    } else {
      EXPECT_TRUE(c.onMain) << c.opcode;
      if (c.opcode != effIdle) lifecycle.push_back(c.opcode);
    }
  }
  EXPECT_EQ(lifecycle, (std::vector<VstInt32>{effOpen, effSetSampleRate, effSetBlockSize,
                                              effMainsChanged, effMainsChanged, effClose}));
  EXPECT_EQ(fake.calls[1].opt, 48000.0f);
  EXPECT_EQ(fake.calls[2].value, 441);
}

TEST_F(HostTest, TimeInfoFollowsTheRender) {
  PluginHost host;
  host.attach(fakeEntry, "fake");
  host.setTempo(90.0);
  host.open(44100.0, 4410);
  RenderJob job;
  job.frames = 44100 * 4;
  job.blockSizes = {441 * 10};
  host.render(job);
  ASSERT_EQ(fake.times.size(), 40u);
  for (std::size_t b = 0; b < fake.times.size(); ++b) {
    const VstTimeInfo& t = fake.times[b];
    double pos = static_cast<double>(b) * 4410.0;
    EXPECT_EQ(t.samplePos, pos);
    EXPECT_EQ(t.sampleRate, 44100.0);
    EXPECT_EQ(t.tempo, 90.0);
    EXPECT_DOUBLE_EQ(t.ppqPos, pos / 44100.0 * 1.5);
    EXPECT_DOUBLE_EQ(t.barStartPos, std::floor(t.ppqPos / 4.0) * 4.0);
    EXPECT_EQ(t.timeSigNumerator, 4);
    EXPECT_EQ(t.timeSigDenominator, 4);
    VstInt32 need =
        kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    EXPECT_EQ(t.flags & need, need);
    EXPECT_EQ((t.flags & kVstTransportChanged) != 0, b == 0);
  }
  EXPECT_DOUBLE_EQ(fake.times[30].barStartPos, 4.0);  // 3 s at 90 bpm: quarter 4.5
}

TEST_F(HostTest, RefusesJobsItCannotRun) {
  PluginHost host;
  host.attach(fakeEntry, "fake");
  host.open(44100.0, 256);
  RenderJob job;
  job.frames = 100;
  job.blockSizes = {512};
  EXPECT_THROW(host.render(job), Error);
  job.blockSizes = {};
  EXPECT_THROW(host.render(job), Error);
}

}  // namespace
