// The hosted plug-in's DSP half on its own in a graph: a plug-in with more
// channels than the module has plugs (a library replaced on disk since the
// plugs were shaped) still plays on the plugs there are.
#include "registry/vst_hosting/ug_vst_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "registry/vst_hosting/vst_wrapper.h"
#include "support/graph_harness.h"

namespace {

int AudioPlug(ug_base* m, int direction) {
  for (int i = 0; i < m->PlugCount(); ++i)
    if (m->GetPlug(i)->DataType() == DT_FSAMPLE && m->GetPlug(i)->Direction() == direction)
      return i;
  return -1;
}

TEST(HostedPluginDsp, APluginWithMoreChannelsThanPlugsPlaysOnThePlugsThereAre) {
  VST_HostApp owner;
  VST_Wrapper halver(&owner);  // two inputs, two outputs
  ASSERT_EQ(halver.Open(std::string(MV_BINARY_DIR) + "/tests/plugins/vst_halver.so"), 0);
  for (int sub_block : {7, 64}) {
    mvtest::GraphHarness h(64);
    h.SetSubBlockSize(sub_block);
    ug_base* source = h.Add<mvtest::ug_test_signal>();
    // One plug per pin: one "Signal in", one "Signal Out".
    auto* m = new ug_vst_plugin();
    InterfaceObjectArray pins;
    m->DescribePlugs(pins);
    for (const InterfaceObject& pin : pins) m->AddPlug(new UPlug(m, pin));
    h.Adopt(m);
    m->SetWrapper(&halver);
    h.Connect(source, 0, m, AudioPlug(m, DR_IN));
    auto* probe = h.Probe(m, AudioPlug(m, DR_OUT));
    h.Start();
    h.Run(256, 64);
    ASSERT_EQ(probe->samples.size(), 256u);
    for (int64_t t = 0; t < 256; ++t)
      ASSERT_EQ(probe->samples[static_cast<size_t>(t)], mvtest::ug_test_signal::At(t) * 0.5f)
          << "sub-block " << sub_block << " sample " << t;
  }
}

// A plug-in whose output holds NaN and infinity: the module passes 0 in
// their place, so nothing after it is poisoned, and says so once.
TEST(HostedPluginDsp, NonFiniteOutputIsFlushedToZeroAndReportedOnce) {
  setenv("MV_FAULTY_MODE", "nan", 1);
  VST_HostApp owner;
  VST_Wrapper faulty(&owner);
  ASSERT_EQ(faulty.Open(std::string(MV_BINARY_DIR) + "/tests/plugins/vst_faulty.so"), 0);
  unsetenv("MV_FAULTY_MODE");
  mvtest::GraphHarness h(64);
  auto* m = new ug_vst_plugin();
  InterfaceObjectArray pins;
  m->DescribePlugs(pins);
  for (const InterfaceObject& pin : pins) m->AddPlug(new UPlug(m, pin));
  h.Adopt(m);
  m->SetWrapper(&faulty);
  auto* probe = h.Probe(m, AudioPlug(m, DR_OUT));
  h.Start();
  h.Run(256, 64);
  ASSERT_EQ(probe->samples.size(), 256u);
  for (size_t t = 0; t < 256; ++t) {
    ASSERT_TRUE(std::isfinite(probe->samples[t])) << t;
    ASSERT_EQ(probe->samples[t], t % 64 < 2 ? 0.0f : 0.25f) << t;
  }
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_TRUE(h.messages[0].ends_with(
      " : vst_faulty.so output samples that are not numbers (NaN or infinity); they were "
      "replaced by silence."))
      << h.messages[0];
}

}  // namespace
