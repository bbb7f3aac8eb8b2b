// "Control Plugs" in a playing plug-in: the average of an audio input
// reaches the panel widget bound to the plug at most ten times a second
// and settles on the input's level; a text input is handed over as it is; a
// widget's write to an output plug reaches the graph.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/modules/control_plugs.h"
#include "document/plug.h"
#include "shell/moduvane_app.h"
#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocTree;

constexpr int kBlock = 441;  // 10 ms

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

int Controlled(DocTree& t, int module, const char* name, int direction, int data_type) {
  const int p = t.AddPlug(module, 0, data_type == 1 ? "" : "0", "CPlugControled");
  t.Plug(p).name = name;
  t.Plug(p).direction = direction;
  t.Plug(p).data_type = data_type;
  return p;
}

// Synth: host input "In" -> Control Plugs "Level"; a Text Entry -> "Label";
// Control Plugs "Gain" (an output) -> host output "Out".
std::vector<uint8_t> PlugsDocument() {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int in = t.AddPort(synth, io, "In", 0, 5);
  const int out = t.AddPort(synth, io, "Out", 1, 5);
  const int plugs = t.AddModule(synth, "Control Plugs", "Plugs", "CControlPlugs");
  const int level = Controlled(t, plugs, "Level", 0, 5);
  const int label = Controlled(t, plugs, "Label", 0, 1);
  const int gain = Controlled(t, plugs, "Gain", 1, 5);
  t.AddWire(synth, in, level);
  t.AddWire(synth, gain, out);
  const std::vector<int> text =
      docwriter::AddTypedModule(t, synth, "Text Entry", "Name", {}, "Ctl_Text");
  t.Module(t.Plug(text[0]).module).value_type = DT_TEXT;
  t.Module(t.Plug(text[0]).module).texts = {"hello"};
  t.AddWire(synth, text[6], label);
  return docwriter::WriteDocument(t, root, {}, 95710);
}

TEST(ControlPlugsInPlugin, AveragesTextsAndWidgetValuesCrossBetweenGraphAndPanel) {
  MessageCapture capture;
  shelltest::TempDir dir;
  const std::string library = dir / "lib.so";
  ASSERT_TRUE(shelltest::Embed(shelltest::TestLibraryPath(), PlugsDocument(), library, dir.path()));
  MvVst effect(&Host, library);
  ASSERT_TRUE(effect.ConstructedOk()) << (capture.messages.empty() ? "" : capture.messages[0]);
  CContainer* synth = effect.App().GetPluginContainer();
  ASSERT_NE(synth, nullptr);
  CControlPlugs* plugs = nullptr;
  for (CUG* m : synth->Modules())
    if (auto* p = DYNAMIC_DOWNCAST(CControlPlugs, m)) plugs = p;
  ASSERT_NE(plugs, nullptr);
  // Panel widgets on the three plugs.
  variable<float, MetaData_float> meter;
  variable<CString, MetaData_filename> shown;
  auto* level = dynamic_cast<control_relay<float, MetaData_float>*>(
      plugs->FindPlug(CString("Level"))->GetBoundVariable());
  auto* label = dynamic_cast<control_relay<CString, MetaData_filename>*>(
      plugs->FindPlug(CString("Label"))->GetBoundVariable());
  auto* gain = dynamic_cast<variable_base<float, MetaData_float>*>(
      plugs->FindPlug(CString("Gain"))->GetBoundVariable());
  ASSERT_TRUE(level && label && gain);
  level->Attach(&meter);
  label->Attach(&shown);

  effect.setSampleRate(44100.0f);
  effect.setBlockSize(kBlock);
  effect.resume();
  gain->SetValue(6.0f);  // the widget writes 6 V into the graph
  std::vector<float> input(kBlock, 0.5f), output(kBlock);
  float* ins[1] = {input.data()};
  float* outs[1] = {output.data()};
  std::vector<int> changes;  // blocks after which the widget moved
  float last = meter.Value();
  for (int block = 0; block < 100; ++block) {  // one second
    effect.processReplacing(ins, outs, kBlock);
    effect.fxIdle();
    if (meter.Value() != last) changes.push_back(block);
    last = meter.Value();
  }
  // Reports come at most every 100 ms (4410 samples, ten blocks) while the
  // average moves; it settles on the input level and then stays.
  ASSERT_GE(changes.size(), 2u);
  for (size_t i = 1; i < changes.size(); ++i) EXPECT_GE(changes[i] - changes[i - 1], 9) << i;
  EXPECT_LT(changes.back(), 50);
  EXPECT_NEAR(meter.Value(), 0.5f, 1e-3f);
  EXPECT_EQ(shown.Value(), "hello");
  EXPECT_NEAR(output[kBlock - 1], 0.6f, 1e-6f);
  effect.suspend();
}

}  // namespace
