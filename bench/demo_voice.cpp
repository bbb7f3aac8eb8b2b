// Cost of a whole synthesizer voice, in ns per voice-sample at 48 kHz:
// Midi to CV -> Oscillator (saw) -> SV Filter (low pass, its cutoff from an
// ADSR of its own) -> VCA (volume from a second ADSR) -> Voice Combiner, all
// in one container, built with the graph harness and driven by MIDI notes.
// One voice, and 64 voices playing at once (real time needs under 20833 ns
// per sample for 64 voices, 325 ns per voice-sample). Goals at host block
// 512: at most 4.5 ns held, at most 7 ns with controls moving; host block 64
// within 10 % of 512. Voice copies run in groups of up to sixteen (the
// filters one vector lane a voice, the held oscillators and VCAs one call a
// group); "grouped_runs" says how many module runs did.
// Variants: envelopes in a long attack (every control streams), holding
// their sustain (static volume and cutoff), or notes restarted every five
// blocks so that both envelopes run through attack, decay and release (the
// filter envelope sweeps the filter's pitch); pitch held or moved by the
// pitch wheel (a bend message every block keeps the Pitch output streaming);
// host blocks of 512 and of 64 samples (the cost of shorter slices).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/voice_list.h"
#include "modules/control/midi/ug_midi_to_cv.h"
#include "modules/control/switches/ug_vca.h"
#include "modules/sources/envelopes/ug_envelope.h"
#include "modules/sources/filters/ug_filter_sv.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "modules/sources/oscillators/ug_oscillator2.h"
#include "support/graph_harness.h"
#include "support/voice_test_modules.h"

namespace {

using namespace mvtest;

constexpr double kRate = 48000.0;
// The long attack's climb before the run (20 s) and the run itself (30 s,
// a fixed count of samples whatever the host block, so that it ends below
// the top of the climb).
constexpr int kAttackWarmUp = 20 * 48000;
constexpr int kAttackRun = 30 * 48000;
// Every case must be heard: the mix's RMS level over 2560 samples before
// and after the run at least -40 dB below full scale (the long attack once
// gave -92 dB).
constexpr int kLevelWindow = 2560;
constexpr double kAudibleDb = -40.0;

enum EnvelopeMode { kSustain = 0, kLongAttack = 1, kCycling = 2 };

// Every voice its own key (up to 64 voices: keys 32 to 95), so that every
// voice counted sounds.
int NoteOf(int voice) { return 32 + voice; }

struct DemoSynth {
  DemoSynth(int voices, int envelopes, int block) : h(block, kRate) {
    c = h.AddContainer(voices);
    midi = h.Add<ug_test_midi_source>();
    auto* m2c = h.AddTo<ug_midi_to_cv>(c);
    auto* osc = h.AddTo<ug_oscillator2>(c);
    auto* filter_env = h.AddTo<ug_adsr>(c);
    auto* filter = h.AddTo<ug_filter_sv>(c);
    auto* amp_env = h.AddTo<ug_adsr>(c);
    auto* vca = h.AddTo<ug_vca>(c);
    auto* mix = h.AddTo<ug_voice_combiner>(c);
    h.Connect(midi, 0, m2c, ug_midi_to_cv::PN_MIDI_IN);
    h.Connect(m2c, ug_midi_to_cv::PN_PITCH, osc, ug_oscillator2::PN_PITCH);
    h.Connect(m2c, ug_midi_to_cv::PN_GATE, filter_env, 0);
    h.Connect(m2c, ug_midi_to_cv::PN_GATE, amp_env, 0);
    h.Connect(osc, ug_oscillator2::PN_OUT, filter, ug_filter_sv::PN_SIGNAL);
    h.Connect(filter_env, 6, filter, ug_filter_sv::PN_PITCH);
    h.Connect(filter, ug_filter_sv::PN_LOW_PASS, vca, ug_vca::PN_SIGNAL);
    h.Connect(amp_env, 6, vca, ug_vca::PN_VOLUME);
    h.Connect(vca, ug_vca::PN_OUTPUT, mix, 1);
    const std::vector<ug_base*> modules = {m2c, osc, filter_env, filter, amp_env, vca};
    for (ug_base* m : modules) SetDefaults(h, m);
    mix_ = mix;
    amp_env_ = amp_env;
    // Attack rate 13 V climbs to full level in 2^(13 - 20/3) = 81 s: the
    // envelopes stream all the time, the run starts kAttackWarmUp into the
    // climb (where the voices are well heard) and ends before its top; 0 V
    // reaches the sustain at once and holds it. Cycling notes use short
    // rates.
    const char* attack = envelopes == kLongAttack ? "13" : envelopes == kCycling ? "2" : "0";
    const char* decay = envelopes == kCycling ? "3" : "0";
    h.SetInput(filter_env, 1, attack);
    h.SetInput(amp_env, 1, attack);
    h.SetInput(filter_env, 2, decay);
    h.SetInput(amp_env, 2, decay);
    if (envelopes == kCycling) {
      h.SetInput(filter_env, 4, "3");  // release
      h.SetInput(amp_env, 4, "3");
    }
    h.SetInput(filter_env, 3, "6");  // sustain levels
    h.SetInput(amp_env, 3, "8");
    h.Start();
    for (int v = 0; v < voices; ++v) midi->Send(v % 64, NoteOnMsg(NoteOf(v), 100));
    h.Run(envelopes == kLongAttack ? kAttackWarmUp : 2048, block);
  }

