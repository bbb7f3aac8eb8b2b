// SoundFont costs: loading the General MIDI test bank, and the playback
// step (8-tap interpolation, looped sample) per sample voice. Every voice
// counted is checked to be sounding at the end of the run, else the run
// fails. Beside it, in the same run, FluidSynth's own cost for the same
// notes at its 4- and 7-point interpolation: the processor time of its
// command-line renderer (no reverb, no chorus, output discarded) with the
// notes, less the same render without them.
//
// Both figures are per sample voice, like for like: ours plays one sample
// voice a note, while FluidSynth plays every zone of the preset that holds
// the key (five layered sample voices a note for these strings). Its time
// is divided by the sample voices it starts for the notes, counted from its
// own log (one "noteon" line a voice); "sample_voices_per_note" shows the
// count. The strings' samples loop, so every voice lasts the whole render.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/lookup_tables.h"
#include "modules/sources/samples/soundfont_bank.h"
#include "modules/sources/samples/ug_soundfont_user.h"
#include "platform/mfc/file.h"

namespace {

constexpr const char* kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

SoundfontBank* LoadTimGm() {
  CFile file;
  if (!file.Open(kTimGm, CFile::modeRead)) return nullptr;
  auto* bank = new SoundfontBank;
  bank->AddRef();
  if (bank->Load(file) != 0) {
    bank->Release();
    return nullptr;
  }
  return bank;
}

void BM_LoadTimGm6mb(benchmark::State& state) {
  for (auto _ : state) {
    SoundfontBank* bank = LoadTimGm();
    if (bank == nullptr) {
      state.SkipWithError("TimGM6mb.sf2 missing or refused");
      return;
    }
    benchmark::DoNotOptimize(bank);
    bank->Release();
  }
}
BENCHMARK(BM_LoadTimGm6mb)->Unit(benchmark::kMillisecond);

// `voices` notes of program 48 (strings: looped samples) at distinct keys,
// one sample voice each, rendered one block of 128 samples at a time.
void BM_PlaybackPerVoiceSample(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  SoundfontBank* bank = LoadTimGm();
  if (bank == nullptr) {
    state.SkipWithError("TimGM6mb.sf2 missing or refused");
    return;
  }
  bank->SetBank(0, 0);
  bank->SetProgram(0, 48);
  LookupTableRegistry tables;
  const ULookup* table = InitInterpolationTable(tables);
  std::vector<std::unique_ptr<ug_soundfont_user>> users;
  for (int v = 0; v < voices; ++v) {
    auto u = std::make_unique<ug_soundfont_user>();
    u->SetInterpolationTable(table);
    u->HoldBank(bank);
    const int key = 48 + v;
    if (u->SelectZone(0, key, 100) != ug_soundfont_user::Zone::kRam) {
      state.SkipWithError("no zone");
      bank->Release();
      return;
    }
    u->StartPlayback(
        ug_soundfont_user::IncrementFor(u->SemitonesFor(key), u->Span().sample_rate, 48000.0));
    users.push_back(std::move(u));
  }
  constexpr int kBlock = 128;
  std::vector<float> out(kBlock);
  float m = 0, p = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (auto& u : users) {
      for (int i = 0; i < kBlock; ++i) {
        if (u->Step(false, m, p)) out[i] += m;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  for (auto& u : users) {
    if (!u->HasZone()) state.SkipWithError("a counted voice ended before the run did");
  }
  const double voice_samples = static_cast<double>(state.iterations()) * kBlock * voices;
  // Seconds per voice-sample (printed with its SI prefix, e.g. "9.5n").
  state.counters["s_per_voice_sample"] =
      benchmark::Counter(voice_samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  users.clear();
  bank->Release();
}
BENCHMARK(BM_PlaybackPerVoiceSample)->Arg(1)->Arg(16);

// A format-0 MIDI file at 1000 ticks per second: program 48 on channel 1,
// then `notes` keys from 48 held from tick 0 and silenced at once (all
// sound off) after `seconds`.
std::vector<uint8_t> HeldNotesFile(int notes, int seconds) {
  std::vector<uint8_t> track = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xC0, 48};
  for (int k = 0; k < notes; ++k)
    track.insert(track.end(), {0, 0x90, static_cast<uint8_t>(48 + k), 100});
  uint32_t end = static_cast<uint32_t>(seconds) * 1000;  // ticks: division 500, 0.5 s per beat
  uint8_t vlq[5];
  int n = 0;
  vlq[n++] = end & 0x7F;
  while (end >>= 7) vlq[n++] = static_cast<uint8_t>((end & 0x7F) | 0x80);
  while (n > 0) track.push_back(vlq[--n]);
  track.insert(track.end(), {0xB0, 120, 0, 0, 0xFF, 0x2F, 0});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                               0,   0,   1,   0x01, 0xF4, 'M', 'T', 'r', 'k'};
  for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(track.size() >> (8 * i)));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of one FluidSynth render (the processor time its process
// used, as our figure is the timed thread's processor time, so that a
// loaded machine does not favour either); negative when it failed.
double TimeFluidSynth(const std::string& config, const std::string& midi) {
  const std::string cmd = "fluidsynth -ni -q -f " + config +
                          " -F /dev/null -T raw -r 48000 -R 0 -C 0 " + kTimGm + " " + midi +
                          " >/dev/null 2>&1";
  const double before = ChildrenCpuSeconds();
  const int status = std::system(cmd.c_str());
  const double took = ChildrenCpuSeconds() - before;
  return status == 0 ? took : -1.0;
}

// The sample voices FluidSynth starts for the notes of `midi` (its verbose
// log has one "noteon" line a voice); -1 when it failed.
int FluidSynthVoicesStarted(const std::string& config, const std::string& midi) {
  const std::string cmd = "fluidsynth -ni -q -o synth.verbose=1 -f " + config +
                          " -F /dev/null -T raw -r 48000 -R 0 -C 0 " + kTimGm + " " + midi +
                          " 2>&1";
  FILE* log = popen(cmd.c_str(), "r");
  if (log == nullptr) return -1;
  int voices = 0;
  char line[512];
  while (std::fgets(line, sizeof line, log) != nullptr)
    if (std::strstr(line, "noteon") != nullptr) ++voices;
  return pclose(log) == 0 ? voices : -1;
}

// FluidSynth rendering 10 s of `voices` held notes of program 48 at
// interpolation order `order` (4 or 7), less the same 10 s without notes,
// per sample voice.
void BM_FluidSynthPerVoiceSample(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const int voices = static_cast<int>(state.range(1));
  constexpr int kSeconds = 10;
  if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0) {
    state.SkipWithError("fluidsynth is not installed");
    return;
  }
  const std::string base = "/tmp/mv_bench_fluid_" + std::to_string(getpid());
  const std::string config = base + ".cfg", notes = base + "_notes.mid",
                    empty = base + "_empty.mid";
  const std::string interp = "interp " + std::to_string(order) + "\n";
  if (!WriteBytes(config, std::vector<uint8_t>(interp.begin(), interp.end())) ||
      !WriteBytes(notes, HeldNotesFile(voices, kSeconds)) ||
      !WriteBytes(empty, HeldNotesFile(0, kSeconds))) {
    state.SkipWithError("cannot write the MIDI files");
    return;
  }
  // The sample voices of the notes, from a short render of the same notes.
  const std::string counted = base + "_counted.mid";
  const bool written = WriteBytes(counted, HeldNotesFile(voices, 1));
  const int sample_voices = written ? FluidSynthVoicesStarted(config, counted) : -1;
  std::remove(counted.c_str());
  if (sample_voices < voices) {
    state.SkipWithError("cannot count FluidSynth's sample voices");
    std::remove(config.c_str());
    std::remove(notes.c_str());
    std::remove(empty.c_str());
    return;
  }
  for (auto _ : state) {
    const double with_notes = TimeFluidSynth(config, notes);
    const double without = TimeFluidSynth(config, empty);
    if (with_notes < 0 || without < 0) {
      state.SkipWithError("fluidsynth failed");
      break;
    }
    state.SetIterationTime(std::max(with_notes - without, 1e-9));
  }
  std::remove(config.c_str());
  std::remove(notes.c_str());
  std::remove(empty.c_str());
  const double voice_samples =
      static_cast<double>(state.iterations()) * 48000.0 * kSeconds * sample_voices;
  state.counters["sample_voices_per_note"] = static_cast<double>(sample_voices) / voices;
  state.counters["s_per_voice_sample"] =
      benchmark::Counter(voice_samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FluidSynthPerVoiceSample)
    ->Args({4, 16})
    ->Args({7, 16})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
