// "Feedback Delay" in a document: a loop through it builds and runs in the
// plug-in, the echo comes round once per sub-block, and "Delay Time Out"
// reports that delay; the same loop without it is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio_master.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/typed_modules.h"
#include "vst_test_util.h"

namespace {

using docwriter::DocTree;

// Host input -> VCA "Mix" -> host output 0, Mix -> loop -> Mix; "Delay Time
// Out" of the feedback delay (when used) -> host output 1.
std::vector<uint8_t> LoopDocument(bool through_feedback_delay) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int in = t.AddIOPlug(synth, "In", 0, 5);
  const int in_inner = t.AddIOPlug(io, "In", 1, 5);
  t.Pair(in, in_inner);
  int outs[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = "Out " + std::to_string(k);
    const int o = t.AddIOPlug(synth, name, 1, 5);
    outs[k] = t.AddIOPlug(io, name, 0, 5);
    t.Pair(o, outs[k]);
  }
  // Signal, Volume, Output, Response Curve: 8 V linear.
  const auto mix = docwriter::AddTypedModule(t, synth, "VCA", "Mix", {{1, "8"}, {3, "1"}});
  t.AddWire(synth, in_inner, mix[0]);
  t.AddWire(synth, mix[2], outs[0]);
  if (through_feedback_delay) {
    const auto fb = docwriter::AddTypedModule(t, synth, "Feedback Delay", "Loop", {}, "CFeedbackDelay");
    t.AddWire(synth, mix[2], fb[0]);
    t.AddWire(synth, fb[1], mix[0]);
    t.AddWire(synth, fb[2], outs[1]);
  } else {
    const auto back = docwriter::AddTypedModule(t, synth, "VCA", "Back", {{1, "8"}, {3, "1"}});
    t.AddWire(synth, mix[2], back[0]);
    t.AddWire(synth, back[2], mix[0]);
  }
  return docwriter::WriteDocument(t, root, docwriter::DocHeader{}, 95710);
}

TEST(FeedbackDelayBuild, ALoopThroughItRunsWithOneSubBlockOfDelay) {
  shelltest::Plugin p(LoopDocument(true));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  testing::internal::CaptureStderr();
  shelltest::Start(*p.host, e, 44100.0f, 64);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const int sub = MvAudioMaster::ChooseSubBlockSize(64);
  std::vector<float> in(1024, 0.0f), out0(1024), out1(1024);
  in[5] = 0.5f;
  for (int pos = 0; pos < 1024; pos += 64) {
    float* ip = in.data() + pos;
    float* op[2] = {out0.data() + pos, out1.data() + pos};
    e->processReplacing(e, &ip, op, 64);
  }
  // Each pass through the VCA scales by the same gain.
  ASSERT_GT(out0[5], 0.0f);
  const float gain = out0[5] / 0.5f;
  std::vector<size_t> echoes;
  for (size_t i = 0; i < out0.size(); ++i)
    if (std::fabs(out0[i]) > 1e-6f) echoes.push_back(i);
  ASSERT_GE(echoes.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(echoes[k], 5 + k * static_cast<size_t>(sub)) << k;
    EXPECT_NEAR(out0[echoes[k]], 0.5f * std::pow(gain, static_cast<float>(k + 1)), 1e-5f) << k;
  }
  EXPECT_NEAR(out1[700], sub / 44100.0f * 100.0f, 1e-6f);
  p.host->close(e);
}

TEST(FeedbackDelayBuild, TheSameLoopWithoutItIsRefused) {
  shelltest::Plugin p(LoopDocument(false));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  testing::internal::CaptureStderr();
  shelltest::Start(*p.host, e, 44100.0f, 64);
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("This patch contains a FEEDBACK path"), std::string::npos) << reported;
  p.host->close(e);
}

}  // namespace
