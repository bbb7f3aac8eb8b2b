// The plug-in library end to end: documents written by the docwriter,
// embedded into copies of mv_vst.so, driven through the in-process host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "support/elf_exports.h"
#include "vst_test_util.h"

namespace {

using docwriter::DocHeader;
using docwriter::DocTree;

using shelltest::PassThroughDocument;
using shelltest::Plugin;
using shelltest::PluginPath;
using shelltest::RunBlocks;
using shelltest::Start;

// A sine with a period of about 483 samples plus an offset that grows with the index, so no two
// periods match exactly and a block delivered late or out of place fails an equality check.
std::vector<float> Ramp(size_t n, float scale) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = scale * std::sin(0.013f * static_cast<float>(i)) + 1e-7f * i;
  return v;
}

TEST(VstEffect, TheLibraryExportsOnlyItsTwoEntries) {
  const mvtest::ElfExports exports = mvtest::readElfExportsFromFile(PluginPath());
  ASSERT_TRUE(exports.ok) << exports.error;
  // The whole list is compared in order, so an extra exported symbol fails as surely as a missing
  // one.
  EXPECT_EQ(exports.names, (std::vector<std::string>{"VSTPluginMain", "main"}));
}

TEST(VstEffect, StartUpTakesCountsFlagsAndIdFromTheDocument) {
  DocHeader header;
  header.unique_id = "Mv";
  header.flags = 1;  // synth
  header.can_mono = 0;
  header.program_count = 40;
  Plugin p(PassThroughDocument(2, header));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->numInputs, 2);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->numPrograms, 1);  // no "Patch Select" reached
  // The id packs four characters, first one in the top byte; the two-character "Mv" is padded with
  // spaces, giving 0x4D762020.
  EXPECT_EQ(e->uniqueID, static_cast<VstInt32>(('M' << 24) | ('v' << 16) | (' ' << 8) | ' '));
  EXPECT_TRUE(e->flags & effFlagsIsSynth);
  EXPECT_FALSE(e->flags & effFlagsCanMono);
  EXPECT_TRUE(e->flags & effFlagsProgramChunks);
  EXPECT_TRUE(e->flags & effFlagsCanReplacing);
  EXPECT_FALSE(e->flags & effFlagsHasEditor);
  EXPECT_EQ(p.host->text(e, effGetEffectName), "Synth");
  EXPECT_EQ(p.host->dispatch(e, effGetVendorVersion), 1);
  char yes[] = "receiveVstMidiEvent", time[] = "sendVstTimeInfo", other[] = "bogus";
  // In VST 2, -1 is a definite no and 0 means the string is unknown. Both real capability strings
  // expect -1 here, the made-up one 0.
  EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, yes), -1);
  EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, time), -1);
  EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, other), 0);
  // Output properties: stereo only with document flag bit 1; none past the end.
  VstPinProperties props{};
  EXPECT_EQ(p.host->dispatch(e, effGetOutputProperties, 0, 0, &props), 1);
  EXPECT_EQ(props.flags, kVstPinIsActive);
  EXPECT_STREQ(props.label, "Out 0");
  // Two outputs have indices 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(p.host->dispatch(e, effGetOutputProperties, 2, 0, &props), 0);
  EXPECT_FALSE(p.host->callsOf(audioMasterNeedIdle).empty());
  p.host->close(e);
}

TEST(VstEffect, NoPluginContainerOrNoDocumentAnswersNull) {
  {
    // The root holds a module but no nested container, so there is nothing to serve as the
    // plug-in.
    DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    t.AddModule(root, "VCA", "Only");
    Plugin p(docwriter::WriteDocument(t, root, {}, 95710));
    EXPECT_EQ(p.Create(), nullptr);
  }
  MessageCapture messages;
  mvtest::VstHostDouble bare(PluginPath());  // no document embedded or beside it
  ASSERT_TRUE(bare.loaded());
  EXPECT_EQ(bare.create("main"), nullptr);
  // This document is usable, so the null must come from the host answering 0 for its version,
  // which has to be set before Create.
  Plugin p(PassThroughDocument(1, {}));
  p.host->versionAnswer = 0;
  EXPECT_EQ(p.Create(), nullptr);
}

