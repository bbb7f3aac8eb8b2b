// Panel controls inside a playing plug-in, heard at the host output: a
// "Slider" keeps its value per program and a program change jumps to it;
// it is exported to the host over its "Lo Value".."Hi Value" range; host
// writes from either thread, panel moves and MIDI controllers move its
// output, which glides over rate/32 samples. A document holding every
// panel class builds and plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "document/modules/panel_controls.h"
#include "engine/queues/msg_queue.h"
#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "support/plugin_document.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocTree;
using shelltest::TempDir;
using testdoc::PinIndex;

constexpr int kBlock = 512;
constexpr float kRate = 44100.0f;
constexpr int kGlide = 44100 / 32;  // 1378 samples

// Root with a "Patch Select" (the host sees four programs) and the plug-in
// container "Synth": a Slider "Cutoff" (2..12 V, 4 V in program 0 and 10 V
// in program 1, MIDI controller 7) on host output 0, and a List Entry and
// a Text Entry that only have to build.
std::vector<uint8_t> SliderDocument() {
  testdoc::PluginDocument d;
  DocTree& t = d.t;
  docwriter::AddTypedModule(t, d.root, "Patch Select", "Programs", {}, "Ctl_PatchSel");
  const int synth = d.synth;
  const int out = d.Port("Out 0", DR_OUT, DT_FSAMPLE);
  const int midi = d.Port("MIDI In", DR_IN, DT_MIDI);
  // The container's MIDI automator hands controllers to the controls.
  const std::vector<int> automator =
      docwriter::AddTypedModule(t, synth, "MIDI Automator", "Automator", {}, "CMidiAutomator");
  t.AddWire(synth, midi, automator[PinIndex("MIDI Automator", "MIDI In")]);
  // Plugs: 3 "MIDI Controller ID", 6 "Signal Out", 7 "Lo Value", 8 "Hi Value".
  const std::vector<int> plugs = docwriter::AddTypedModule(
      t, synth, "Slider", "Cutoff", {{3, "7"}, {7, "2"}, {8, "12"}}, "Ctl_Slider");
  const int slider = t.Plug(plugs[0]).module;
  t.Module(slider).doubles.assign(128, 4.0);
  t.Module(slider).doubles[1] = 10.0;
  t.AddWire(synth, plugs[6], out);
  const int list =
      t.Plug(docwriter::AddTypedModule(t, synth, "List Entry", "Mode", {}, "Ctl_Combo")[0]).module;
  t.Module(list).value_type = DT_ENUM;
  t.Module(list).ints = {1};
  const int text =
      t.Plug(docwriter::AddTypedModule(t, synth, "Text Entry", "Label", {}, "Ctl_Text")[0]).module;
  t.Module(text).value_type = DT_TEXT;
  t.Module(text).texts = {"hello"};
  d.header.program_count = 4;
  return d.Write();
}

class SliderInPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string library = dir / "lib.so";
    ASSERT_TRUE(
        shelltest::Embed(shelltest::TestLibraryPath(), SliderDocument(), library, dir.path()));
    effect = std::make_unique<MvVst>(&testdoc::VersionOnlyHost, library);
    ASSERT_TRUE(effect->ConstructedOk()) << (capture.messages.empty() ? "" : capture.messages[0]);
    e = effect->getAeffect();
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, kRate);
    e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  }

  std::vector<float> Block(VstEvents* events = nullptr) {
    std::vector<float> a(kBlock, 99.0f), b(kBlock, 99.0f);
    float* outs[2] = {a.data(), b.data()};
    if (events != nullptr) e->dispatcher(e, effProcessEvents, 0, 0, events, 0.0f);
    e->processReplacing(e, nullptr, outs, kBlock);
    return a;
  }

  // `count` samples from the next blocks.
  std::vector<float> Samples(int count) {
    std::vector<float> all;
    while (static_cast<int>(all.size()) < count) {
      std::vector<float> b = Block();
      all.insert(all.end(), b.begin(), b.end());
    }
    all.resize(static_cast<size_t>(count));
    return all;
  }

  int Index(const std::string& name) {
    char text[64] = {};
    for (int i = 0; i < e->numParams; ++i) {
      e->dispatcher(e, effGetParamName, i, 0, text, 0.0f);
      if (name == text) return i;
    }
    return -1;
  }

  std::string Display(int index) {
    char text[64] = {};
    e->dispatcher(e, effGetParamDisplay, index, 0, text, 0.0f);
    return text;
  }

  MessageCapture capture;
  TempDir dir;
  std::unique_ptr<MvVst> effect;
  AEffect* e = nullptr;
};

