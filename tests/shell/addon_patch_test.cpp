// Patches with add-on modules, played by a plug-in instance: an oscillator
// through an add-on into a VCA gives the numbers the add-on gives alone; an
// add-on file embedded in the document is written to the data folder,
// registered and used; a document naming a missing add-on loads with the
// placeholder, says so, keeps its wires and plays the rest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "document/container.h"
#include "document/modules/plugin_module.h"
#include "document/plug.h"
#include "params/patch_manager.h"
#include "registry/addons/ug_plugin.h"
#include "registry/module_registry.h"
#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "support/inprocess_effect.h"
#include "support/message_capture.h"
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

// Add-on types last as long as the test that registers them.
void RegisterRms() {
  GetModuleRegistry().ScanFile("", "rms_detector.mvp",
                               std::string(MV_BINARY_DIR) + "/rms_detector.mvp");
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

// Two plug-in instances of one patch in one process, different sounds in
// front of their add-ons: rendered block by block in turn, each gives what
// it gives alone.
TEST(AddonPatch, TwoPluginInstancesKeepTheirAddonStateApart) {
  RegisterRms();
  auto patch = [](const char* waveform) {
    return OscToVcaDocument("5", waveform, [](DocTree& t, int synth, int osc_out) {
      const auto rms =
          docwriter::AddAddonModule(t, synth, kRmsId, "Level", {{1, "0.1"}, {2, "0.1"}});
      t.AddWire(synth, osc_out, rms[0]);
      return rms[3];
    });
  };
  const auto sine_patch = patch("0");
  const auto saw_patch = patch("1");
  constexpr int kSamples = 44100 / 2;
  std::vector<float> alone[2];
  {
    mvtest::InProcessEffect sine(sine_patch);
    mvtest::InProcessEffect saw(saw_patch);
    ASSERT_NE(sine.effect(), nullptr);
    ASSERT_NE(saw.effect(), nullptr);
    sine.Start(44100.0f, 64);
    alone[0] = Render(sine.effect(), kSamples);
    saw.Start(44100.0f, 64);
    alone[1] = Render(saw.effect(), kSamples);
  }
  ASSERT_GT(std::fabs(alone[0].back() - alone[1].back()), 0.05f);  // two levels to tell apart
  mvtest::InProcessEffect a(sine_patch);
  mvtest::InProcessEffect b(saw_patch);
  a.Start(44100.0f, 64);
  b.Start(44100.0f, 64);
  std::vector<float> together[2];
  for (int done = 0; done < kSamples; done += 64) {
    for (int i = 0; i < 2; ++i) {
      const std::vector<float> block = Render((i == 0 ? a : b).effect(), 64);
      together[i].insert(together[i].end(), block.begin(), block.end());
    }
  }
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
}

CPlugin2* FindAddon(MvVst* effect) {
  for (CDocOb* child : effect->App().GetPluginContainer()->Children())
    if (auto* m = dynamic_cast<CPlugin2*>(child)) return m;
  return nullptr;
}

// A module of the newer entry in a playing plug-in: its GUI part's data
// reaches its DSP part through the engine and the answer comes back
// through the GUI pump; its DSP part reaches the plug-in's host, time and
// vendor text; its GUI part makes patch parameters of its pins.
TEST(AddonPatch, TheGuiAndDspPartsOfAnAddonTalkThroughARunningEngine) {
  const int registered = GetModuleRegistry().ScanFile(
      "", "probe_make_module.mvp",
      std::string(MV_BINARY_DIR) + "/addon_probes/probe_make_module.mvp");
  ASSERT_EQ(registered, 2);
  docwriter::DocHeader header;
  header.vendor = "Kelmora Audio Instruments Limited, makers of fine modules";
  const auto patch = OscToVcaDocument(
      "5", "0",
      [](DocTree& t, int synth, int osc_out) {
        const auto probe = docwriter::AddAddonModule(t, synth, "make module probe 1", "Probe");
        t.Module(t.Plug(probe[0]).module).panel = {10, 20, 200, 100};
        t.AddWire(synth, osc_out, probe[0]);
        return probe[2];
      },
      header);
  MessageCapture capture;
  mvtest::InProcessEffect host(patch);
  ASSERT_NE(host.effect(), nullptr);
  EXPECT_TRUE(capture.messages.empty()) << capture.messages[0];
  CPlugin2* module = FindAddon(host.effect());
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module->GuiPart(), nullptr);
  EXPECT_EQ(module->DrawWidth(), 120);
  EXPECT_EQ(module->GetRect(kPanelView), CRect(10, 20, 200, 100));  // a loaded box stays
  host.Start(44100.0f, 64);
  Render(host.effect(), 256);
  auto gui = [&](int32_t opcode, int32_t index, intptr_t value, void* pointer) {
    return CPlugin2::StaticHostCallback(reinterpret_cast<ModuleStruct*>(module->GuiPart()), opcode,
                                        index, value, pointer, 0.0f);
  };

  // GUI part -> DSP part (word 40, 5 bytes) -> GUI part (word 41): the
  // probe's GUI part asks for a 5 x 41 area when the answer arrives.
  char bytes[] = "hello";
  EXPECT_EQ(gui(GUIHOST_SEND_TO_DSP, 5, 40, bytes), 0);
  Render(host.effect(), 128);
  host.effect()->App().PumpMessages();
  EXPECT_EQ(module->DrawWidth(), 5);
  EXPECT_EQ(module->DrawHeight(), 41);

  // The DSP part's host callback reaches the plug-in's host and document.
  auto* dsp = dynamic_cast<ug_plugin*>(module->GetDspObject());
  ASSERT_NE(dsp, nullptr);
  auto call = [&](int32_t opcode, void* pointer, intptr_t value = 0) {
    return ug_plugin2::StaticHostCallback(dsp->Module(), opcode, 0, value, pointer, 0.0f);
  };
  MvVstHostCall version{audioMasterVersion, 0, 0, nullptr, 0.0f};
  EXPECT_EQ(call(HOST_CALL_VST_HOST, &version), 2400);
  char vendor[50];
  EXPECT_EQ(call(HOST_GET_VENDOR_TEXT, vendor), 1);
  EXPECT_EQ(std::string(vendor), header.vendor.substr(0, 49));
  EXPECT_EQ(call(HOST_GET_TIME_INFO, nullptr), 0);  // this host gives no time
  host.time_info.tempo = 120.0;
  host.time_info.sampleRate = 44100.0;
  host.answer_time = true;
  const auto* time = reinterpret_cast<const VstTimeInfo*>(call(HOST_GET_TIME_INFO, nullptr));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->tempo, 120.0);

  // A pin the GUI part adds gets a patch parameter in the container's
  // patch manager.
  char name[] = "Amount";
  gui(GUIHOST_ADD_PIN, datatype::kFloat, DR_IN, name);
  ASSERT_EQ(module->PlugCount(), 5);
  CPatchManager* manager = module->GetPatchManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->FindParameterByPlug(module->GetPlug(4)), nullptr);
  gui(GUIHOST_MAKE_PATCH_PARAMETER, 4, 0, nullptr);
  EXPECT_NE(manager->FindParameterByPlug(module->GetPlug(4)), nullptr);
}

}  // namespace