TEST(VstEffect, PassThroughIsBitExactAtEveryBlockSize) {
  Plugin p(PassThroughDocument(1, {}));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  const std::vector<float> input = Ramp(5000, 0.8f);
  // One instance is restarted for each list, announcing only the first size. The last list
  // announces 1 sample and then delivers up to 700, so blocks larger than announced must pass too.
  for (const std::vector<int>& sizes :
       std::vector<std::vector<int>>{{64}, {441}, {1024}, {1, 700, 33, 128, 5}}) {
    Start(*p.host, e, 44100.0f, sizes[0]);
    EXPECT_EQ(RunBlocks(e, input, sizes), input) << sizes[0];
    // Suspends first, so the next Start changes the block size while the effect is stopped.
    p.host->dispatch(e, effMainsChanged, 0, 0);
  }
  p.host->close(e);
}

TEST(VstEffect, ProcessAddsAndProcessReplacingOverwrites) {
  Plugin p(PassThroughDocument(1, {}));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  std::vector<float> in(64, 0.25f), out(64, 1.0f);
  float* ip = in.data();
  float* op = out.data();
  // Not running: processReplacing writes silence, process leaves the buffer.
  e->processReplacing(e, &ip, &op, 64);
  EXPECT_EQ(out, std::vector<float>(64, 0.0f));
  std::fill(out.begin(), out.end(), 1.0f);
  e->process(e, &ip, &op, 64);
  EXPECT_EQ(out, std::vector<float>(64, 1.0f));

  Start(*p.host, e, 44100.0f, 64);
  // The buffer still holds 1.0 from the check above, so adding 0.25 gives 1.25; both are exact in
  // binary, which allows plain equality.
  e->process(e, &ip, &op, 64);
  EXPECT_EQ(out, std::vector<float>(64, 1.25f));
  e->processReplacing(e, &ip, &op, 64);
  EXPECT_EQ(out, std::vector<float>(64, 0.25f));
  p.host->close(e);
}

TEST(VstEffect, SuspendWhileAnotherThreadProcessesNeverTearsARunningBlock) {
  Plugin p(PassThroughDocument(1, {}));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, 128);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> in(128, 0.5f), out(128);
    float* ip = in.data();
    float* op = out.data();
    while (!stop.load()) {
      e->processReplacing(e, &ip, &op, 128);
      // Either a whole block of the input, or silence while stopped.
      ASSERT_TRUE(out[0] == 0.5f || out[0] == 0.0f);
      // Input is constant, so differing first and last samples would mean a block cut midway. A
      // failed ASSERT returns from this lambda only, and the join below still completes.
      ASSERT_EQ(out[127], out[0]);
    }
  });
  for (int i = 0; i < 30; ++i) {
    p.host->dispatch(e, effMainsChanged, 0, 0);
    p.host->dispatch(e, effMainsChanged, 0, 1);
  }
  // The loop ends only on this flag, so it must precede the join, and the effect may be closed
  // only after the thread has stopped using it.
  stop = true;
  audio.join();
  p.host->close(e);
}

TEST(VstEffect, TwoInstancesWithTheirOwnRatesAndBlocksRunTogether) {
  Plugin p(PassThroughDocument(1, {}));
  // Both effects come from one loaded library, so state shared between instances would show up as
  // a wrong output.
  AEffect* a = p.Create();
  AEffect* b = p.Create();
  ASSERT_TRUE(a && b);
  Start(*p.host, a, 44100.0f, 64);
  Start(*p.host, b, 96000.0f, 1000);
  const std::vector<float> input = Ramp(6000, 0.3f);
  std::vector<float> out_a, out_b;
  std::thread ta([&] { out_a = RunBlocks(a, input, {64}); });
  std::thread tb([&] { out_b = RunBlocks(b, input, {1000, 17}); });
  // Each thread writes its own output vector; the checks read them only after both joins.
  ta.join();
  tb.join();
  EXPECT_EQ(out_a, input);
  EXPECT_EQ(out_b, input);
  p.host->close(a);
  p.host->close(b);
}

}  // namespace
