// The math, logic, switching, shaping and utility modules as documents hold
// them: written by the docwriter with their registered plugs, loaded, built
// into the plug-in's engine and run; one of them carries the audio.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/docwriter/typed_modules.h"
#include "vst_test_util.h"

namespace {

using docwriter::DocHeader;
using docwriter::DocTree;

// "Synth": its audio input runs through an "Inverter" to its output; every
// other listed type sits beside it with its plugs at their defaults.
std::vector<uint8_t> ModulesDocument(const std::vector<std::string>& types,
                                     const std::map<int, std::string>& values = {}) {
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
  for (const std::string& type : types) docwriter::AddTypedModule(t, synth, type, type, values);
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

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

int LinesIn(const std::string& path) {
  std::ifstream f(path);
  int n = 0;
  for (std::string line; std::getline(f, line);) ++n;
  return n;
}

}  // namespace

// A patch is a program: its "OS Command" modules run their command lines
// from the host's idle calls, a few per call so that a patch full of them
// never holds the host's GUI thread for long, none lost, and every start
// is reported with its command.
TEST(ControlModulesDocument, OsCommandsStartAFewPerIdleCallAndAreReported) {
  constexpr int kCommands = 10;
  shelltest::TempDir dir;
  const std::string script = dir / "record.sh";
  const std::string log = dir / "log.txt";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\necho run >> \"" << log << "\"\n";
  }
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  shelltest::Plugin p(
      ModulesDocument(std::vector<std::string>(kCommands, "OS Command"), {{0, "5"}, {1, script}}));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  shelltest::Start(*p.host, e, 44100.0f, 64);
  shelltest::RunBlocks(e, std::vector<float>(256), {64});
  EXPECT_EQ(LinesIn(log), 0);  // nothing runs on the audio thread

  const std::string running = "OS Command : running \"" + script + "\"";
  std::vector<size_t> reported;
  for (int idle = 0; idle < 4; ++idle) {
    testing::internal::CaptureStderr();
    e->dispatcher(e, effIdle, 0, 0, nullptr, 0.0f);
    reported.push_back(Count(testing::internal::GetCapturedStderr(), running));
  }
  EXPECT_EQ(reported, (std::vector<size_t>{4, 4, 2, 0}));
  for (int i = 0; i < 500 && LinesIn(log) < kCommands; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(LinesIn(log), kCommands);
  p.host->close(e);
}

// A patch that divides by zero makes infinities: the host gets 0 in their
// place (a NaN or infinity would poison its whole mix), and hears of it once.
TEST(ControlModulesDocument, TheHostNeverGetsANonFiniteSample) {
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
  const auto divide = docwriter::AddTypedModule(t, synth, "Divide", "Divide", {{0, "5"}});
  t.AddWire(synth, in_inner, divide[1]);
  t.AddWire(synth, divide[2], out_inner);
  shelltest::Plugin p(docwriter::WriteDocument(t, root, DocHeader{}, 95710));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  shelltest::Start(*p.host, e, 44100.0f, 64);
  std::vector<float> input(1024, 0.0f);
  input[500] = 0.5f;  // 5 V / 5 V: one finite sample passes as it is
  const std::vector<float> output = shelltest::RunBlocks(e, input, {64, 7});
  for (size_t i = 0; i < output.size(); ++i) {
    if (i == 500)
      EXPECT_NEAR(output[i], 0.1f, 1e-6f);
    else
      ASSERT_EQ(output[i], 0.0f) << i;
  }
  testing::internal::CaptureStderr();
  e->dispatcher(e, effIdle, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, effIdle, 0, 0, nullptr, 0.0f);
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(reported,
                  "The patch made samples that are not numbers (NaN or infinity); 1023 "
                  "of them were sent to the host as silence."),
            1u)
      << reported;
  p.host->close(e);
}
