// The math, logic, switching, shaping and utility modules as documents hold
// them: written by the docwriter with their registered plugs, loaded, built
// into the plug-in's engine and run; one of them carries the audio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/docwriter/typed_modules.h"
#include "vst_test_util.h"

namespace {

using docwriter::DocHeader;
using docwriter::DocTree;

// "Synth": its audio input runs through an "Inverter" to its output; every
// other listed type sits beside it with its plugs at their defaults.
std::vector<uint8_t> ModulesDocument(const std::vector<std::string>& types) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int in = t.AddIOPlug(synth, "Audio In", 0, 5);
  const int in_inner = t.AddIOPlug(io, "Audio In", 1, 5);
  t.Pair(in, in_inner);
  const int out = t.AddIOPlug(synth, "Audio Out", 1, 5);
  const int out_inner = t.AddIOPlug(io, "Audio Out", 0, 5);
  t.Pair(out, out_inner);
  const auto inverter = docwriter::AddTypedModule(t, synth, "Inverter", "Inverter");
  t.AddWire(synth, in_inner, inverter[0]);
  t.AddWire(synth, inverter[1], out_inner);
  for (const std::string& type : types) docwriter::AddTypedModule(t, synth, type, type);
  return docwriter::WriteDocument(t, root, DocHeader{}, 95710);
}

}  // namespace

TEST(ControlModulesDocument, EveryTypeLoadsBuildsAndRuns) {
  const std::vector<std::string> types = {"Multiply",
                                          "Divide",
                                          "Subtract",
                                          "Ring Modulator",
                                          "Level Adj",
                                          "Quantiser",
                                          "Ceil",
                                          "Floor",
                                          "AND Gate",
                                          "OR Gate",
                                          "XOR Gate",
                                          "NAND Gate",
                                          "NOR Gate",
                                          "NOT Gate",
                                          "Binary Counter",
                                          "Step Counter",
                                          "Step Counter2",
                                          "Decade Counter",
                                          "Shift Register",
                                          "Comparator",
                                          "Clipper",
                                          "Rectifier",
                                          "Denormal Detector",
                                          "Denormal Cleaner",
                                          "Monostable",
                                          "random",
                                          "Sample and Hold",
                                          "Peak Follower",
                                          "OS Command",
                                          "Thrasher",
                                          "Switch",
                                          "Switch2",
                                          "Z-Filter obsolete",
                                          "VoltsToFloat"};
  shelltest::Plugin p(ModulesDocument(types));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  testing::internal::CaptureStderr();
  shelltest::Start(*p.host, e, 44100.0f, 64);
  std::vector<float> input(4096);
  for (size_t i = 0; i < input.size(); ++i) input[i] = 0.001f * static_cast<float>(i % 200) - 0.1f;
  const std::vector<float> output = shelltest::RunBlocks(e, input, {64, 7, 512});
  p.host->close(e);  // the GUI side shows the engine's messages by then
  const std::string reported = testing::internal::GetCapturedStderr();
  for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(output[i], -input[i]) << i;
  // The two obsolete switches say so once each, and nothing else is reported.
  const std::string text = " :  This patch contains an obsolete module, it will be disabled";
  size_t count = 0;
  for (size_t at = reported.find(text); at != std::string::npos; at = reported.find(text, at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << reported;
  EXPECT_NE(reported.find("Switch2" + text), std::string::npos) << reported;
}
