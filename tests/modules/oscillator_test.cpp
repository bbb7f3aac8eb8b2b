// The wavetable oscillator measured on its rendered output: pitch, level,
// aliasing, table choice, pulse width, noise, sync, phase modulation and
// independence of the host block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <thread>

#include "engine/dsp_factory.h"
#include "module_test_util.h"
#include "modules/control/midi/ug_midi_to_cv.h"
#include "modules/control/switches/ug_vca.h"
#include "modules/shared/rand15.h"
#include "modules/sources/envelopes/ug_envelope.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "modules/sources/oscillators/ug_oscillator2.h"
#include "support/voice_test_modules.h"

using namespace mvtest;
using Osc = ug_oscillator2;

namespace {

struct OscSetup {
  double rate = 44100.0;
  int block = 64;
  std::vector<std::pair<int, const char*>> inputs;  // plug, volts or value
};

// Renders one oscillator with static inputs (defaults unless given).
std::vector<float> RenderOsc(const OscSetup& s, int64_t samples) {
  Osc::RestartNoiseSeeds();
  GraphHarness h(s.block, s.rate);
  auto* osc = h.Add<Osc>();
  auto* probe = h.Probe(osc, Osc::PN_OUT);
  for (auto [plug, text] : s.inputs) h.SetInput(osc, plug, text);
  SetDefaults(h, osc);
  h.Start();
  h.Run(samples, s.block);
  return probe->samples;
}

std::span<const float> Tail(const std::vector<float>& v, size_t skip) {
  return std::span<const float>(v).subspan(skip);
}

// Share of the spectrum's energy that lies away from the multiples of f.
double OffHarmonicShare(std::span<const float> x, double rate, double f, size_t fft = 65536) {
  const std::vector<double> mags = magnitudeSpectrum(x.subspan(0, fft), fft);
  const double bin = rate / static_cast<double>(fft);
  double total = 0.0, off = 0.0;
  for (size_t k = 1; k < mags.size(); ++k) {
    const double e = mags[k] * mags[k];
    total += e;
    const double hz = static_cast<double>(k) * bin;
    const double nearest = std::round(hz / f) * f;
    if (std::fabs(hz - nearest) > 8 * bin) off += e;
  }
  return off / total;
}

double Db(double ratio) { return 10.0 * std::log10(ratio); }

}  // namespace

TEST(Oscillator, RegistersUnderItsId) {
  std::unique_ptr<ug_base> m(CreateDspObjectByName("Oscillator"));
  ASSERT_NE(dynamic_cast<Osc*>(m.get()), nullptr);
  InterfaceObjectArray list;
  m->DescribePlugs(list);
  ASSERT_EQ(list.size(), 10u);
  const char* names[] = {"Pitch",
                         "Pulse Width",
                         "Waveform",
                         "Audio Out",
                         "Sync",
                         "Phase Mod",
                         "Freq Scale",
                         "PM Depth",
                         "Smooth Peaks (Gibbs Effect)",
                         "Sync X-Fade (Anti Alias)"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list[i].GetName(), names[i]);
  EXPECT_EQ(list[2].GetEnumList(), "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise");
  EXPECT_EQ(list[6].GetDirection(), DR_PARAMETER);
}

TEST(Oscillator, PitchFollowsOneVoltPerOctaveAndOneVoltPerKilohertz) {
  struct Case {
    double rate;
    const char* pitch;
    const char* scale;
    double hz;
  };
  const Case cases[] = {
      {44100, "5", "0", 440.0},
      {44100, "6", "0", 880.0},
      {44100, "0", "0", 13.75},
      {48000, "5", "0", 440.0},
      {48000, "3.25", "0", 440.0 * std::exp2(-1.75)},
      {44100, "1", "1", 1000.0},
      {96000, "1", "1", 1000.0},
  };
  for (const Case& c : cases) {
    OscSetup s{c.rate,
               512,
               {{Osc::PN_WAVEFORM, "0"}, {Osc::PN_PITCH, c.pitch}, {Osc::PN_FREQ_SCALE, c.scale}}};
    const size_t window = c.hz < 100 ? 65536 : 16384;
    const std::vector<float> y = RenderOsc(s, static_cast<int64_t>(2 * window + 1024));
    const double f = MeasureFrequency(Tail(y, 1024), c.rate, window);
    EXPECT_NEAR(f, c.hz, c.hz * 1e-4) << c.pitch << " V at " << c.rate;
    EXPECT_NEAR(peakLevel(Tail(y, 1024)), 0.5, 0.001) << c.pitch;
  }
}