  // The mix's level over the next `samples` (a multiple of the sub-block),
  // in dB below full scale (1.0), run in sub-blocks outside any timing.
  double MixLevelDb(int samples) {
    const int sub = h.SubBlockSize();
    double sum = 0;
    for (int done = 0; done < samples; done += sub) {
      h.Master().Process(sub);
      const float* out = mix_->GetPlug(0)->GetSamplePtr();
      for (int i = 0; i < sub; ++i) sum += static_cast<double>(out[i]) * out[i];
    }
    return 10.0 * std::log10(sum / samples + 1e-30);
  }

  // Voices holding a note and not suspended.
  int SoundingVoices() const {
    VoiceList* list = c->Voices();
    int n = 0;
    for (int i = 0; list && i < list->VoiceCount(); ++i) {
      const Voice* v = list->GetVoiceAt(i);
      if (v->IsHeld() && !v->IsSuspended()) ++n;
    }
    return n;
  }

  GraphHarness h;
  ug_container* c;
  ug_test_midi_source* midi;
  ug_base* mix_ = nullptr;
  ug_adsr* amp_env_ = nullptr;
};

// The timed call, on its own so that profilers can take it apart from the
// set-up.
[[gnu::noinline]] void TimedBlock(MvAudioMaster& master, int block) { master.Process(block); }

void DemoVoice(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const bool pitch_moves = state.range(1) != 0;
  const int envelopes = static_cast<int>(state.range(2));
  const int block = static_cast<int>(state.range(3));
  DemoSynth s(voices, envelopes, block);
  // The figure is divided by the voice count: every one of them must sound.
  if (s.SoundingVoices() != voices) {
    state.SkipWithError("not every voice counted sounds");
    return;
  }
  const double level_before = s.MixLevelDb(kLevelWindow);
  const float attack_before = s.amp_env_->Level();
  MvAudioMaster& master = s.h.Master();
  int bend = 0;
  int64_t samples_done = 0;
  for (auto _ : state) {
    if (pitch_moves) {
      bend = (bend + 1000) & 0x3FFF;
      s.midi->Send(master.Clock(), Midi(0xE0, bend & 0x7F, bend >> 7));
    }
    if (envelopes == kCycling && samples_done % 512 == 0) {
      // Release after three 512-sample periods, strike again two later,
      // whatever the host block.
      const int64_t phase = (samples_done / 512) % 5;
      for (int v = 0; v < voices && (phase == 0 || phase == 3); ++v)
        s.midi->Send(master.Clock() + v % 64,
                     phase == 3 ? NoteOffMsg(NoteOf(v)) : NoteOnMsg(NoteOf(v), 100));
    }
    samples_done += block;
    TimedBlock(master, block);
  }
  const bool attack_moved =
      s.amp_env_->CurrentSegment() == 0 && s.amp_env_->Level() > attack_before;
  const double level = std::min(level_before, s.MixLevelDb(kLevelWindow));
  if (level < kAudibleDb)
    state.SkipWithError("the mix is too quiet to be heard");
  else if (envelopes == kLongAttack && !attack_moved)
    state.SkipWithError("the attack did not climb through the whole run");
  state.counters["mix_rms_db"] = level;
  // Seconds per voice-sample (shown in ns by the reporter's units).
  state.counters["per_voice_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * block * voices,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
  state.counters["sub_block"] = master.SubBlockSize();
  state.counters["grouped_runs"] = static_cast<double>(master.GroupedRuns());
}

// Arguments: voices, pitch moving, envelopes (0 sustain, 1 long attack,
// 2 notes cycling through attack, decay and release), host block size. The
// long attack runs a fixed count of samples (see kAttackRun).
BENCHMARK(DemoVoice)
    ->ArgNames({"voices", "bend", "env", "block"})
    ->Args({64, 0, 0, 512})
    ->Args({64, 1, 0, 512})
    ->Args({64, 0, 2, 512})
    ->Args({64, 1, 2, 512})
    ->Args({64, 0, 0, 64})
    ->Args({64, 0, 2, 64})
    ->Args({64, 0, 0, 16})
    ->Args({64, 0, 2, 16});
const bool kLongAttackCases = [] {
  const int cases[][3] = {{1, 0, 512}, {64, 0, 512}, {64, 1, 512}, {64, 0, 64}, {64, 0, 16}};
  for (const auto& c : cases) {
    benchmark::RegisterBenchmark("DemoVoice", DemoVoice)
        ->ArgNames({"voices", "bend", "env", "block"})
        ->Args({c[0], c[1], kLongAttack, c[2]})
        ->Iterations(kAttackRun / c[2]);
  }
  return true;
}();

}  // namespace