void ExpectAll(const std::vector<float>& block, float value, const char* what) {
  for (size_t i = 0; i < block.size(); ++i)
    ASSERT_FLOAT_EQ(block[i], value) << what << " at sample " << i;
}

// A program change inside the block: old value, then the new one from a
// sub-block boundary on, with nothing between.
void ExpectJump(const std::vector<float>& block, float from, float to) {
  size_t k = 0;
  while (k < block.size() && block[k] == from) ++k;
  ASSERT_LT(k, block.size()) << "the new program's value did not arrive in the block";
  EXPECT_EQ(k % 64, 0u) << "jump at " << k;
  for (size_t i = k; i < block.size(); ++i)
    ASSERT_FLOAT_EQ(block[i], to) << "after the jump at " << i;
}

// A linear glide from `from` to `to` over kGlide samples, then `to`.
void ExpectGlide(const std::vector<float>& s, float from, float to) {
  ASSERT_GE(s.size(), static_cast<size_t>(kGlide + 10));
  for (int i = 0; i < kGlide; ++i) {
    const float expected = from + (to - from) * static_cast<float>(i + 1) / kGlide;
    ASSERT_NEAR(s[static_cast<size_t>(i)], expected, 1e-4f) << "glide sample " << i;
  }
  for (size_t i = kGlide; i < s.size(); ++i)
    ASSERT_FLOAT_EQ(s[i], to) << "after the glide at " << i;
}

TEST_F(SliderInPlugin, IsExportedOverItsRangeAndKeepsItsValuePerProgram) {
  const int p = Index("Cutoff");
  ASSERT_GE(p, 0);
  EXPECT_FLOAT_EQ(e->getParameter(e, p), 0.2f);  // 4 V within 2..12
  EXPECT_EQ(Display(p), "4.000");
  ExpectAll(Block(), 0.4f, "program 0 (4 V)");
  e->dispatcher(e, effSetProgram, 0, 1, nullptr, 0.0f);
  EXPECT_FLOAT_EQ(e->getParameter(e, p), 0.8f);
  // A program change jumps: the whole next block has the new value.
  ExpectJump(Block(), 0.4f, 1.0f);
  ExpectAll(Block(), 1.0f, "program 1 (10 V)");
  e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0.0f);
  ExpectJump(Block(), 1.0f, 0.4f);
  ExpectAll(Block(), 0.4f, "program 0 again");
}

TEST_F(SliderInPlugin, AGuiThreadHostWriteGlidesToTheValue) {
  const int p = Index("Cutoff");
  Block();
  e->setParameter(e, p, 0.5f);  // 7 V
  EXPECT_FLOAT_EQ(e->getParameter(e, p), 0.5f);
  ExpectGlide(Samples(kGlide + 100), 0.4f, 0.7f);
  // Another program and back: the written value was stored for program 0.
  e->dispatcher(e, effSetProgram, 0, 1, nullptr, 0.0f);
  e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0.0f);
  Block();
  ExpectAll(Block(), 0.7f, "program 0 keeps the written value");
}