TEST(Oscillator, IncrementLimits) {
  // Very low voltages stop the oscillator; 1 V/kHz clips at 0 Hz and at half
  // the sample rate.
  Osc* osc = nullptr;
  auto check = [&](const char* pitch, const char* scale, uint32_t expected) {
    OscSetup s{
        44100, 64, {{Osc::PN_WAVEFORM, "0"}, {Osc::PN_PITCH, pitch}, {Osc::PN_FREQ_SCALE, scale}}};
    Osc::RestartNoiseSeeds();
    GraphHarness h(64, 44100);
    osc = h.Add<Osc>();
    for (auto [plug, text] : s.inputs) h.SetInput(osc, plug, text);
    SetDefaults(h, osc);
    h.Start();
    h.Run(256, 64);
    EXPECT_EQ(osc->Increment(), expected) << pitch << " scale " << scale;
  };
  check("-40", "0", 0u);
  check("-1e30", "0", 0u);
  check("1e30", "0", 0xFFFFFFFFu);
  check("-1", "1", 0u);
  check("30", "1", 0x80000000u);
  const double one_volt = static_cast<double>(0.1f) * 10000.0;
  check("1", "1", static_cast<uint32_t>(std::floor(one_volt * 4294967296.0 / 44100 + 0.5)));
}

TEST(Oscillator, SawIsBandLimited) {
  // 1 kHz at 44.1 kHz: harmonics fold back between the multiples of 1 kHz.
  OscSetup s{
      44100, 256, {{Osc::PN_WAVEFORM, "1"}, {Osc::PN_PITCH, "1"}, {Osc::PN_FREQ_SCALE, "1"}}};
  const std::vector<float> y = RenderOsc(s, 65536 + 1024);
  const std::span<const float> x = Tail(y, 1024);
  EXPECT_LT(Db(OffHarmonicShare(x, 44100, 1000.0)), -50.0);
  // The table for 1 kHz holds 17 harmonics: nothing above 17.5 kHz.
  const std::vector<double> mags = magnitudeSpectrum(x, 65536);
  const double bin = 44100.0 / 65536;
  const double fundamental = mags[static_cast<size_t>(1000 / bin + 0.5)];
  double top = 0.0;
  for (size_t k = static_cast<size_t>(17500 / bin); k < mags.size(); ++k)
    top = std::max(top, mags[k]);
  EXPECT_LT(20 * std::log10(top / fundamental), -60.0);
  EXPECT_GT(peakLevel(x), 0.4);
}

TEST(Oscillator, PeriodicWaveformsAreSilentAboveTheTopTable) {
  for (const char* wave : {"0", "1", "2", "3", "4"}) {
    OscSetup s{
        44100, 64, {{Osc::PN_WAVEFORM, wave}, {Osc::PN_PITCH, "20"}, {Osc::PN_FREQ_SCALE, "1"}}};
    const std::vector<float> y = RenderOsc(s, 2048);
    EXPECT_EQ(peakLevel(Tail(y, 64)), 0.0) << wave;
  }
  // Just below the sine's limit it plays.
  OscSetup s{
      44100, 64, {{Osc::PN_WAVEFORM, "0"}, {Osc::PN_PITCH, "19"}, {Osc::PN_FREQ_SCALE, "1"}}};
  EXPECT_GT(peakLevel(Tail(RenderOsc(s, 2048), 64)), 0.45);
}

