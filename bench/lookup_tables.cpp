// Cost of the interpolated table read that pitch- and gain-law modules do
// once per sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/lookup_tables.h"

namespace {

ULookup PitchTable() {
  ULookup t;
  t.SetSize(514);
  for (int32_t i = 0; i < 514; ++i)
    t.SetValue(i, 440.0f * std::exp2(10.0f * static_cast<float>(i) / 512.0f - 5.0f));
  return t;
}

// A block of inputs sweeping 0..1, with a few out of range.
std::vector<float> Inputs(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(i) / static_cast<float>(n) * 1.1f - 0.05f;
  return x;
}

void BM_GetInterpolated(benchmark::State& state) {
  const ULookup t = PitchTable();
  const std::vector<float> x = Inputs(static_cast<std::size_t>(state.range(0)));
  std::vector<float> out(x.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = t.GetInterpolated(x[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetInterpolated)->Arg(64)->Arg(4096);

}  // namespace
