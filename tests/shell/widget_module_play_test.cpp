// A widget module played from the plug-in's own editor: an "Image" knob
// wired to a "PatchMemFloatIn" (0..10) whose value leaves the plug-in as a
// voltage. The editor shows the image at the parameter's position; a drag
// on it moves the parameter, which the host sees and the output follows.
#include <gtest/gtest.h>

#include <vector>

#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "gui/test_clock.h"
#include "platform/ui/window_factory.h"
#include "plugin_editor_fixture.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "shell_test_util.h"
#include "support/message_capture.h"
#include "support/plugin_document.h"
#include "tools/docwriter/patch_records.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocTree;

constexpr int kBlock = 512;
constexpr int kFeatureInt = 8;  // the data type of an int feature

std::vector<std::pair<int, float>> g_automation;

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterAutomate) g_automation.emplace_back(index, opt);
  return opcode == audioMasterVersion ? 2400 : 0;
}

// "Synth": a "PatchMemFloatIn" "Cutoff" (0..10, at 4) through
// "FloatToVolts" to output 0, and an "Image" of the default skin's knob on
// the panel whose "Animation Position" drives the parameter's.
std::vector<uint8_t> ImageKnobDocument() {
  testdoc::PluginDocument d;
  DocTree& t = d.t;
  const int synth = d.synth;
  const int out = d.Port("Out 0", DR_OUT, DT_FSAMPLE);

  const int param = t.AddModule(synth, "PatchMemFloatIn", "Cutoff", "ui_param_float_in2");
  t.AddPinFeaturePlug(param, 0, "Name", DR_IN, DT_TEXT, "Cutoff");
  const int value = t.AddPinFeaturePlug(param, 1, "Value", DR_IN, DT_FLOAT, "4");
  const int position = t.AddPinFeaturePlug(param, 2, "Animation Position", DR_IN, DT_FLOAT, "0.4");
  t.AddPinFeaturePlug(param, 3, "Min Value", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(param, 4, "Max Value", DR_IN, DT_FLOAT, "10");
  const int param_out = t.AddPlug(param, 5, "");
  t.AddPatchParameter(synth, value, docwriter::FloatParameter(1, "Cutoff", {4.0f}));
  const auto volts = docwriter::AddTypedModule(t, synth, "FloatToVolts", "Cutoff V");
  t.AddWire(synth, param_out, volts[1]);
  t.AddWire(synth, volts[2], out);

  const int image = t.AddModule(synth, "Image", "Knob", "control_ob_bitmap");
  t.Module(image).panel = {20, 20, 100, 100};
  struct Feature {
    const char* name;
    int data_type;
    bool relay;
    const char* value;
  };
  // The relay's stored text is the position the document was saved with.
  const Feature features[] = {{"Animation Position", DT_FLOAT, true, "0.4"},
                              {"Filename", DT_TEXT, false, "knob_med"},
                              {"Mouse Down", DT_BOOL, false, "0"},
                              {"Frame Count", kFeatureInt, true, "0"}};
  int image_position = -1;
  for (int i = 0; i < 4; ++i) {
    const int p = t.AddPlug(image, -1, features[i].value, "CPlugFeature3");
    t.Plug(p).name = features[i].name;
    t.Plug(p).direction = features[i].relay ? DR_OUT : DR_IN;
    t.Plug(p).data_type = features[i].data_type;
    t.Plug(p).feature_index = i;
    t.Plug(p).relay = features[i].relay;
    if (i == 1) t.Plug(p).extra = "bmp";
    if (i == 0) image_position = p;
  }
  t.AddWire(synth, image_position, position);

  d.OnPanel(160, 140);
  return d.Write();
}

class ImageKnobInEditor : public PluginEditorTest {
 protected:
  void SetUp() override {
    g_automation.clear();
    StartPlugin(ImageKnobDocument(), &Host, kBlock);
  }

  float Settled() {
    float last = 0.0f;
    for (int i = 0; i < 16; ++i) {
      std::vector<float> a(kBlock), b(kBlock);
      float* outs[2] = {a.data(), b.data()};
      e->processReplacing(e, nullptr, outs, kBlock);
      last = a.back();
    }
    return last;
  }
};

TEST_F(ImageKnobInEditor, ADragOnTheImageMovesTheParameterTheHostAndTheOutput) {
  ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
  ASSERT_NE(win, nullptr);
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
  auto* editor = static_cast<mv_vst_editor*>(effect->getEditor());
  CPoint origin(0, 0);
  CMyBmpCtrl2* knob = FindIn<CMyBmpCtrl2>(&editor->View(), origin);
  ASSERT_NE(knob, nullptr);
  ASSERT_NE(knob->GetBitmap(), nullptr);  // the default skin's knob
  EXPECT_NEAR(knob->GetValue(), 0.4f, 1e-5f);
  EXPECT_NEAR(Settled(), 0.4f, 1e-5f);  // 4 V

  const CRect r = knob->GetRect();
  const CPoint centre(origin.x + r.Width() / 2, origin.y + r.Height() / 2);
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, centre);
  for (int dy = 10; dy <= 60; dy += 10)
    win->Client()->OnWindowMouseMove(ui::kMouseLeft, {centre.x, centre.y - dy});
  win->Client()->OnWindowLButtonUp(0, {centre.x, centre.y - 60});
  const float turned = knob->GetValue();
  EXPECT_GT(turned, 0.5f);
  ASSERT_FALSE(g_automation.empty());
  EXPECT_NEAR(g_automation.back().second, turned, 1e-5f);
  EXPECT_NEAR(e->getParameter(e, g_automation.back().first), turned, 1e-5f);
  EXPECT_NEAR(Settled(), turned, 1e-4f);  // 10 V x the position, at 0.1 per volt

  // A host write moves the image.
  e->setParameter(e, g_automation.back().first, 0.1f);
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
  EXPECT_NEAR(knob->GetValue(), 0.1f, 1e-5f);
  EXPECT_NEAR(Settled(), 0.1f, 1e-4f);
}

}  // namespace