TEST(Oscillator, TableChoiceHasOneSemitoneOfHysteresis) {
  const OscillatorTables& t = GetOscillatorTables();
  ASSERT_EQ(t.saw_tables_smooth.size(), 15u);
  ASSERT_EQ(t.triangle_tables.size(), 14u);
  ASSERT_EQ(t.sine_tables.size(), 1u);
  const double rate = 44100;
  const double bound_hz = t.saw_tables_smooth[0].upper_bound * rate / 4294967296.0;
  EXPECT_NEAR(bound_hz, 76.7, 0.1);

  GraphHarness h(64, rate);
  auto* steps = h.Add<ug_test_steps>();
  auto* osc = h.Add<Osc>();
  h.Connect(steps, 0, osc, Osc::PN_PITCH);
  h.SetInput(osc, Osc::PN_FREQ_SCALE, "1");
  SetDefaults(h, osc);
  auto hz = [](double f) { return static_cast<float>(f / 10000.0); };
  steps->initial_steps = {{0, hz(70)},
                          {1000, hz(bound_hz * 1.01)},
                          {2000, hz(bound_hz * 0.97)},
                          {3000, hz(bound_hz * 0.93)}};
  h.Start();
  h.Run(500, 64);
  EXPECT_EQ(osc->CurrentTable(), &t.saw_tables_smooth[0]);
  h.Run(1000, 64);
  EXPECT_EQ(osc->CurrentTable(), &t.saw_tables_smooth[1]);
  h.Run(1000, 64);
  EXPECT_EQ(osc->CurrentTable(), &t.saw_tables_smooth[1]);
  h.Run(1000, 64);
  EXPECT_EQ(osc->CurrentTable(), &t.saw_tables_smooth[0]);
}

TEST(Oscillator, TableChangeIsCrossFaded) {
  // At 32768 Hz every whole-hertz pitch is back at phase 0 after 32768
  // samples, so a render that steps 625 Hz -> 1250 Hz there can be compared
  // with one at 1250 Hz throughout: after the step both play the same phase,
  // one fading from the richer table, the other on the poorer one.
  const double rate = 32768;
  const int64_t T = 32768;
  auto render = [&](bool step) {
    GraphHarness h(128, rate);
    auto* steps = h.Add<ug_test_steps>();
    auto* osc = h.Add<Osc>();
    h.Connect(steps, 0, osc, Osc::PN_PITCH);
    h.SetInput(osc, Osc::PN_FREQ_SCALE, "1");
    h.SetInput(osc, Osc::PN_PHASE_MOD, "2.5");  // a quarter cycle away from the saw's edge
    h.SetInput(osc, Osc::PN_PM_DEPTH, "10");
    SetDefaults(h, osc);
    steps->initial_steps = {{0, step ? 0.0625f : 0.125f}, {T, 0.125f}};
    auto* probe = h.Probe(osc, Osc::PN_OUT);
    h.Start();
    h.Run(T + 200, 128);
    return probe->samples;
  };
  const std::vector<float> stepped = render(true);
  const std::vector<float> steady = render(false);
  double early = 0.0;
  for (int64_t n = T; n < T + 5; ++n)
    early = std::max(early, std::fabs(double(stepped[n] - steady[n])));
  EXPECT_GT(early, 0.01);  // the old table still sounds after the change
  for (int64_t n = T + 20; n < T + 200; ++n) ASSERT_EQ(stepped[n], steady[n]) << n - T;
  // Over the fade the output moves from the old table towards the new one.
  double late = 0.0;
  for (int64_t n = T + 15; n < T + 20; ++n)
    late = std::max(late, std::fabs(double(stepped[n] - steady[n])));
  EXPECT_LT(late, early);
}

