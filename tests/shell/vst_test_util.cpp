/*
 * Builds a minimal pass-through document, embeds it in a copy of the library and loads that copy
 * into the test host. Start then prepares an effect, and RunBlocks pushes a signal through it in
 * slices. A test constructs Plugin, calls Create, then Start and RunBlocks, and closes the effect
 * itself.
 */
#include "vst_test_util.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace shelltest {

using docwriter::DocHeader;
using docwriter::DocTree;

std::string PluginPath() { return std::string(MV_BINARY_DIR) + "/mv_vst.so"; }

std::vector<uint8_t> PassThroughDocument(int channels, const DocHeader& header) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  for (int k = 0; k < channels; ++k) {
    const std::string n = std::to_string(k);
    const int in_inner = t.AddPort(synth, io, "In " + n, 0, 5);
    const int out_inner = t.AddPort(synth, io, "Out " + n, 1, 5);
    t.AddWire(synth, in_inner, out_inner);
  }
  return docwriter::WriteDocument(t, root, header, 95710);
}

Plugin::Plugin(const std::vector<uint8_t>& document) {
  EXPECT_TRUE(Embed(PluginPath(), document, dir / "mv_vst.so", dir.path()));
  // The library's process-wide registries live until the process ends;
  // keep it mapped so they stay reachable.
  dlopen((dir / "mv_vst.so").c_str(), RTLD_NOW | RTLD_NODELETE);
  host = std::make_unique<mvtest::VstHostDouble>(dir / "mv_vst.so");
  EXPECT_TRUE(host->loaded()) << host->error();
}

void Start(mvtest::VstHostDouble& h, AEffect* e, float rate, int block) {
  h.dispatch(e, effSetSampleRate, 0, 0, nullptr, rate);
  h.dispatch(e, effSetBlockSize, 0, block);
  h.dispatch(e, effMainsChanged, 0, 1);
}

std::vector<float> RunBlocks(AEffect* e, const std::vector<float>& input,
                             const std::vector<int>& sizes) {
  // A marker value: a sample the effect never writes keeps 123 and fails the comparison with the
  // input.
  std::vector<float> out(input.size(), 123.0f);
  size_t pos = 0;
  for (size_t b = 0; pos < input.size(); ++b) {
    // The last block shrinks to what is left: 5000 samples in blocks of 64 end with 8.
    const int n = std::min<int>(sizes[b % sizes.size()], static_cast<int>(input.size() - pos));
    // One channel pointer each way, so the effect must be mono.
    float* in_ptr = const_cast<float*>(input.data()) + pos;
    float* out_ptr = out.data() + pos;
    e->processReplacing(e, &in_ptr, &out_ptr, n);
    pos += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace shelltest
