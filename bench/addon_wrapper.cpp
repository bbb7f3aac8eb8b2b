// The add-on wrapper's cost: a chain of add-on instances (the test probe,
// "Out" = "In" x 1) run by the engine through ug_plugin, against the same
// instances' sub-process entries called directly on the same buffers. The
// difference per module per sub-block is what the wrapper and the
// scheduler add to the module's own work. Each run checks that the chain's
// last output carries the signal, so every counted module did its work.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "registry/addons/module_info_plugin.h"
#include "registry/module_registry.h"
#include "support/graph_harness.h"

namespace {

constexpr int kChain = 64;
constexpr int kSubBlock = 64;

std::string ProbePath() { return std::string(MV_BINARY_DIR) + "/addon_probes/probe_full.mvp"; }

Module_Info_Plugin* ProbeType(Module_Registry& registry) {
  registry.ScanFile("", "probe_full.mvp", ProbePath());
  return dynamic_cast<Module_Info_Plugin*>(registry.FindModule("test probe module"));
}

void BM_AddonChainInEngine(benchmark::State& state) {
  Module_Registry registry;
  Module_Info_Plugin* type = ProbeType(registry);
  if (type == nullptr) {
    state.SkipWithError("probe add-on not found");
    return;
  }
  mvtest::GraphHarness h(kSubBlock);
  h.SetSubBlockSize(kSubBlock);
  ug_base* from = h.Add<mvtest::ug_test_signal>();
  for (int i = 0; i < kChain; ++i) {
    ug_base* m = h.Adopt(type->CreateDspObject());
    h.Connect(from, i == 0 ? 0 : 4, m, 0);
    from = m;
  }
  auto* probe = h.Probe(from, 4);
  h.Start();
  int64_t t = 0;
  for (auto _ : state) {
    h.Run(kSubBlock, kSubBlock);
    t += kSubBlock;
  }
  // The chain passes the signal unchanged: the last sample made is the
  // source's.
  if (probe->samples.size() != static_cast<size_t>(t) ||
      probe->samples[t - 1] != mvtest::ug_test_signal::At(t - 1))
    state.SkipWithError("the chain did not carry the signal");
  state.counters["ns_per_module_sub_block"] = benchmark::Counter(
      static_cast<double>(kChain),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same module instances, their entries called directly: each reads the
// previous one's output buffer.
intptr_t DirectHost(ModuleStruct*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == HOST_GET_PIN_COUNT ? 7 : 0;
}

void BM_AddonChainDirect(benchmark::State& state) {
  void* library = dlopen(ProbePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = library ? reinterpret_cast<MvMainFn>(dlsym(library, "main")) : nullptr;
  if (entry == nullptr) {
    state.SkipWithError("probe add-on not found");
    return;
  }
  std::vector<ModuleStruct*> modules;
  std::vector<std::vector<float>> buffers(kChain + 1, std::vector<float>(kSubBlock + 8));
  for (int i = 0; i < kChain; ++i) {
    ModuleStruct* m = entry(&DirectHost);
    PinProperties p{};
    m->dispatcher(m, MOD_GET_PIN_PROPERTIES, 0, 0, &p, 0);
    *static_cast<float**>(p.variable_address) = buffers[i].data();
    p = PinProperties{};
    m->dispatcher(m, MOD_GET_PIN_PROPERTIES, 4, 0, &p, 0);
    *static_cast<float**>(p.variable_address) = buffers[i + 1].data();
    m->dispatcher(m, MOD_OPEN, 0, 1, nullptr, 0);
    modules.push_back(m);
  }
  int64_t t = 0;
  for (auto _ : state) {
    for (int k = 0; k < kSubBlock; ++k) buffers[0][k] = mvtest::ug_test_signal::At(t + k);
    for (ModuleStruct* m : modules) m->sub_process(m, 0, kSubBlock);
    t += kSubBlock;
  }
  if (buffers[kChain][kSubBlock - 1] != mvtest::ug_test_signal::At(t - 1))
    state.SkipWithError("the chain did not carry the signal");
  state.counters["ns_per_module_sub_block"] = benchmark::Counter(
      static_cast<double>(kChain),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (ModuleStruct* m : modules) m->dispatcher(m, MOD_CLOSE, 0, 0, nullptr, 0);
  dlclose(library);
}

BENCHMARK(BM_AddonChainInEngine);
BENCHMARK(BM_AddonChainDirect);

}  // namespace
