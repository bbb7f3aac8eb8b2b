// SoundFont costs: loading the General MIDI test bank, and the playback
// step (8-tap interpolation, looped sample) per voice-sample. Every voice
// counted is checked to be sounding at the end of the run, else the run
// fails.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/lookup_tables.h"
#include "modules/soundfont/soundfont_bank.h"
#include "modules/soundfont/ug_soundfont_user.h"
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
// each rendered one block of 128 samples at a time.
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

}  // namespace
