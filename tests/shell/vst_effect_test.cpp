// The plug-in library end to end: documents written by the docwriter,
// embedded into copies of mv_vst.so, driven through the in-process host.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "shell_test_util.h"
#include "support/elf_exports.h"
#include "support/vst_host_double.h"

namespace {

using docwriter::DocHeader;
using docwriter::DocTree;

std::string PluginPath() { return std::string(MV_BINARY_DIR) + "/mv_vst.so"; }

// Top container "Root" with the plug-in container "Synth", whose `channels`
// audio inputs pass straight to its outputs through its I/O module.
std::vector<uint8_t> PassThroughDocument(int channels, const DocHeader& header) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  for (int k = 0; k < channels; ++k) {
    const std::string n = std::to_string(k);
    const int in = t.AddIOPlug(synth, "In " + n, 0, 5);
    const int in_inner = t.AddIOPlug(io, "In " + n, 1, 5);
    t.Pair(in, in_inner);
    const int out = t.AddIOPlug(synth, "Out " + n, 1, 5);
    const int out_inner = t.AddIOPlug(io, "Out " + n, 0, 5);
    t.Pair(out, out_inner);
    t.AddWire(synth, in_inner, out_inner);
  }
  return docwriter::WriteDocument(t, root, header, 95710);
}

struct Plugin {
  explicit Plugin(const std::vector<uint8_t>& document) {
    EXPECT_TRUE(shelltest::Embed(PluginPath(), document, dir / "mv_vst.so", dir.path()));
    // The library's process-wide registries live until the process ends;
    // keep it mapped so they stay reachable.
    dlopen((dir / "mv_vst.so").c_str(), RTLD_NOW | RTLD_NODELETE);
    host = std::make_unique<mvtest::VstHostDouble>(dir / "mv_vst.so");
    EXPECT_TRUE(host->loaded()) << host->error();
  }
  AEffect* Create() { return host->create("main"); }

  shelltest::TempDir dir;
  std::unique_ptr<mvtest::VstHostDouble> host;
};

void Start(mvtest::VstHostDouble& h, AEffect* e, float rate, int block) {
  h.dispatch(e, effSetSampleRate, 0, 0, nullptr, rate);
  h.dispatch(e, effSetBlockSize, 0, block);
  h.dispatch(e, effMainsChanged, 0, 1);
}

std::vector<float> Ramp(size_t n, float scale) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = scale * std::sin(0.013f * static_cast<float>(i)) + 1e-7f * i;
  return v;
}

// Runs `input` through in blocks of the given sizes (cycled) with
// processReplacing; returns the output.
std::vector<float> RunBlocks(AEffect* e, const std::vector<float>& input, const std::vector<int>& sizes) {
  std::vector<float> out(input.size(), 123.0f);
  size_t pos = 0;
  for (size_t b = 0; pos < input.size(); ++b) {
    const int n = std::min<int>(sizes[b % sizes.size()], static_cast<int>(input.size() - pos));
    float* in_ptr = const_cast<float*>(input.data()) + pos;
    float* out_ptr = out.data() + pos;
    e->processReplacing(e, &in_ptr, &out_ptr, n);
    pos += static_cast<size_t>(n);
  }
  return out;
}

TEST(VstEffect, TheLibraryExportsOnlyItsTwoEntries) {
  const mvtest::ElfExports exports = mvtest::readElfExportsFromFile(PluginPath());
  ASSERT_TRUE(exports.ok) << exports.error;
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
  EXPECT_EQ(e->uniqueID, static_cast<VstInt32>(('M' << 24) | ('v' << 16) | (' ' << 8) | ' '));
  EXPECT_TRUE(e->flags & effFlagsIsSynth);
  EXPECT_FALSE(e->flags & effFlagsCanMono);
  EXPECT_TRUE(e->flags & effFlagsProgramChunks);
  EXPECT_TRUE(e->flags & effFlagsCanReplacing);
  EXPECT_FALSE(e->flags & effFlagsHasEditor);
  EXPECT_EQ(p.host->text(e, effGetEffectName), "Synth");
  EXPECT_EQ(p.host->dispatch(e, effGetVendorVersion), 1);
  char yes[] = "receiveVstMidiEvent", time[] = "sendVstTimeInfo", other[] = "bogus";
  EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, yes), -1);
  EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, time), -1);
  EXPECT_EQ(p.host->dispatch(e, effCanDo, 0, 0, other), 0);
  // Output properties: stereo only with document flag bit 1; none past the end.
  VstPinProperties props{};
  EXPECT_EQ(p.host->dispatch(e, effGetOutputProperties, 0, 0, &props), 1);
  EXPECT_EQ(props.flags, kVstPinIsActive);
  EXPECT_STREQ(props.label, "Out 0");
  EXPECT_EQ(p.host->dispatch(e, effGetOutputProperties, 2, 0, &props), 0);
  EXPECT_FALSE(p.host->callsOf(audioMasterNeedIdle).empty());
  p.host->close(e);
}

TEST(VstEffect, NoPluginContainerOrNoDocumentAnswersNull) {
  {
    DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    t.AddModule(root, "VCA", "Only");
    Plugin p(docwriter::WriteDocument(t, root, {}, 95710));
    EXPECT_EQ(p.Create(), nullptr);
  }
  shelltest::MessageCapture messages;
  mvtest::VstHostDouble bare(PluginPath());  // no document embedded or beside it
  ASSERT_TRUE(bare.loaded());
  EXPECT_EQ(bare.create("main"), nullptr);
  Plugin p(PassThroughDocument(1, {}));
  p.host->versionAnswer = 0;
  EXPECT_EQ(p.Create(), nullptr);
}

TEST(VstEffect, PassThroughIsBitExactAtEveryBlockSize) {
  Plugin p(PassThroughDocument(1, {}));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  const std::vector<float> input = Ramp(5000, 0.8f);
  for (const std::vector<int>& sizes : std::vector<std::vector<int>>{{64}, {441}, {1024}, {1, 700, 33, 128, 5}}) {
    Start(*p.host, e, 44100.0f, sizes[0]);
    EXPECT_EQ(RunBlocks(e, input, sizes), input) << sizes[0];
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
      ASSERT_EQ(out[127], out[0]);
    }
  });
  for (int i = 0; i < 30; ++i) {
    p.host->dispatch(e, effMainsChanged, 0, 0);
    p.host->dispatch(e, effMainsChanged, 0, 1);
  }
  stop = true;
  audio.join();
  p.host->close(e);
}

TEST(VstEffect, TwoInstancesWithTheirOwnRatesAndBlocksRunTogether) {
  Plugin p(PassThroughDocument(1, {}));
  AEffect* a = p.Create();
  AEffect* b = p.Create();
  ASSERT_TRUE(a && b);
  Start(*p.host, a, 44100.0f, 64);
  Start(*p.host, b, 96000.0f, 1000);
  const std::vector<float> input = Ramp(6000, 0.3f);
  std::vector<float> out_a, out_b;
  std::thread ta([&] { out_a = RunBlocks(a, input, {64}); });
  std::thread tb([&] { out_b = RunBlocks(b, input, {1000, 17}); });
  ta.join();
  tb.join();
  EXPECT_EQ(out_a, input);
  EXPECT_EQ(out_b, input);
  p.host->close(a);
  p.host->close(b);
}

}  // namespace