// A value set on the panel crosses the GUI-to-DSP queue as one message
// (program and value) that the next block takes: the slider glides to it,
// and a text entry's new text goes the same way.
TEST_F(SliderInPlugin, APanelValueCrossesTheQueueAsOneMessage) {
  Ctl_Slider* slider = nullptr;
  Ctl_Text* text = nullptr;
  for (CUG* m : effect->App().GetPluginContainer()->Modules()) {
    if (auto* s = DYNAMIC_DOWNCAST(Ctl_Slider, m)) slider = s;
    if (auto* t = DYNAMIC_DOWNCAST(Ctl_Text, m)) text = t;
  }
  ASSERT_NE(slider, nullptr);
  ASSERT_NE(text, nullptr);
  Block();
  ui_to_dsp_que& queue = effect->Engine().Master()->UiQueue();
  ASSERT_EQ(queue.UsedBytes(), 0);
  // The frame's length word, handle, id, program, value.
  const int32_t one_value_message = static_cast<int32_t>(5 * sizeof(int32_t));
  slider->SetPatchValue(-1, 7.0);
  EXPECT_EQ(queue.UsedBytes(), one_value_message);
  ExpectGlide(Samples(kGlide + 100), 0.4f, 0.7f);
  ASSERT_EQ(queue.UsedBytes(), 0);
  text->SetPatchValueText(-1, CString("bye"));
  EXPECT_EQ(queue.UsedBytes(), one_value_message + 3);  // and the text's bytes
  Block();
  EXPECT_EQ(queue.UsedBytes(), 0);
  EXPECT_EQ(text->GetReadoutText(-1), CString("bye"));
}

TEST_F(SliderInPlugin, AnAudioThreadHostWriteGlidesAndReachesTheDocument) {
  const int p = Index("Cutoff");
  Block();
  std::thread([&] { e->setParameter(e, p, 1.0f); }).join();  // 12 V
  ExpectGlide(Samples(kGlide + 100), 0.4f, 1.2f);
  effect->fxIdle();  // the GUI side takes the value the DSP side published
  EXPECT_FLOAT_EQ(e->getParameter(e, p), 1.0f);
  EXPECT_EQ(Display(p), "12.000");
}

TEST_F(SliderInPlugin, AMidiControllerMovesIt) {
  const int p = Index("Cutoff");
  Block();
  VstMidiEvent cc{};
  cc.type = kVstMidiType;
  cc.byteSize = sizeof(VstMidiEvent);
  cc.midiData[0] = static_cast<char>(0xB0);
  cc.midiData[1] = 7;
  cc.midiData[2] = 127;
  VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<VstEvent*>(&cc);
  std::vector<float> s = Block(&list);
  std::vector<float> more = Samples(kGlide);
  s.insert(s.end(), more.begin(), more.end());
  ExpectGlide(s, 0.4f, 1.2f);
  effect->fxIdle();
  EXPECT_FLOAT_EQ(e->getParameter(e, p), 1.0f);
}

TEST_F(SliderInPlugin, AnNrpnLearnedOnThePanelMovesIt) {
  const int p = Index("Cutoff");
  Ctl_Slider* slider = nullptr;
  for (CUG* m : effect->App().GetPluginContainer()->Modules())
    if (auto* s = DYNAMIC_DOWNCAST(Ctl_Slider, m)) slider = s;
  ASSERT_NE(slider, nullptr);
  slider->SetMidiControllerId(99);  // NRPN
  slider->SetMidiNrpn(300);
  Block();
  // NRPN 300 (MSB 2, LSB 44), data entry MSB 127: the top of the range.
  const uint8_t bytes[3][3] = {{0xB0, 99, 2}, {0xB0, 98, 44}, {0xB0, 6, 127}};
  VstMidiEvent events[3]{};
  VstEvents* list =
      static_cast<VstEvents*>(std::calloc(1, sizeof(VstEvents) + 3 * sizeof(VstEvent*)));
  list->numEvents = 3;
  for (int i = 0; i < 3; ++i) {
    events[i].type = kVstMidiType;
    events[i].byteSize = sizeof(VstMidiEvent);
    for (int k = 0; k < 3; ++k) events[i].midiData[k] = static_cast<char>(bytes[i][k]);
    list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
  }
  Block(list);
  std::free(list);
  Samples(kGlide);
  effect->fxIdle();
  EXPECT_FLOAT_EQ(e->getParameter(e, p), 1.0f);
  ExpectAll(Block(), 1.2f, "after the NRPN move");
}

}  // namespace
