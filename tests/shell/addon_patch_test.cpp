// Patches with add-on modules, played by a plug-in instance: an oscillator
// through an add-on into a VCA gives the numbers the add-on gives alone; an
// add-on file embedded in the document is written to the data folder,
// registered and used; a document naming a missing add-on loads with the
// placeholder, says so, keeps its wires and plays the rest.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "document/plugin_module.h"
#include "registry/module_registry.h"
#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "support/inprocess_effect.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocTree;

constexpr const char* kRmsId = "RMS detector with attack & release control";
constexpr const char* kTrackId = "kelmora NoteTrack3";

std::vector<uint8_t> Library(const char* file) {
  std::ifstream in(std::string(MV_BINARY_DIR) + "/" + file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Root holding "Synth": Oscillator (pitch volts, waveform) -> `middle` ->
// VCA (linear, 10 V: gain 1) -> the one audio output. `middle` gets the
// tree, the container and the oscillator's output plug and answers the
// plug that feeds the VCA.
template <class F>
std::vector<uint8_t> OscToVcaDocument(const std::string& pitch, const std::string& waveform,
                                      F&& middle, const docwriter::DocHeader& header = {}) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int out = t.AddPort(synth, io, "Out", 1, 5);
  const auto osc =
      docwriter::AddTypedModule(t, synth, "Oscillator", "Osc", {{0, pitch}, {2, waveform}});
  const auto vca = docwriter::AddTypedModule(t, synth, "VCA", "Amp", {{1, "10"}, {3, "2"}});
  t.AddWire(synth, middle(t, synth, osc[3]), vca[0]);
  t.AddWire(synth, vca[2], out);
  return docwriter::WriteDocument(t, root, header, 95710);
}

std::vector<float> Render(MvVst* effect, int samples) {
  std::vector<float> all;
  std::vector<float> block(64);
  for (int done = 0; done < samples; done += 64) {
    float* outs[1] = {block.data()};
    effect->processReplacing(nullptr, outs, 64);
    all.insert(all.end(), block.begin(), block.end());
  }
  return all;
}

double Mean(const std::vector<float>& x, size_t from) {
  double sum = 0;
  for (size_t i = from; i < x.size(); ++i) sum += x[i];
  return sum / double(x.size() - from);
}

void RegisterRms() {
  static const int done = GetModuleRegistry().ScanFile(
      "", "rms_detector.mvp", std::string(MV_BINARY_DIR) + "/rms_detector.mvp");
  (void)done;
}

TEST(AddonPatch, AnRmsDetectorBetweenOscillatorAndVcaReadsTheOscillatorsLevel) {
  RegisterRms();
  // The oscillator's sine alone, to know its power.
  const auto plain = OscToVcaDocument("5", "0", [](DocTree&, int, int osc_out) { return osc_out; });
  mvtest::InProcessEffect reference(plain);
  ASSERT_NE(reference.effect(), nullptr);
  reference.Start(44100.0f, 64);
  const std::vector<float> sine = Render(reference.effect(), 44100);
  double power = 0;
  for (size_t i = 22050; i < sine.size(); ++i) power += double(sine[i]) * sine[i];
  power /= double(sine.size() - 22050);
  ASSERT_GT(power, 0.01);

  MessageCapture capture;
  const auto patch = OscToVcaDocument("5", "0", [](DocTree& t, int synth, int osc_out) {
    // Attack and release 0.3 V: 0.3 s.
    const auto rms = docwriter::AddAddonModule(t, synth, kRmsId, "Level", {{1, "0.3"}, {2, "0.3"}});
    t.AddWire(synth, osc_out, rms[0]);
    return rms[3];
  });
  mvtest::InProcessEffect host(patch);
  ASSERT_NE(host.effect(), nullptr);
  host.Start(44100.0f, 64);
  const std::vector<float> level = Render(host.effect(), 44100 * 3);
  EXPECT_TRUE(capture.messages.empty()) << capture.messages[0];
  // Output in volts: power in dB plus 10; within 0.1 dB once settled.
  EXPECT_NEAR(Mean(level, 44100 * 2) * 10.0, 10.0 * std::log10(power) + 10.0, 0.1);
}

TEST(AddonPatch, AnEmbeddedAddonIsWrittenToTheDataFolderRegisteredAndPlayed) {
  docwriter::DocHeader header;
  header.files.push_back({"C:\\modules\\notetrack_cv.mvp", Library("notetrack_cv.mvp")});
  const auto patch = OscToVcaDocument(
      "6", "1",
      [](DocTree& t, int synth, int osc_out) {
        // The add-on is not registered in this program: its plugs by hand.
        const int m = t.AddModule(synth, kTrackId, "Track", "CPlugin");
        t.Module(m).module_id = kTrackId;
        const int in = t.AddPlug(m, 0, "0");
        t.AddPlug(m, 1, "10");  // Filter Cutoff
        t.AddPlug(m, 2, "3");   // Octave: unshifted
        const int pitch = t.AddPlug(m, 3, "0");
        t.AddPlug(m, 4, "1");  // 1 Volt/Octave
        t.AddPlug(m, 5, "1");  // 2-pole
        t.AddWire(synth, osc_out, in);
        return pitch;
      },
      header);
  MessageCapture capture;
  mvtest::InProcessEffect host(patch);
  ASSERT_NE(host.effect(), nullptr);
  EXPECT_TRUE(capture.messages.empty()) << capture.messages[0];
  ASSERT_NE(GetModuleRegistry().FindModule(kTrackId), nullptr);
  host.Start(44100.0f, 64);
  // A saw at 6 V is 880 Hz: 6 V on the exponential scale.
  const std::vector<float> pitch = Render(host.effect(), 44100 * 2);
  EXPECT_NEAR(Mean(pitch, 44100), 0.6, 0.006);
}

TEST(AddonPatch, AMissingAddonLoadsAsThePlaceholderKeepsItsWiresAndTheRestPlays) {
  const auto patch = OscToVcaDocument("5", "0", [](DocTree& t, int synth, int osc_out) {
    const int m = t.AddModule(synth, "gone module id", "Gone", "CPlugin");
    t.Module(m).module_id = "gone module id";
    const int in = t.AddPlug(m, 0, "0");
    t.AddPlug(m, 1, "0");
    t.AddWire(synth, osc_out, in);
    return osc_out;  // the oscillator still reaches the VCA
  });
  MessageCapture capture;
  mvtest::InProcessEffect host(patch);
  ASSERT_NE(host.effect(), nullptr);
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_EQ(capture.messages[0], "Can't load Module. 'gone module id'");
  host.Start(44100.0f, 64);
  const std::vector<float> out = Render(host.effect(), 4410);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.1f);
  EXPECT_EQ(capture.messages.size(), 1u);
}

}  // namespace
