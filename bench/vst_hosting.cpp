// The hosting cost of a VST 2 plug-in inside a patch: a chain of hosted
// test plug-ins ("Knobs", output = input x 1/8) run by the engine through
// ug_vst_plugin, against the same plug-ins' processReplacing called directly
// on the same buffers. The difference per plug-in per sub-block is what the
// hosting module and the scheduler add to the plug-in's own work (goal: at
// most 200 ns). Each run checks that the chain's last output carries the
// signal scaled by 8^-chain, so every counted plug-in did its work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "registry/vst_hosting/ug_vst_plugin.h"
#include "registry/vst_hosting/vst_wrapper.h"
#include "support/graph_harness.h"

namespace {

constexpr int kChain = 16;
constexpr int kSubBlock = 64;
// The index of a module's first audio plug of a direction.
int AudioPlug(ug_base* m, int direction) {
  for (int i = 0; i < m->PlugCount(); ++i)
    if (m->GetPlug(i)->DataType() == DT_FSAMPLE && m->GetPlug(i)->Direction() == direction)
      return i;
  return -1;
}

std::string KnobsPath() { return std::string(MV_BINARY_DIR) + "/tests/plugins/vst_knobs.so"; }

// The chain's gain: 1/8 per plug-in, exact in single precision.
float ChainOf(float x) { return std::ldexp(x, -3 * kChain); }

void BM_HostedChainInEngine(benchmark::State& state) {
  VST_HostApp owner;
  std::vector<std::unique_ptr<VST_Wrapper>> wrappers;
  for (int i = 0; i < kChain; ++i) {
    wrappers.push_back(std::make_unique<VST_Wrapper>(&owner));
    if (wrappers.back()->Open(KnobsPath()) != 0) {
      state.SkipWithError("test plug-in not found");
      return;
    }
  }
  mvtest::GraphHarness h(kSubBlock);
  h.SetSubBlockSize(kSubBlock);
  ug_base* from = h.Add<mvtest::ug_test_signal>();
  int from_plug = 0;
  for (int i = 0; i < kChain; ++i) {
    // One plug per pin, in pin order, as a module of a document gets them
    // for a plug-in of one input and one output.
    auto* m = new ug_vst_plugin();
    InterfaceObjectArray pins;
    m->DescribePlugs(pins);
    for (const InterfaceObject& pin : pins) m->AddPlug(new UPlug(m, pin));
    h.Adopt(m);
    m->SetWrapper(wrappers[static_cast<size_t>(i)].get());
    h.Connect(from, from_plug, m, AudioPlug(m, DR_IN));
    from = m;
    from_plug = AudioPlug(m, DR_OUT);
  }
  auto* probe = h.Probe(from, from_plug);
  h.Start();
  int64_t t = 0;
  for (auto _ : state) {
    h.Run(kSubBlock, kSubBlock);
    t += kSubBlock;
  }
  if (probe->samples.size() != static_cast<size_t>(t) ||
      probe->samples[t - 1] != ChainOf(mvtest::ug_test_signal::At(t - 1)))
    state.SkipWithError("the chain did not carry the signal");
  state.counters["ns_per_plugin_sub_block"] = benchmark::Counter(
      static_cast<double>(kChain),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HostedChainDirect(benchmark::State& state) {
  VST_HostApp owner;
  std::vector<std::unique_ptr<VST_Wrapper>> wrappers;
  std::vector<std::vector<float>> buffers(kChain + 1, std::vector<float>(kSubBlock));
  for (int i = 0; i < kChain; ++i) {
    wrappers.push_back(std::make_unique<VST_Wrapper>(&owner));
    VST_Wrapper& w = *wrappers.back();
    if (w.Open(KnobsPath()) != 0) {
      state.SkipWithError("test plug-in not found");
      return;
    }
    w.SetSampleRate(44100.0f);
    w.SetBlockSize(kSubBlock);
    w.Resume();
  }
  int64_t t = 0;
  for (auto _ : state) {
    for (int k = 0; k < kSubBlock; ++k) buffers[0][k] = mvtest::ug_test_signal::At(t + k);
    for (int i = 0; i < kChain; ++i) {
      AEffect* e = wrappers[static_cast<size_t>(i)]->Effect();
      float* in = buffers[static_cast<size_t>(i)].data();
      float* out = buffers[static_cast<size_t>(i) + 1].data();
      e->processReplacing(e, &in, &out, kSubBlock);
    }
    t += kSubBlock;
  }
  if (buffers[kChain][kSubBlock - 1] != ChainOf(mvtest::ug_test_signal::At(t - 1)))
    state.SkipWithError("the chain did not carry the signal");
  state.counters["ns_per_plugin_sub_block"] = benchmark::Counter(
      static_cast<double>(kChain),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (auto& w : wrappers) w->Suspend();
}

BENCHMARK(BM_HostedChainInEngine);
BENCHMARK(BM_HostedChainDirect);

}  // namespace
