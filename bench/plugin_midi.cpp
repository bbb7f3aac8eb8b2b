// The plug-in's block routine while the patch sends MIDI to the host: host
// notes pass through the plug-in container to its MIDI output and out to
// the host every block. The counter allocs_per_block counts heap
// allocations inside the timed loop (processEvents and processReplacing);
// it must stay 0, and the run is refused unless every note sent reached
// the host.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "shell/mv_vst.h"
#include "support/allocation_counter.h"
#include "support/host_note_block.h"
#include "support/inprocess_effect.h"

namespace {

constexpr int kBlock = 512;
constexpr int kNotes = 32;  // note-ons a block, each with its note-off

void BM_BlockSendingMidi(benchmark::State& state) {
  mvtest::InProcessEffect fx(mvtest::PassThroughDocument(2, 0, true));
  MvVst* e = fx.effect();
  if (e == nullptr) {
    state.SkipWithError("the document did not load");
    return;
  }
  fx.Start(48000.0f, kBlock);
  mvtest::HostNoteBlock notes(kNotes, kBlock);
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  for (int i = 0; i < 4; ++i) {  // event pools warmed up
    e->processEvents(notes.get());
    e->processReplacing(outs, outs, kBlock);
  }
  // The host's own record of what it got is kept out of the count.
  fx.sent_midi.reserve(fx.sent_midi.size() + 2 * kNotes * 20000);
  const size_t sent_before = fx.sent_midi.size();
  int64_t blocks = 0;
  const int64_t before = AllocationCount();
  for (auto _ : state) {
    e->processEvents(notes.get());
    e->processReplacing(outs, outs, kBlock);
    ++blocks;
  }
  const int64_t allocations = AllocationCount() - before;
  if (fx.sent_midi.size() - sent_before != static_cast<size_t>(blocks * 2 * kNotes))
    state.SkipWithError("not every note reached the host");
  if (allocations != 0) state.SkipWithError("the block routine allocated");
  state.counters["allocs_per_block"] =
      static_cast<double>(allocations) / static_cast<double>(blocks);
  state.counters["midi_per_block"] = 2 * kNotes;
}
BENCHMARK(BM_BlockSendingMidi)->Iterations(20000);

}  // namespace