TEST(Oscillator, AWokenVoiceStartsItsNoteOnTheNotesOwnTable) {
  // One voice: key 67 at sample 40000 after the voice played key 100 (a far
  // poorer table) and was suspended, and after it never played (suspended
  // from the start). Which voice a note takes depends on when released
  // voices were suspended, and so on the host's block size: the note
  // sounds the same either way, from its first sample.
  auto render = [](bool played_before) {
    GraphHarness h(64, 44100.0);
    ug_container* c = h.AddContainer(1);
    auto* midi = h.Add<ug_test_midi_source>();
    auto* m2c = h.AddTo<ug_midi_to_cv>(c);
    auto* osc = h.AddTo<Osc>(c);
    auto* env = h.AddTo<ug_adsr>(c);
    auto* vca = h.AddTo<ug_vca>(c);
    auto* mix = h.AddTo<ug_voice_combiner>(c);
    h.Connect(midi, 0, m2c, ug_midi_to_cv::PN_MIDI_IN);
    h.Connect(m2c, ug_midi_to_cv::PN_PITCH, osc, Osc::PN_PITCH);
    h.Connect(m2c, ug_midi_to_cv::PN_GATE, env, 0);
    h.Connect(osc, Osc::PN_OUT, vca, ug_vca::PN_SIGNAL);
    h.Connect(env, 6, vca, ug_vca::PN_VOLUME);
    h.Connect(vca, ug_vca::PN_OUTPUT, mix, 1);
    for (int plug : {1, 2, 4}) h.SetInput(env, plug, "0");  // at once
    SetDefaults(h, env, {1, 2, 4});
    SetDefaults(h, osc);
    SetDefaults(h, vca);
    SetDefaults(h, m2c);
    auto* out = h.Probe(mix, 0);
    h.Start();
    if (played_before) {
      midi->Send(100, NoteOnMsg(100, 100));
      midi->Send(2000, NoteOffMsg(100));
    }
    midi->Send(40000, NoteOnMsg(67, 100));
    h.Run(39936, 64);
    EXPECT_TRUE(c->GetVoiceAt(0)->IsSuspended());
    h.Run(4064, 64);
    EXPECT_TRUE(c->GetVoiceAt(0)->IsHeld());
    return std::vector<float>(out->samples.begin() + 40000, out->samples.end());
  };
  const std::vector<float> fresh = render(false);
  const std::vector<float> reused = render(true);
  EXPECT_GT(mvtest::peakLevel(fresh), 0.1);
  EXPECT_EQ(reused, fresh);
}

TEST(Oscillator, PulseWidthSetsTheDutyCycle) {
  struct Case {
    const char* volts;
    double high_share;
  };
  const Case cases[] = {{"0", 0.5}, {"5", 0.25}, {"-5", 0.75}, {"8", 0.1}, {"-8", 0.9}};
  for (const Case& c : cases) {
    // 441 Hz: 100 samples per cycle.
    OscSetup s{44100,
               64,
               {{Osc::PN_WAVEFORM, "4"},
                {Osc::PN_PITCH, "0.441"},
                {Osc::PN_FREQ_SCALE, "1"},
                {Osc::PN_PULSE_WIDTH, c.volts}}};
    const std::vector<float> y = RenderOsc(s, 10000 + 512);
    const std::span<const float> x = Tail(y, 512);
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    const float mid = 0.5f * (*lo + *hi);
    const double share =
        static_cast<double>(std::count_if(x.begin(), x.end(), [&](float v) { return v > mid; })) /
        static_cast<double>(x.size());
    EXPECT_NEAR(share, c.high_share, 0.011) << c.volts;
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    EXPECT_NEAR(mean, 0.0, 0.01) << c.volts;
  }
  // Beyond +-9.9 V the width is held.
  OscSetup a{44100, 64, {{Osc::PN_WAVEFORM, "4"}, {Osc::PN_PULSE_WIDTH, "10"}}};
  OscSetup b{44100, 64, {{Osc::PN_WAVEFORM, "4"}, {Osc::PN_PULSE_WIDTH, "9.9"}}};
  EXPECT_EQ(RenderOsc(a, 3000), RenderOsc(b, 3000));
}

