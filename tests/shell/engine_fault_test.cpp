// Engines that cannot run: a document whose module lacks a plug of its type
// is refused when the engine is built, with a message, and the effect stays
// silent; a module that fails inside a block is reported once, that block
// and the ones after it are silent (the half-run graph is never run again),
// and the next resume builds a fresh engine that plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/ug_base.h"
#include "registry/module_registration.h"
#include "registry/module_registry.h"
#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "support/inprocess_effect.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/document_records.h"

namespace {

using docwriter::DocTree;

// Writes 0.5 to its output; throws in the block in which its clock passes
// 64 samples (its second block of 64), every time its graph is built anew.
class ug_test_fails_once : public ug_base {
 public:
  ug_base* Create() override { return new ug_test_fails_once; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_);
  }
  int Open() override {
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    SetProcessRoutine(&ug_test_fails_once::Run);
    return 0;
  }
  void Run(int start, int count) {
    if (SampleClock() >= 64) throw std::runtime_error("test module failed");
    for (int i = 0; i < count; ++i) out_[start + i] = 0.5f;
  }

 private:
  float* out_ = nullptr;
};

const pin_registration kPins[] = {{u"Out", 1, 5, u"", u"", 0}};

void RegisterType() {
  static const bool done = GetModuleRegistry().RegisterStatic(
      {0, "Test Fails Once", 0, 0, [](Module_Info* type) -> CDocOb* { return new CUG(type); },
       [](Module_Info*) -> ug_base* { return new ug_test_fails_once; }, 0x1100, kPins, 1});
  (void)done;
}

// Root holding "Synth", whose one audio output is fed by `add` (given the
// tree, the container and the output's inner plug).
template <class F>
std::vector<uint8_t> OneOutputDocument(F&& add) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  add(t, synth, t.AddPort(synth, io, "Out", 1, 5));
  return docwriter::WriteDocument(t, root, {}, 95710);
}

std::vector<uint8_t> FailingDocument() {
  return OneOutputDocument([](DocTree& t, int synth, int out) {
    const int m = t.AddModule(synth, "Test Fails Once", "Fails");
    t.AddWire(synth, t.AddPlug(m, 0, ""), out);
  });
}

float BlockPeak(MvVst* effect) {
  std::vector<float> out(64, 9.0f);
  float* outs[1] = {out.data()};
  effect->processReplacing(nullptr, outs, 64);
  float peak = 0.0f;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  return peak;
}

TEST(EngineFault, AModuleFailingInABlockSilencesTheEffectUntilTheNextResume) {
  RegisterType();
  MessageCapture capture;
  mvtest::InProcessEffect host(FailingDocument());
  ASSERT_NE(host.effect(), nullptr);
  host.Start(44100.0f, 64);
  EXPECT_EQ(BlockPeak(host.effect()), 0.5f);
  EXPECT_EQ(BlockPeak(host.effect()), 0.0f);  // the failing block
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_NE(capture.messages[0].find("test module failed"), std::string::npos)
      << capture.messages[0];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BlockPeak(host.effect()), 0.0f);
  EXPECT_EQ(capture.messages.size(), 1u);  // reported once
  host.effect()->suspend();
  host.effect()->resume();
  EXPECT_EQ(BlockPeak(host.effect()), 0.5f);
}

TEST(EngineFault, AModuleWithoutThePlugsOfItsTypeIsRefusedAtBuild) {
  const auto document = OneOutputDocument([](DocTree& t, int synth, int out) {
    // "Volume" (pin 1) and "Response Curve" (pin 3) left out.
    const int vca = t.AddModule(synth, "VCA", "Amp");
    t.AddPlug(vca, 0, "0");
    t.AddWire(synth, t.AddPlug(vca, 2, ""), out);
  });
  MessageCapture capture;
  mvtest::InProcessEffect host(document);
  ASSERT_NE(host.effect(), nullptr);
  host.Start(44100.0f, 64);
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_EQ(capture.messages[0],
            "Can't build the patch: the plugs of 'Amp' do not match its module type.");
  EXPECT_EQ(host.effect()->Engine().Master(), nullptr);
  EXPECT_EQ(BlockPeak(host.effect()), 0.0f);
}

}  // namespace
