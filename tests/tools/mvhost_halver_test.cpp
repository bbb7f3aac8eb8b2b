// mvhost against the Halver test plug-in, whose every answer is known:
// bit-exact output, parameter and program listings, parameters and
// programs set from the command line, chunks saved and loaded back, and
// the MIDI it echoes reported at the right sample frames.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "support/process_runner.h"
#include "tools/mvhost/wav_file.h"

namespace {

namespace fs = std::filesystem;

const std::string kMvhost = std::string(MV_BINARY_DIR) + "/tools/mvhost/mvhost";
const std::string kHalver = std::string(MV_BINARY_DIR) + "/tests/plugins/vst_halver.so";

class HalverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mvhost_halver_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    // A stereo input with values that have no spare mantissa bits.
    input.sampleRate = 44100;
    input.channels = 2;
    for (int i = 0; i < 5000; ++i) {
      input.samples.push_back(static_cast<float>(std::sin(i * 0.0123)) * 0.987654f);
      input.samples.push_back(static_cast<float>(i % 7) / 7.0f - 0.5f);
    }
    inPath = path("in.wav");
    mvhost::writeFileBytes(inPath, mvhost::encodeWav(input, mvhost::SampleFormat::Float32));
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  static mvtest::ProcessResult mvhost(std::vector<std::string> args) {
    args.insert(args.begin(), {kMvhost, kHalver});
    return mvtest::runProcess(args);
  }

  // Renders the input through Halver with extra options; the output samples.
  std::vector<float> render(std::vector<std::string> extra) {
    std::string out = path("out.wav");
    extra.insert(extra.end(), {"--in", inPath, "--out", out});
    auto r = mvhost(extra);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto audio = mvhost::readWav(mvhost::readFileBytes(out, 1u << 30));
    EXPECT_EQ(audio.channels, 2);
    return audio.samples;
  }

  void expectScaled(const std::vector<float>& out, float gain) {
    ASSERT_EQ(out.size(), input.samples.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], input.samples[i] * gain) << i;
  }

  fs::path dir;
  mvhost::AudioBuffer input;
  std::string inPath;
};

TEST_F(HalverRun, HalvesTheInputToTheBit) {
  expectScaled(render({}), 0.5f);
  expectScaled(render({"--blocks", "441,64,7,1"}), 0.5f);
}

TEST_F(HalverRun, ListsParametersAndPrograms) {
  auto r = mvhost({"--list-params", "--list-programs"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0\tHalf\n1\tQuiet\n0\tGain\t0.500\tx\n1\tTone\t25\t%\n");
}

TEST_F(HalverRun, ParametersAndProgramsTakeEffectBeforeRendering) {
  auto r = mvhost({"--set-param", "0=0.25", "--set-param", "1=0.5", "--list-params"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0\tGain\t0.250\tx\n1\tTone\t50\t%\n");
  expectScaled(render({"--set-param", "0=0.25"}), 0.25f);

  r = mvhost({"--program", "1", "--list-params"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0\tGain\t0.250\tx\n1\tTone\t75\t%\n");
  // A parameter set after the program change wins.
  expectScaled(render({"--program", "1", "--set-param", "0=0.125"}), 0.125f);
}

TEST_F(HalverRun, ChunksRoundTrip) {
  std::string bank = path("bank.bin"), preset = path("preset.bin");
  auto r = mvhost(
      {"--program", "1", "--set-param", "0=0.125", "--set-param", "1=0.5", "--save-chunk", bank});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The bank brings back its current program with the changed values.
  r = mvhost({"--load-chunk", bank, "--list-params"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0\tGain\t0.125\tx\n1\tTone\t50\t%\n");
  EXPECT_EQ(r.err, "");
  expectScaled(render({"--load-chunk", bank}), 0.125f);

  r = mvhost({"--program", "1", "--set-param", "0=0.75", "--preset", "--save-chunk", preset});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A program chunk replaces the current program (program 0 at start).
  r = mvhost({"--preset", "--load-chunk", preset, "--list-params"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0\tGain\t0.750\tx\n1\tTone\t75\t%\n");

  // A bank given as a program is refused by the plug-in and says so.
  r = mvhost({"--preset", "--load-chunk", bank, "--list-params"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("may have refused it"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "0\tGain\t0.500\tx\n1\tTone\t25\t%\n");
}

TEST_F(HalverRun, ReportsEchoedMidiAtItsFrames) {
  // At 48 kHz the note times fall on whole frames: 480, 720, 1440, 24720.
  const std::string expected =
      "480: 90 3c 64\n480: 90 40 64\n480: 90 43 7f\n720: 90 48 64\n"
      "1440: 80 3c 40\n1440: 80 40 40\n1440: 80 43 40\n24720: 80 48 40\n";
  for (const char* blocks : {"441", "64,441,7", "1"}) {
    auto r = mvhost({"--rate", "48000", "--notes",
                     "60:0.01:0.02,64:0.01:0.02,67:0.01:0.02:127,72:0.015:0.5", "--blocks", blocks,
                     "--seconds", "0.6", "--print-midi"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected) << "blocks " << blocks;
  }
}

}  // namespace
