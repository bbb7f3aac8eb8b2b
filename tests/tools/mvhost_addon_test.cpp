// Patches with the two add-on modules, each between an oscillator and a
// VCA, played by mvhost through the plug-in library: the add-on file is
// embedded in the document, written beside the plug-in and loaded there.
// The rendered numbers are the add-ons' own laws.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "registry/module_registry.h"
#include "support/process_runner.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/typed_modules.h"
#include "tools/mvhost/wav_file.h"

namespace {

namespace fs = std::filesystem;
using docwriter::DocTree;

const std::string kBuild = MV_BINARY_DIR;

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Synth "Synth": Oscillator -> add-on `addon_id` (plug values `values`;
// `in` and `out` its audio plugs) -> VCA at gain 1 -> the output. Without
// an add-on id the oscillator feeds the VCA.
std::vector<uint8_t> Patch(const std::string& pitch, const std::string& waveform,
                           const std::string& addon_file, const std::string& addon_id,
                           const std::map<int, std::string>& values, int in, int out) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int port = t.AddPort(synth, io, "Out", 1, 5);
  const auto osc =
      docwriter::AddTypedModule(t, synth, "Oscillator", "Osc", {{0, pitch}, {2, waveform}});
  const auto vca = docwriter::AddTypedModule(t, synth, "VCA", "Amp", {{1, "10"}, {3, "2"}});
  docwriter::DocHeader header;
  header.flags = 1;  // a synth
  if (addon_id.empty()) {
    t.AddWire(synth, osc[3], vca[0]);
  } else {
    const auto addon = docwriter::AddAddonModule(t, synth, addon_id, "Addon", values);
    t.AddWire(synth, osc[3], addon[in]);
    t.AddWire(synth, addon[out], vca[0]);
    header.files.push_back({addon_file, FileBytes(kBuild + "/" + addon_file)});
  }
  t.AddWire(synth, vca[2], port);
  return docwriter::WriteDocument(t, root, header, 95710);
}

class MvhostAddons : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mvhost_addon_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    // The add-ons' pins for the docwriter come from this program's registry.
    for (const char* file : {"rms_detector.mvp", "notetrack_cv.mvp"})
      GetModuleRegistry().ScanFile("", file, kBuild + "/" + file);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Renders `seconds` of the patch with mvhost; the samples of channel 0.
  std::vector<float> Play(const std::string& name, const std::vector<uint8_t>& document,
                          int seconds) {
    const std::string library = (dir / (name + ".so")).string();
    fs::copy_file(kBuild + "/mv_vst.so", library);
    WriteBytes((dir / (name + ".dat")).string(), document);
    const std::string out = (dir / (name + ".wav")).string();
    const auto r = mvtest::runProcess({kBuild + "/tools/mvhost/mvhost", library, "--seconds",
                                       std::to_string(seconds), "--out", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Can't"), std::string::npos) << r.err;
    const auto audio = mvhost::readWav(mvhost::readFileBytes(out, 1u << 30));
    std::vector<float> mono;
    for (size_t i = 0; i < audio.frames(); ++i) mono.push_back(audio.samples[i * audio.channels]);
    return mono;
  }

  fs::path dir;
};

double MeanOfLastSecond(const std::vector<float>& x) {
  double sum = 0;
  for (size_t i = x.size() - 44100; i < x.size(); ++i) sum += x[i];
  return sum / 44100.0;
}

TEST_F(MvhostAddons, TheRmsDetectorReadsTheOscillatorsLevelInDecibels) {
  const std::vector<float> sine = Play("plain", Patch("5", "0", "", "", {}, 0, 0), 1);
  ASSERT_GE(sine.size(), 44100u);
  double power = 0;
  for (size_t i = 22050; i < 44100; ++i) power += double(sine[i]) * sine[i];
  power /= 22050.0;
  ASSERT_GT(power, 0.01);
  const std::vector<float> level =
      Play("rms",
           Patch("5", "0", "rms_detector.mvp", "RMS detector with attack & release control",
                 {{1, "0.3"}, {2, "0.3"}}, 0, 3),
           3);
  ASSERT_EQ(level.size(), 3u * 44100);
  EXPECT_NEAR(MeanOfLastSecond(level) * 10.0, 10.0 * std::log10(power) + 10.0, 0.1);
  EXPECT_TRUE(fs::exists(dir / "rms" / "rms_detector.mvp"));
}

TEST_F(MvhostAddons, NoteTrackPutsOutTheOscillatorsPitchAtOneVoltPerOctave) {
  // Saws at 5 V (440 Hz) and 6 V (880 Hz); 2-pole smoothing at 10 Hz.
  for (const auto& [volts, expected] : {std::pair{"5", 0.5}, std::pair{"6", 0.6}}) {
    const std::vector<float> pitch =
        Play(std::string("track") + volts,
             Patch(volts, "1", "notetrack_cv.mvp", "kelmora NoteTrack3",
                   {{1, "10"}, {4, "1"}, {5, "1"}}, 0, 3),
             2);
    ASSERT_EQ(pitch.size(), 2u * 44100);
    EXPECT_NEAR(MeanOfLastSecond(pitch), expected, expected * 0.01) << volts << " V";
  }
}

}  // namespace
