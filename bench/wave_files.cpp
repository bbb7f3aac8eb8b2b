// Audio-thread cost of the WAVE modules at 44.1 kHz in sub-blocks of 128:
// the wave player reading a looped 16-bit stereo file with 8-tap
// interpolation at a shifted pitch (its two outputs each copied on by a
// pass-through, included in the figure), and the recorder writing 16-bit
// and float stereo from static inputs, the only module that runs.
// ns_per_sample is the graph's time per sample.
// Each benchmark checks that what it timed did the work: the player still
// sounding at the end, the recorder's bytes all queued to the writer thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_master.h"
#include "engine/uplug.h"
#include "modules/sources/samples/ug_wave_in.h"
#include "modules/sources/samples/ug_wave_out.h"
#include "support/graph_harness.h"

namespace {

constexpr int kBlock = 128;
constexpr double kRate = 44100.0;

// A folder of this run's own, made on demand and removed when emptied.
std::string Folder() {
  const std::string f =
      std::filesystem::temp_directory_path().string() + "/bench_wave_" + std::to_string(::getpid());
  std::filesystem::create_directories(f);
  return f;
}

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Two seconds of stereo 16-bit sines with a loop over the second half.
std::string LoopedFile() {
  const std::string path = Folder() + "/looped.wav";
  const int frames = 88200;
  std::vector<uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put(b, 0, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(b, 16, 4);
  Put(b, 1, 2);
  Put(b, 2, 2);
  Put(b, 44100, 4);
  Put(b, 44100 * 4, 4);
  Put(b, 4, 2);
  Put(b, 16, 2);
  b.insert(b.end(), {'s', 'm', 'p', 'l'});
  Put(b, 60, 4);
  for (int i = 0; i < 7; ++i) Put(b, 0, 4);
  Put(b, 1, 4);
  Put(b, 0, 4);
  Put(b, 0, 4);
  Put(b, 0, 4);
  Put(b, frames / 2, 4);
  Put(b, frames - 2, 4);  // the loop must end before the data does
  Put(b, 0, 4);
  Put(b, 0, 4);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put(b, frames * 4, 4);
  for (int k = 0; k < frames; ++k) {
    Put(b, static_cast<uint32_t>(static_cast<int16_t>(12000 * std::sin(k * 0.0627))), 2);
    Put(b, static_cast<uint32_t>(static_cast<int16_t>(12000 * std::sin(k * 0.0311))), 2);
  }
  const auto riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

void BM_WavePlayerShiftedPitch(benchmark::State& state) {
  const std::string path = LoopedFile();
  mvtest::GraphHarness h(kBlock, kRate);
  h.SetSubBlockSize(kBlock);
  auto* player = h.Add<ug_wave_player>();
  // Outputs feed a pass-through each (a copy per sample, in the figure).
  auto* sink_left = h.Add<mvtest::ug_test_pass>();
  auto* sink_right = h.Add<mvtest::ug_test_pass>();
  h.Connect(player, ug_wave_in::PN_LEFT, sink_left, 0);
  h.Connect(player, ug_wave_in::PN_RIGHT, sink_right, 0);
  h.SetInput(player, ug_wave_in::PN_GATE, "10");
  h.SetInput(player, ug_wave_in::PN_PITCH, "5.37");
  h.SetInput(player, ug_wave_in::PN_FILE_NAME, path.c_str());
  h.Start();
  int64_t samples = 0;
  for (auto _ : state) {
    h.Master().Process(kBlock);
    samples += kBlock;
  }
  // Still playing: both outputs streaming and sounding in the last block.
  const UPlug* left = sink_left->GetPlug(1);
  const UPlug* right = sink_right->GetPlug(1);
  double energy = 0.0;
  for (int i = 0; i < kBlock; ++i)
    energy += std::fabs(left->GetSamplePtr()[i]) + std::fabs(right->GetSamplePtr()[i]);
  if (player->GetPlug(ug_wave_in::PN_LEFT)->State() != ST_RUN || energy < 0.1 * kBlock ||
      !h.messages.empty()) {
    state.SkipWithError("the player was not sounding");
  }
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(samples) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::filesystem::remove(path);
  std::filesystem::remove(Folder());  // once empty
}
BENCHMARK(BM_WavePlayerShiftedPitch);

void BM_Recorder(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  mvtest::GraphHarness h(kBlock, kRate);
  h.SetSubBlockSize(kBlock);
  h.data_folder = Folder();
  auto* rec = h.Add<ug_wave_recorder>();
  h.SetInput(rec, 0, "2.5");
  h.SetInput(rec, 1, "-5");
  h.SetInput(rec, 2, format ? "bench_float" : "bench_16");
  h.SetInput(rec, 3, std::to_string(format).c_str());
  h.SetInput(rec, 4, "100000");
  h.Start();
  h.Master().Process(kBlock);  // the static inputs announce themselves
  int64_t samples = 0;
  for (auto _ : state) {
    h.Master().Process(kBlock);
    samples += kBlock;
    // The audio thread outruns any disk here: let the writer catch up,
    // outside the timing, before the ring could fill.
    if (rec->Writer().QueuedBlocks() > WaveWriter::kSlots / 2) {
      state.PauseTiming();
      while (rec->Writer().QueuedBlocks() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      state.ResumeTiming();
    }
  }
  const double dropped = static_cast<double>(rec->Writer().DroppedBytes());
  rec->Close();
  std::filesystem::remove(Folder() + (format ? "/bench_float.wav" : "/bench_16.wav"));
  std::filesystem::remove(Folder());  // once empty
  if (h.ActiveList() != std::vector<EventProcessor*>{rec})
    state.SkipWithError("more than the recorder ran");
  // Bytes the writer thread could not take in time were dropped, not
  // recorded: the figure would not be the recording's cost.
  if (dropped > 0) state.SkipWithError("the writer thread fell behind");
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(samples) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// A fixed count: 12.8 million samples, at most 100 MB of file (RIFF files
// stop at 4 GB, and the disk is shared).
BENCHMARK(BM_Recorder)->Arg(0)->Arg(1)->ArgNames({"float"})->Iterations(100000);

}  // namespace
