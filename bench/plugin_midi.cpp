// The plug-in's block routine while the patch sends MIDI to the host: host
// notes pass through the plug-in container to its MIDI output and out to
// the host every block. The counter allocs_per_block counts heap
// allocations inside the timed loop (processEvents and processReplacing);
// it must stay 0, and the run is refused unless every note sent reached
// the host.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "shell/mv_vst.h"
#include "support/inprocess_effect.h"

namespace {
std::atomic<int64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kBlock = 512;
constexpr int kNotes = 32;  // note-ons a block, each with its note-off

struct NoteList {
  NoteList()
      : bytes(offsetof(VstEvents, events) + 2 * kNotes * sizeof(VstEvent*)), notes(2 * kNotes) {
    auto* list = reinterpret_cast<VstEvents*>(bytes.data());
    list->numEvents = 2 * kNotes;
    for (int i = 0; i < 2 * kNotes; ++i) {
      VstMidiEvent& m = notes[static_cast<size_t>(i)];
      m.type = kVstMidiType;
      m.byteSize = sizeof(VstMidiEvent);
      m.deltaFrames = (i / 2) * (kBlock / kNotes) + (i % 2) * 5;
      m.midiData[0] = static_cast<char>(i % 2 ? 0x80 : 0x90);
      m.midiData[1] = static_cast<char>(36 + i / 2);
      m.midiData[2] = static_cast<char>(i % 2 ? 0 : 100);
      list->events[i] = reinterpret_cast<VstEvent*>(&m);
    }
  }
  VstEvents* get() { return reinterpret_cast<VstEvents*>(bytes.data()); }
  std::vector<uint8_t> bytes;
  std::vector<VstMidiEvent> notes;
};

void BM_BlockSendingMidi(benchmark::State& state) {
  mvtest::InProcessEffect fx(mvtest::PassThroughDocument(2, 0, true));
  MvVst* e = fx.effect();
  if (e == nullptr) {
    state.SkipWithError("the document did not load");
    return;
  }
  fx.Start(48000.0f, kBlock);
  NoteList notes;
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
  const int64_t before = g_allocations.load();
  for (auto _ : state) {
    e->processEvents(notes.get());
    e->processReplacing(outs, outs, kBlock);
    ++blocks;
  }
  const int64_t allocations = g_allocations.load() - before;
  if (fx.sent_midi.size() - sent_before != static_cast<size_t>(blocks * 2 * kNotes))
    state.SkipWithError("not every note reached the host");
  state.counters["allocs_per_block"] =
      static_cast<double>(allocations) / static_cast<double>(blocks);
  state.counters["midi_per_block"] = 2 * kNotes;
}
BENCHMARK(BM_BlockSendingMidi)->Iterations(20000);

}  // namespace
