// The hosted plug-in's DSP half on its own in a graph: a plug-in with more
// channels than the module has plugs (a library replaced on disk since the
// plugs were shaped) still plays on the plugs there are.
#include "registry/ug_vst_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "registry/vst_wrapper.h"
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

}  // namespace