TEST(Oscillator, WhiteNoiseIsUniform) {
  OscSetup s{44100, 64, {{Osc::PN_WAVEFORM, "5"}}};
  const std::vector<float> y = RenderOsc(s, 1 << 17);
  const std::span<const float> x = Tail(y, 0);
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  EXPECT_GE(*lo, -0.5f);
  EXPECT_LT(*hi, 0.5f);
  EXPECT_LT(*lo, -0.499f);
  EXPECT_GT(*hi, 0.499f);
  EXPECT_NEAR(rmsLevel(x), 1.0 / std::sqrt(12.0), 0.003);
  // Two noise oscillators are not the same stream.
  Osc::RestartNoiseSeeds();
  GraphHarness h(64);
  auto* a = h.Add<Osc>();
  auto* b = h.Add<Osc>();
  h.SetInput(a, Osc::PN_WAVEFORM, "5");
  h.SetInput(b, Osc::PN_WAVEFORM, "5");
  auto* pa = h.Probe(a, Osc::PN_OUT);
  auto* pb = h.Probe(b, Osc::PN_OUT);
  h.Start();
  h.Run(4096, 64);
  double dot = 0.0;
  for (int i = 0; i < 4096; ++i) dot += double(pa->samples[i]) * pb->samples[i];
  EXPECT_LT(std::fabs(dot / 4096) / (1.0 / 12.0), 0.05);
}

TEST(Oscillator, PinkNoiseFallsThreeDecibelsPerOctave) {
  OscSetup s{44100, 512, {{Osc::PN_WAVEFORM, "6"}}};
  const std::vector<float> y = RenderOsc(s, 1 << 18);
  constexpr size_t kFrame = 4096;
  std::vector<double> power(kFrame / 2 + 1, 0.0);
  for (size_t start = 8192; start + kFrame <= y.size(); start += kFrame) {
    const std::vector<double> m =
        magnitudeSpectrum(std::span<const float>(y).subspan(start, kFrame), kFrame);
    for (size_t k = 0; k < m.size(); ++k) power[k] += m[k] * m[k];
  }
  const double bin = 44100.0 / kFrame;
  std::vector<double> octave_db;
  for (double f = 100; f < 12800; f *= 2) {
    double sum = 0.0;
    int n = 0;
    for (size_t k = static_cast<size_t>(f / bin); k < static_cast<size_t>(2 * f / bin); ++k, ++n)
      sum += power[k];
    octave_db.push_back(10 * std::log10(sum / n));
  }
  // Least-squares slope over the octaves.
  const double m = static_cast<double>(octave_db.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < octave_db.size(); ++i) {
    sx += i, sy += octave_db[i], sxx += double(i) * i, sxy += i * octave_db[i];
  }
  const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
  EXPECT_NEAR(slope, -3.0, 0.3);
}

TEST(Oscillator, HardSyncLocksToTheMaster) {
  const double rate = 44100;
  auto render = [&](bool sync) {
    GraphHarness h(64, rate);
    auto* master = h.Add<Osc>();
    auto* slave = h.Add<Osc>();
    h.SetInput(master, Osc::PN_WAVEFORM, "0");
    h.SetInput(master, Osc::PN_PITCH, "0.5");  // 500 Hz
    h.SetInput(master, Osc::PN_FREQ_SCALE, "1");
    h.SetInput(slave, Osc::PN_PITCH, "0.731");  // 731 Hz saw
    h.SetInput(slave, Osc::PN_FREQ_SCALE, "1");
    if (sync) h.Connect(master, Osc::PN_OUT, slave, Osc::PN_SYNC);
    SetDefaults(h, master);
    SetDefaults(h, slave);
    auto* probe = h.Probe(slave, Osc::PN_OUT);
    h.Start();
    h.Run(65536 + 1024, 64);
    return probe->samples;
  };
  const std::vector<float> free_running = render(false);
  const std::vector<float> synced = render(true);
  EXPECT_GT(Db(OffHarmonicShare(Tail(free_running, 1024), rate, 500.0)), -10.0);
  EXPECT_LT(Db(OffHarmonicShare(Tail(synced, 1024), rate, 500.0)), -30.0);
  EXPECT_NEAR(MeasureFrequency(Tail(synced, 1024), rate, 16384), 500.0, 0.05);
}

