// MIDI modules on the audio thread: "MIDI Player" per event sent and per
// block while it waits, the monitors per line printed, and the console
// line handoff with a GUI reader draining at full rate. Each figure checks
// that what it counts happened (every event sent, every line pushed).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/queues/console_line_queue.h"
#include "modules/control/analysis/ug_monitor.h"
#include "modules/control/sequencers/ug_midi_player.h"
#include "modules/control/sequencers/ug_step_sequencer.h"
#include "support/graph_harness.h"
#include "tools/midi_bytes.h"

namespace {

using namespace mvtest;

// Counts the MIDI that reaches it; never sleeps, never allocates.
class ug_midi_counter : public ug_base {
 public:
  ug_base* Create() override { return new ug_midi_counter(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&in_, 0, "MIDI", DR_IN, DT_MIDI, "", "", 0, "", nullptr);
  }
  void HandleEvent(ug_event* e) override {
    if (e->event_type == UET_MIDI) {
      if ((e->parm1 & 0xF0) != 0xF0) ++notes;
      return;
    }
    ug_base::HandleEvent(e);
  }
  int64_t notes = 0;

 private:
  midi_input in_;
};

// A format-0 song: `events` note messages, `spacing` ticks apart (division 96).
Bytes Song(int events, uint32_t spacing) {
  Bytes body;
  for (int i = 0; i < events; ++i) {
    appendVarLen(body, i == 0 ? 0 : spacing);
    body.insert(body.end(),
                {0x90, static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>(i % 2 ? 0 : 100)});
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  return concat({header(0, 1, 96), chunk("MTrk", body)});
}

// A folder holding `song` as "song.mid".
std::string SongFolder(const Bytes& song) {
  const std::string folder =
      (std::filesystem::temp_directory_path() /
       ("mv_bench_midi_" + std::to_string(getpid()) + "_" + std::to_string(song.size())))
          .string();
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/song.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
  return folder;
}

void BM_MidiPlayerPerEvent(benchmark::State& state) {
  constexpr int kEvents = 20000;
  const Bytes song = Song(kEvents, 1);  // one event per tick: 230 samples apart at 120 bpm
  const int64_t samples = static_cast<int64_t>(kEvents * 229.6875) + 44100;
  int64_t sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GraphHarness h(512);
    h.data_folder = SongFolder(song);
    auto* player = h.Add<ug_midi_player>();
    h.SetInput(player, ug_midi_player::PN_FILE_NAME, "song");
    h.SetInput(player, ug_midi_player::PN_TEMPO, "12");  // 120 bpm
    auto* counter = h.Add<ug_midi_counter>();
    h.Connect(player, ug_midi_player::PN_MIDI_OUT, counter, 0);
    h.Start();
    state.ResumeTiming();
    h.Run(samples, 512);
    state.PauseTiming();
    if (counter->notes != kEvents) {
      state.SkipWithError(("sent " + std::to_string(counter->notes) + " of the events").c_str());
      break;
    }
    sent += counter->notes;
    state.ResumeTiming();
  }
  // Includes the scheduler's block and slice walk and the counter's events.
  state.counters["ns_per_event"] = benchmark::Counter(
      static_cast<double>(sent), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MidiPlayerPerEvent)->Unit(benchmark::kMillisecond);

// Blocks of 512 while the player waits for an event a minute away (clock
// ticks still run, 48 a second): the cost of a waiting player over an empty
// graph.
void BM_MidiPlayerWaiting(benchmark::State& state) {
  const bool with_player = state.range(0) != 0;
  GraphHarness h(512);
  h.data_folder = SongFolder(Song(2, 96 * 120));
  if (with_player) {
    auto* player = h.Add<ug_midi_player>();
    h.SetInput(player, ug_midi_player::PN_FILE_NAME, "song");
    h.SetInput(player, ug_midi_player::PN_TEMPO, "12");
  }
  h.Start();
  h.Run(1024, 512);
  for (auto _ : state) h.Run(512, 512);
  state.SetLabel(with_player ? "waiting player" : "empty graph");
}
BENCHMARK(BM_MidiPlayerWaiting)->Arg(0)->Arg(1);

// A dense pattern: a note-on and a note-off on every tick of a 96-tick bar.
class DensePatterns : public PatternSource {
 public:
  bool IsSongMode() const override { return false; }
  int SongEntry(int) const override { return -1; }
  int CurrentPattern() const override { return 0; }
  void FillBar(int, MidiBar& bar) override {
    for (int t = 0; t < 96; ++t) {
      bar.Add(t == 0 ? 0 : 1, 0x643C90);
      bar.Add(0, 0x3C80);
    }
    bar.SetLength(96);
  }
};

// Every notes sent by the step sequencer, at its fastest tempo (300 bpm).
void BM_StepSequencerPerEvent(benchmark::State& state) {
  DensePatterns patterns;
  int64_t sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GraphHarness h(512);
    auto* seq = h.Add<ug_step_sequencer>();
    seq->SetPatternSource(&patterns);
    seq->SetTempo(300.0f);
    auto* counter = h.Add<ug_midi_counter>();
    h.Connect(seq, ug_step_sequencer::PN_MIDI_OUT, counter, 0);
    h.Start();
    state.ResumeTiming();
    h.Run(44100 * 10, 512);
    state.PauseTiming();
    // 10 s at 120 ticks a second, two notes a tick (the last may be cut).
    if (counter->notes < 2 * 1199) {
      state.SkipWithError(("sent " + std::to_string(counter->notes) + " events").c_str());
      break;
    }
    sent += counter->notes;
    state.ResumeTiming();
  }
  state.counters["ns_per_event"] = benchmark::Counter(
      static_cast<double>(sent), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepSequencerPerEvent)->Unit(benchmark::kMillisecond);

void BM_MidiMonitorPerMessage(benchmark::State& state) {
  GraphHarness h(512);
  auto* src = h.Add<ug_test_midi_source>();
  auto* monitor = h.Add<ug_midi_monitor>();
  h.Connect(src, 0, monitor, ug_midi_monitor::PN_MIDI_IN);
  console_line_queue q;
  monitor->SetConsole(&q);
  h.Start();
  std::string line;
  int64_t printed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int64_t t = h.Master().Clock();
    for (int i = 0; i < 32; ++i) src->Send(t + i, 0x6407B0);
    state.ResumeTiming();
    h.Run(64, 64);
    state.PauseTiming();
    while (q.Pop(line)) ++printed;
    state.ResumeTiming();
  }
  if (printed != static_cast<int64_t>(state.iterations()) * 32 + 1)
    state.SkipWithError("lines lost");
  state.SetItemsProcessed(printed);
}
BENCHMARK(BM_MidiMonitorPerMessage);

// The audio thread's side of the console: one line pushed while a GUI
// thread drains the queue as fast as it can. A push never waits; a full
// queue drops (counted, reported).
void BM_ConsoleHandoffUnderReader(benchmark::State& state) {
  console_line_queue q;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> read{0};
  std::thread reader([&] {
    std::string line;
    while (!stop.load(std::memory_order_relaxed)) {
      while (q.Pop(line)) read.fetch_add(1, std::memory_order_relaxed);
    }
    while (q.Pop(line)) read.fetch_add(1, std::memory_order_relaxed);
  });
  int64_t pushed = 0;
  for (auto _ : state) {
    pushed += q.Push("  1.010 sec (00441 samps) Inp Status ST_STATIC.   2.5 V") ? 1 : 0;
  }
  stop = true;
  reader.join();
  if (read.load() != pushed) state.SkipWithError("a pushed line was not read");
  state.counters["dropped"] = static_cast<double>(q.Dropped());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsoleHandoffUnderReader);

}  // namespace