TEST(Oscillator, StaticSyncEdgeResetsThePhase) {
  // A sine reset by a static step: without the cross-fade the output starts
  // a new cycle at the step; with it the old path fades out over 4 samples.
  for (bool fade : {false, true}) {
    GraphHarness h(64);
    auto* steps = h.Add<ug_test_steps>();
    auto* osc = h.Add<Osc>();
    h.Connect(steps, 0, osc, Osc::PN_SYNC);
    h.SetInput(osc, Osc::PN_WAVEFORM, "0");
    h.SetInput(osc, Osc::PN_SYNC_XFADE, fade ? "1" : "0");
    SetDefaults(h, osc);
    steps->initial_steps = {{0, 0.0f}, {1000, 0.5f}, {3000, 0.0f}};
    auto* probe = h.Probe(osc, Osc::PN_OUT);
    h.Start();
    h.Run(4000, 64);
    const std::vector<float>& y = probe->samples;
    if (!fade) {
      EXPECT_EQ(y[1000], 0.0f);
      EXPECT_GT(y[1001], 0.0f);
      EXPECT_NEAR(y[1001], 0.5 * std::sin(2 * std::numbers::pi * 440 / 44100), 1e-3);
    } else {
      EXPECT_NE(y[1000], 0.0f);
      EXPECT_NEAR(y[1004], 0.5 * std::sin(4 * 2 * std::numbers::pi * 440 / 44100), 1e-3);
    }
    // The falling step does not reset: the sine runs on smoothly.
    EXPECT_NEAR(y[3001] - y[3000], y[3000] - y[2999], 2e-3);
  }
  // A sync input that stays high never resets.
  OscSetup high{44100, 64, {{Osc::PN_SYNC, "5"}}};
  OscSetup none{44100, 64, {}};
  EXPECT_EQ(RenderOsc(high, 3000), RenderOsc(none, 3000));
}

TEST(Oscillator, PhaseModulation) {
  // A static Phase Mod of 2.5 V at depth 10 V shifts a sine by a quarter
  // cycle; changing only the depth afterwards leaves the phase alone.
  GraphHarness h(64);
  auto* depth = h.Add<ug_test_steps>();
  auto* ref = h.Add<Osc>();
  auto* osc = h.Add<Osc>();
  h.Connect(depth, 0, osc, Osc::PN_PM_DEPTH);
  h.SetInput(osc, Osc::PN_WAVEFORM, "0");
  h.SetInput(ref, Osc::PN_WAVEFORM, "0");
  h.SetInput(osc, Osc::PN_PHASE_MOD, "2.5");
  SetDefaults(h, osc);
  SetDefaults(h, ref);
  depth->initial_steps = {{0, 1.0f}, {2000, 0.3f}};
  auto* pr = h.Probe(ref, Osc::PN_OUT);
  auto* po = h.Probe(osc, Osc::PN_OUT);
  h.Start();
  h.Run(4000, 64);
  for (int n : {100, 1999, 2000, 3999}) {
    const double phase = 2 * std::numbers::pi * 440.0 * n / 44100 - std::numbers::pi / 2;
    EXPECT_NEAR(pr->samples[n], 0.5 * std::sin(2 * std::numbers::pi * 440.0 * n / 44100), 1e-3);
    EXPECT_NEAR(po->samples[n], 0.5 * std::sin(phase), 1e-3) << n;
  }
}

TEST(Oscillator, HugeAndInvalidInputsStayDefined) {
  // Phase modulation, pitch, sync and width far outside their ranges, and
  // NaN: no overflow (the sanitizer checks), finite output.
  for (float v : {1e30f, -1e30f, 3e9f, -3e9f, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()}) {
    for (const char* wave : {"1", "4"}) {
      GraphHarness h(64);
      auto* wild = h.Add<ug_test_steps>(smart_output::LINEAR, 64);
      auto* osc = h.Add<Osc>();
      for (int plug : {Osc::PN_PHASE_MOD, Osc::PN_PM_DEPTH, Osc::PN_PULSE_WIDTH, Osc::PN_SYNC})
        h.Connect(wild, 0, osc, plug);
      h.SetInput(osc, Osc::PN_WAVEFORM, wave);
      SetDefaults(h, osc);
      wild->initial_steps = {{0, 0.0f}, {100, v}, {300, -v}, {600, v}};
      auto* probe = h.Probe(osc, Osc::PN_OUT);
      h.Start();
      h.Run(1000, 64);
      for (float s : probe->samples) ASSERT_TRUE(std::isfinite(s)) << v;
    }
  }
}

namespace {

// Streaming pitch sweep, streaming phase modulation, audio-rate sync from a
// second oscillator, a streaming pulse width and pink noise, at one host
// block size.
std::vector<std::vector<float>> RenderBusyGraph(int block) {
  Osc::RestartNoiseSeeds();
  GraphHarness h(block);
  auto* sweep = h.Add<ug_test_steps>(smart_output::LINEAR, 1);
  auto* pm = h.Add<ug_test_signal>();
  auto* master = h.Add<Osc>();
  auto* a = h.Add<Osc>();
  auto* b = h.Add<Osc>();
  auto* noise = h.Add<Osc>();
  h.Connect(sweep, 0, a, Osc::PN_PITCH);
  h.Connect(sweep, 0, b, Osc::PN_PITCH);
  h.Connect(pm, 0, a, Osc::PN_PHASE_MOD);
  h.Connect(master, Osc::PN_OUT, a, Osc::PN_SYNC);
  h.Connect(master, Osc::PN_OUT, b, Osc::PN_PULSE_WIDTH);
  h.SetInput(master, Osc::PN_WAVEFORM, "0");
  h.SetInput(master, Osc::PN_PITCH, "4.3");
  h.SetInput(a, Osc::PN_PM_DEPTH, "0.5");
  h.SetInput(b, Osc::PN_WAVEFORM, "4");
  h.SetInput(noise, Osc::PN_WAVEFORM, "6");
  for (ug_base* m : {master, a, b, noise}) SetDefaults(h, m);
  // Up through several table changes, then back down.
  sweep->initial_steps = {{0, 0.4f}};
  std::vector<ug_probe*> probes = {h.Probe(a, Osc::PN_OUT), h.Probe(b, Osc::PN_OUT),
                                   h.Probe(noise, Osc::PN_OUT)};
  h.Start();
  sweep->Step(10, 0.9f, 5000);
  sweep->Step(6000, 0.45f, 3000);
  h.Run(10000, block);
  std::vector<std::vector<float>> out;
  for (ug_probe* p : probes) out.push_back(p->samples);
  return out;
}

}  // namespace

TEST(Oscillator, OutputDoesNotDependOnHostBlockSize) {
  const auto ref = RenderBusyGraph(4096);
  ASSERT_EQ(ref[0].size(), 10000u);
  EXPECT_GT(peakLevel(ref[0]), 0.1);
  for (int block : {1, 7, 64}) {
    const auto r = RenderBusyGraph(block);
    for (size_t i = 0; i < ref.size(); ++i)
      EXPECT_EQ(r[i], ref[i]) << "output " << i << " block " << block;
  }
}

TEST(Oscillator, EnginesAtDifferentRatesOnTwoThreads) {
  // Two instances start at once on their own threads: the shared tables are
  // built once and each plays 440 Hz at its own rate.
  double f[2] = {};
  auto run = [&](int i, double rate) {
    GraphHarness h(256, rate);
    auto* osc = h.Add<Osc>();
    h.SetInput(osc, Osc::PN_WAVEFORM, "0");
    SetDefaults(h, osc);
    auto* probe = h.Probe(osc, Osc::PN_OUT);
    h.Start();
    h.Run(2 * 16384 + 512, 256);
    f[i] = MeasureFrequency(Tail(probe->samples, 512), rate, 16384);
  };
  std::thread t1(run, 0, 22050.0);
  std::thread t2(run, 1, 96000.0);
  t1.join();
  t2.join();
  EXPECT_NEAR(f[0], 440.0, 0.044);
  EXPECT_NEAR(f[1], 440.0, 0.044);
}

TEST(Rand15, StaysInFifteenBits) {
  Rand15 r(7);
  int lo = 1 << 20, hi = -1;
  double sum = 0;
  for (int i = 0; i < 100000; ++i) {
    const int v = r.Next();
    lo = std::min(lo, v), hi = std::max(hi, v), sum += v;
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, Rand15::kMax);
  EXPECT_NEAR(sum / 100000, 16383.5, 200);
  SeedProcessRand15FromClockOnce();
  for (int i = 0; i < 1000; ++i) {
    const int v = ProcessRand15();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, Rand15::kMax);
  }
}
