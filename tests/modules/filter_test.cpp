// One-pole and state-variable filters rendered through the graph harness:
// magnitude responses measured with white noise against the filters'
// difference equations, settling and sleeping, recovery from non-finite
// states, stability for any pitch, block-size independence, and voice copies
// run together giving what each gives alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include "engine/dsp_factory.h"
#include "module_test_util.h"
#include "modules/control/midi/ug_midi_to_cv.h"
#include "modules/control/switches/ug_vca.h"
#include "modules/sources/envelopes/ug_envelope.h"
#include "modules/sources/filters/ug_filter_1pole.h"
#include "modules/sources/filters/ug_filter_sv.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "modules/sources/oscillators/ug_oscillator2.h"
#include "support/audio_analysis.h"
#include "support/voice_test_modules.h"

using namespace mvtest;
using modtest::SetDefaults;
using modtest::ug_test_noise;
using cplx = std::complex<double>;

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.141592653589793;

// |H(f)| estimated from input and output as |Sxy| / Sxx, averaged over
// Hann-windowed segments of 8192 samples with half overlap.
class ResponseMeter {
 public:
  static constexpr size_t kFft = 8192;
  ResponseMeter(const std::vector<float>& x, const std::vector<float>& y, size_t skip)
      : sxy_(kFft / 2 + 1), sxx_(kFft / 2 + 1) {
    std::vector<cplx> a(kFft), b(kFft);
    for (size_t start = skip; start + kFft <= std::min(x.size(), y.size()); start += kFft / 2) {
      for (size_t i = 0; i < kFft; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFft);
        a[i] = w * x[start + i];
        b[i] = w * y[start + i];
      }
      fft(a);
      fft(b);
      for (size_t k = 0; k <= kFft / 2; ++k) {
        sxy_[k] += std::conj(a[k]) * b[k];
        sxx_[k] += std::norm(a[k]);
      }
    }
  }
  double Db(double hz) const {
    const auto k = static_cast<size_t>(std::lround(hz * kFft / kRate));
    return 20.0 * std::log10(std::abs(sxy_[k]) / sxx_[k]);
  }
  static double BinHz(double hz) { return std::lround(hz * kFft / kRate) * kRate / kFft; }

 private:
  std::vector<cplx> sxy_;
  std::vector<double> sxx_;
};

// Compares measured and expected magnitudes at log-spaced frequencies where
// the expected response is above -30 dB and does not change by more than
// 1 dB within two bins (a window blurs steep slopes, as near a notch).
void ExpectResponse(const ResponseMeter& m, const std::function<cplx(cplx)>& h, const char* what) {
  auto db = [&](double f) {
    return 20.0 * std::log10(std::abs(h(std::polar(1.0, -2.0 * kPi * f / kRate))));
  };
  const double bin = kRate / ResponseMeter::kFft;
  int checked = 0;
  for (double hz = 40.0; hz < 20000.0; hz *= 1.25) {
    const double f = ResponseMeter::BinHz(hz);
    const double expected = db(f);
    if (expected < -30.0) continue;
    if (std::fabs(db(f + 2 * bin) - expected) > 1.0 || std::fabs(db(f - 2 * bin) - expected) > 1.0)
      continue;
    EXPECT_NEAR(m.Db(f), expected, 0.5) << what << " at " << f << " Hz";
    ++checked;
  }
  EXPECT_GT(checked, 10) << what;
}

struct Rendered {
  std::vector<float> in;
  std::vector<std::vector<float>> out;
};

constexpr int64_t kNoiseSamples = 1 << 16;

Rendered RenderOnePole(bool low_pass, const char* pitch, const char* scale) {
  GraphHarness h(512, kRate);
  auto* noise = h.Add<ug_test_noise>();
  ug_base* f =
      low_pass ? static_cast<ug_base*>(h.Add<ug_filter_1pole>()) : h.Add<ug_filter_1pole_hp>();
  h.Connect(noise, 0, f, 0);
  h.SetInput(f, 1, pitch);
  h.SetInput(f, 3, scale);
  auto* pin = h.Probe(noise, 0);
  auto* pout = h.Probe(f, 2);
  h.Start();
  h.Run(kNoiseSamples, 512);
  return {pin->samples, {pout->samples}};
}

TEST(Filter, RegisteredIds) {
  for (const char* id : {"1 Pole LP", "1 Pole HP", "SV Filter"}) {
    std::unique_ptr<ug_base> m(CreateDspObjectByName(id));
    EXPECT_TRUE(m) << id;
  }
  InterfaceObjectArray l;
  ug_filter_sv().DescribePlugs(l);
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[6].GetName(), "Band Reject");
  EXPECT_EQ(l[7].GetEnumList(), "1 Volt/Octave, 1 Volt/kHz ");
}

TEST(Filter, OnePoleResponsesMatchTheirEquations) {
  struct Case {
    bool low_pass;
    const char* pitch;
    const char* scale;
    double hz;
  };
  const Case cases[] = {
      {true, "5", "0", 440.0},                               // 5 V is 440 Hz
      {false, "5", "0", 440.0},   {true, "2", "1", 2000.0},  // 2 V at 1 V/kHz
      {false, "0.5", "1", 500.0}, {true, "8.3", "0", 440.0 * std::exp2(3.3)},
  };
  for (const Case& c : cases) {
    const Rendered r = RenderOnePole(c.low_pass, c.pitch, c.scale);
    const ResponseMeter m(r.in, r.out[0], 8192);
    const double a = std::exp(-2.0 * kPi * c.hz / kRate);
    auto lp = [a](cplx z1) { return (1.0 - a) / (1.0 - a * z1); };
    auto hp = [a](cplx z1) { return a * (1.0 - z1) / (1.0 - a * z1); };
    if (c.low_pass)
      ExpectResponse(m, lp, c.pitch);
    else
      ExpectResponse(m, hp, c.pitch);
  }
}

// The guard kept off the feedback path gives the guard's result to the bit:
// every float from 2^-40 to 2^-30 of both signs (the band where the guard
// stops changing values), the tiny and denormal ones, and the specials.
TEST(Filter, PredictedDenormalGuardIsTheGuard) {
  auto same = [](float s) {
    const float a = filter_util::DenormalGuard(s), b = filter_util::DenormalGuardPredicted(s);
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (a != a && b != b);
  };
  const uint32_t lo = std::bit_cast<uint32_t>(0x1p-40f), hi = std::bit_cast<uint32_t>(0x1p-30f);
  for (uint32_t sign : {0u, 0x80000000u}) {
    for (uint32_t bits = lo; bits <= hi; ++bits)
      ASSERT_TRUE(same(std::bit_cast<float>(bits | sign))) << std::bit_cast<float>(bits | sign);
    for (uint32_t bits = 0; bits < 0x01000000u; bits += 97)  // denormals and the smallest
      ASSERT_TRUE(same(std::bit_cast<float>(bits | sign)));
  }
  for (float s : {0.5f, 1e30f, std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                  1e-18f, -2e-18f})
    EXPECT_TRUE(same(s)) << s;
}

TEST(Filter, OnePoleCoefficientsAtTheTableEnds) {
  GraphHarness h(512, kRate);
  auto* f = h.Add<ug_filter_1pole>();
  SetDefaults(h, f);
  h.Start();
  h.Run(16, 16);
  EXPECT_FLOAT_EQ(f->Coefficient(), std::exp(-6.2831855f * 440.0f / 48000.0f));
  f->SetPitch(1.0f);
  const float top = std::exp(-6.2831855f * 14080.0f / 48000.0f);
  EXPECT_FLOAT_EQ(f->Coefficient(), top);
  f->SetPitch(3.0f);  // 30 V reads the last entry too
  EXPECT_FLOAT_EQ(f->Coefficient(), top);
}

// Transfer functions of the state-variable loop
//   low += f band; high = x - q band - low; band += f high
// with d = 1 - z^-1: band/x = f d / D, low/x = f^2 z^-1 / D, high/x = d^2 / D,
// D = d^2 + f q z^-1 d + f^2 z^-1.
struct SvModel {
  double f, q;
  cplx Den(cplx z1) const {
    const cplx d = 1.0 - z1;
    return d * d + f * q * z1 * d + f * f * z1;
  }
  cplx Low(cplx z1) const { return f * f * z1 / Den(z1); }
  cplx High(cplx z1) const { return (1.0 - z1) * (1.0 - z1) / Den(z1); }
  cplx Band(cplx z1) const { return f * (1.0 - z1) / Den(z1); }
  cplx Reject(cplx z1) const { return Low(z1) + High(z1); }
};

Rendered RenderSv(const char* pitch, const char* resonance, bool all_outputs) {
  GraphHarness h(512, kRate);
  auto* noise = h.Add<ug_test_noise>();
  auto* f = h.Add<ug_filter_sv>();
  h.Connect(noise, 0, f, 0);
  h.SetInput(f, 1, pitch);
  h.SetInput(f, 2, resonance);
  SetDefaults(h, f);
  auto* pin = h.Probe(noise, 0);
  std::vector<ug_probe*> probes;
  probes.push_back(h.Probe(f, ug_filter_sv::PN_LOW_PASS));
  if (all_outputs)
    for (int p :
         {ug_filter_sv::PN_HI_PASS, ug_filter_sv::PN_BAND_PASS, ug_filter_sv::PN_BAND_REJECT})
      probes.push_back(h.Probe(f, p));
  h.Start();
  h.Run(kNoiseSamples, 512);
  Rendered r{pin->samples, {}};
  for (auto* p : probes) r.out.push_back(p->samples);
  return r;
}

TEST(Filter, StateVariableResponsesMatchTheLoopEquations) {
  struct Case {
    const char* pitch;
    const char* resonance;
    double hz;
    double r;
  };
  const Case cases[] = {{"5", "5", 440.0, 0.5}, {"7", "8", 440.0 * 4, 0.8}, {"3", "0", 110.0, 0.0}};
  for (const Case& c : cases) {
    const Rendered r = RenderSv(c.pitch, c.resonance, true);
    const SvModel m{2.0 * kPi * c.hz / kRate, 2.0 - 2.0 * c.r};
    ExpectResponse(
        ResponseMeter(r.in, r.out[0], 8192), [&](cplx z) { return m.Low(z); }, "low");
    ExpectResponse(
        ResponseMeter(r.in, r.out[1], 8192), [&](cplx z) { return m.High(z); }, "high");
    ExpectResponse(
        ResponseMeter(r.in, r.out[2], 8192), [&](cplx z) { return m.Band(z); }, "band");
    ExpectResponse(
        ResponseMeter(r.in, r.out[3], 8192), [&](cplx z) { return m.Reject(z); }, "reject");
    // With only "Low Pass" wired the cheaper routine gives the same samples.
    const Rendered lp_only = RenderSv(c.pitch, c.resonance, false);
    EXPECT_EQ(lp_only.out[0], r.out[0]) << c.pitch;
  }
}

TEST(Filter, StateVariableCoefficientsAreSetBeforeTheFirstSample) {
  // "Pitch" announces itself before "Resonance"; the cutoff must not stay
  // at the limit of a resonance not yet known.
  GraphHarness h(512, kRate);
  auto* pitch = h.Add<modtest::ug_test_constant>(0.5f);
  auto* f = h.Add<ug_filter_sv>();
  h.Connect(pitch, 0, f, 1);
  h.SetInput(f, 2, "10");  // "Freq Scale" stays unset: nothing announces later
  h.Start();
  h.Run(1, 1);
  EXPECT_FLOAT_EQ(f->F(), 6.2831855f * 440.0f / 48000.0f);
  EXPECT_FLOAT_EQ(f->Q(), 2.0f - 2.0f * 0.9992f);
  EXPECT_FLOAT_EQ(f->FMax(), (0.000025f * 511 * 511 + 0.009f * 511 + 7.8f) * 0.1f);
}

TEST(Filter, StreamingSignalStartsFromRestWhateverOrderItsInputsAnnounceIn) {
  // Noise streams from sample 0. Setting "Pitch" (and "Resonance") again
  // after the defaults reorders the filters' first events; the start state
  // must stay at rest, as a low-pass output of 0 at sample 0 shows.
  auto render = [](bool set_again, bool noise_first) {
    GraphHarness h(512, kRate);
    ug_test_noise* noise = noise_first ? h.Add<ug_test_noise>() : nullptr;
    auto* lp = h.Add<ug_filter_1pole>();
    auto* hp = h.Add<ug_filter_1pole_hp>();
    auto* sv = h.Add<ug_filter_sv>();
    if (!noise) noise = h.Add<ug_test_noise>();
    for (ug_base* f :
         {static_cast<ug_base*>(lp), static_cast<ug_base*>(hp), static_cast<ug_base*>(sv)}) {
      h.Connect(noise, 0, f, 0);
      SetDefaults(h, f);
      if (set_again) h.SetInput(f, 1, "5");
    }
    if (set_again) h.SetInput(sv, ug_filter_sv::PN_RESONANCE, "5");
    std::vector<ug_probe*> probes = {h.Probe(lp, 2), h.Probe(hp, 2),
                                     h.Probe(sv, ug_filter_sv::PN_LOW_PASS),
                                     h.Probe(sv, ug_filter_sv::PN_HI_PASS)};
    h.Start();
    h.Run(256, 64);
    std::vector<std::vector<float>> out;
    for (auto* p : probes) out.push_back(p->samples);
    return out;
  };
  const auto plain = render(false, true);
  for (bool set_again : {false, true}) {
    for (bool noise_first : {false, true}) {
      const auto out = render(set_again, noise_first);
      EXPECT_EQ(out[2][0], 0.0f) << set_again << noise_first;  // low = 0 + f * 0
      EXPECT_LT(std::fabs(out[0][0]), 0.05f) << set_again << noise_first;
      EXPECT_EQ(out, plain) << set_again << noise_first;
    }
  }
  // A static "Signal" starts where it stands, without a transient.
  for (bool set_again : {false, true}) {
    GraphHarness h(512, kRate);
    auto* lp = h.Add<ug_filter_1pole>();
    auto* sv = h.Add<ug_filter_sv>();
    for (ug_base* f : {static_cast<ug_base*>(lp), static_cast<ug_base*>(sv)}) {
      h.SetInput(f, 0, "3");  // 0.3
      SetDefaults(h, f);
      if (set_again) h.SetInput(f, 1, "5");
    }
    auto* lp_out = h.Probe(lp, 2);
    auto* sv_out = h.Probe(sv, ug_filter_sv::PN_LOW_PASS);
    h.Start();
    h.Run(64, 64);
    EXPECT_NEAR(lp_out->samples[0], 0.3f, 1e-6f) << set_again;
    EXPECT_EQ(sv_out->samples[0], 0.3f) << set_again;
  }
}

// A stepped input: 0, then 0.3 at sample 100, optionally a NaN sample first.
template <typename Filter>
struct SettleRig {
  SettleRig(bool nan, int out_plug, int extra_plug = -1) : h(512, kRate) {
    steps = h.Add<ug_test_steps>();
    if (nan) {
      steps->initial_steps = {
          {0, 0.0f}, {99, std::numeric_limits<float>::quiet_NaN()}, {100, 0.3f}};
    } else {
      steps->initial_steps = {{0, 0.0f}, {100, 0.3f}};
    }
    f = h.Add<Filter>();
    h.Connect(steps, 0, f, 0);
    SetDefaults(h, f);
    out = h.Probe(f, out_plug);
    if (extra_plug >= 0) extra = h.Probe(f, extra_plug);
    h.Start();
  }
  GraphHarness h;
  ug_test_steps* steps;
  Filter* f;
  ug_probe* out;
  ug_probe* extra = nullptr;
};

TEST(Filter, ConstantInputsSettleAndSleep) {
  for (bool nan : {false, true}) {
    SettleRig<ug_filter_1pole> lp(nan, 2);
    SettleRig<ug_filter_1pole_hp> hp(nan, 2);
    SettleRig<ug_filter_sv> sv(nan, ug_filter_sv::PN_LOW_PASS, ug_filter_sv::PN_BAND_PASS);
    for (GraphHarness* h : {&lp.h, &hp.h, &sv.h}) h->Run(int64_t(kRate) * 4, 480);
    EXPECT_EQ(lp.out->samples.back(), 0.3f) << nan;
    EXPECT_EQ(hp.out->samples.back(), 0.0f) << nan;
    EXPECT_EQ(sv.out->samples.back(), 0.3f) << nan;
    EXPECT_EQ(sv.extra->samples.back(), 0.0f) << nan;
    EXPECT_FALSE(lp.h.IsAwake(lp.f)) << nan;
    EXPECT_FALSE(hp.h.IsAwake(hp.f)) << nan;
    EXPECT_FALSE(sv.h.IsAwake(sv.f)) << nan;
    EXPECT_TRUE(lp.f->IsSettled() && hp.f->IsSettled() && sv.f->IsSettled());
    // A state change wakes them again.
    lp.steps->Step(lp.h.Master().Clock() + 10, -0.1f);
    lp.h.Run(1000, 100);
    EXPECT_LT(lp.out->samples.back(), 0.3f);
  }
}

// The settle check repeats once per second of samples; at a rate below one
// sample a second (or none at all) it still moves on by a sample, so a
// block always ends.
TEST(Filter, SettleChecksAdvanceAtRatesBelowOneHertz) {
  for (const double rate : {0.5, 0.0, -1.0, std::nan("")}) {
    GraphHarness h(64, rate);
    auto* noise = h.Add<ug_test_noise>();
    auto* lp = h.Add<ug_filter_1pole>();
    auto* sv = h.Add<ug_filter_sv>();
    h.Connect(noise, 0, lp, 0);
    h.Connect(noise, 0, sv, 0);
    h.Start();
    h.Run(1024, 64);
    EXPECT_EQ(h.Master().Clock(), 1024) << rate;
  }
}

TEST(Filter, AnyPitchKeepsTheFiltersStable) {
  // Zero, negative, huge and not-a-number pitches, static and streaming,
  // under both scales.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const char* scale : {"0", "1"}) {
    for (float pitch : {0.0f, -0.5f, -1e30f, 1e30f, nan}) {
      for (bool streaming : {false, true}) {
        GraphHarness h(512, kRate);
        auto* noise = h.Add<ug_test_noise>();
        auto* lp = h.Add<ug_filter_1pole>();
        auto* hp = h.Add<ug_filter_1pole_hp>();
        auto* sv = h.Add<ug_filter_sv>();
        ug_base* pitch_src;
        if (streaming) {
          auto* wobble = h.Add<ug_test_signal>();  // streams; offset by the pitch
          auto* steps = h.Add<ug_test_steps>();
          steps->initial_steps = {{0, pitch}};
          auto* sum = h.Add<ug_test_pass>();
          h.Connect(wobble, 0, sum, 0);
          h.Connect(steps, 0, sum, 0);
          pitch_src = sum;
        } else {
          auto* steps = h.Add<ug_test_steps>();
          steps->initial_steps = {{0, pitch}};
          pitch_src = steps;
        }
        const int pitch_out = streaming ? 1 : 0;
        for (ug_base* f :
             {static_cast<ug_base*>(lp), static_cast<ug_base*>(hp), static_cast<ug_base*>(sv)}) {
          h.Connect(noise, 0, f, 0);
          h.Connect(pitch_src, pitch_out, f, 1);
        }
        h.SetInput(lp, 3, scale);
        h.SetInput(hp, 3, scale);
        h.SetInput(sv, ug_filter_sv::PN_FREQ_SCALE, scale);
        // A cutoff jumping over the whole range at every sample drives the
        // loop out of its stable region at high resonance (each single
        // coefficient pair is stable, the switching between them is not), so
        // the streaming case stays at 8 V.
        h.SetInput(sv, ug_filter_sv::PN_RESONANCE, streaming ? "8" : "9");
        std::vector<ug_probe*> probes = {h.Probe(lp, 2), h.Probe(hp, 2)};
        for (int p = ug_filter_sv::PN_LOW_PASS; p <= ug_filter_sv::PN_BAND_REJECT; ++p)
          probes.push_back(h.Probe(sv, p));
        h.Start();
        h.Run(48000, 512);
        for (size_t i = 0; i < probes.size(); ++i) {
          const auto& s = probes[i]->samples;
          const std::vector<float> tail(s.end() - 4800, s.end());
          const double peak = peakLevel(tail);  // skips NaN: counted apart
          const auto bad =
              std::count_if(tail.begin(), tail.end(), [](float v) { return !std::isfinite(v); });
          EXPECT_TRUE(bad == 0 && peak < 20.0)
              << "scale " << scale << " pitch " << pitch << " streaming " << streaming << " output "
              << i << " peak " << peak;
        }
      }
    }
  }
}

// Streams noise (or a constant `level` when not noisy) and replaces the
// samples from `from` to `to` with `burst`.
class ug_test_burst : public ug_base {
 public:
  ug_test_burst(bool noisy, float level, float burst, int64_t from, int64_t to)
      : noisy_(noisy), level_(level), burst_(burst), from_(from), to_(to) {}
  ug_base* Create() override { return nullptr; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_test_burst::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      const int64_t t = SampleClock() + i;
      state_ = state_ * 1664525u + 1013904223u;
      float v = noisy_ ? static_cast<float>(state_ >> 8) / 16777216.0f - 0.5f : level_;
      if (t >= from_ && t < to_) v = burst_;
      out_[offset + i] = v;
    }
  }

 private:
  bool noisy_;
  float level_, burst_;
  int64_t from_, to_;
  float* out_ = nullptr;
  uint32_t state_ = 777;
};

TEST(Filter, StatesRecoverAfterNonFiniteInputBursts) {
  // NaN or infinity for 50 samples on a streaming "Signal" or "Pitch": from
  // the sample after the burst every output is finite, and 100 ms later
  // each output is back to the level of a render without the burst.
  constexpr int64_t kFrom = 1000, kTo = 1050, kLength = 24000;
  const float inf = std::numeric_limits<float>::infinity();
  for (float burst : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
    for (bool on_pitch : {false, true}) {
      auto render = [&](bool with_burst) {
        GraphHarness h(256, kRate);
        const int64_t to = with_burst ? kTo : kFrom;
        auto* signal = h.Add<ug_test_burst>(true, 0.0f, burst, kFrom, on_pitch ? kFrom : to);
        auto* pitch = h.Add<ug_test_burst>(false, 0.6f, burst, kFrom, on_pitch ? to : kFrom);
        auto* lp = h.Add<ug_filter_1pole>();
        auto* hp = h.Add<ug_filter_1pole_hp>();
        auto* sv = h.Add<ug_filter_sv>();     // all outputs
        auto* sv_lp = h.Add<ug_filter_sv>();  // low-pass only
        for (ug_base* f : {static_cast<ug_base*>(lp), static_cast<ug_base*>(hp),
                           static_cast<ug_base*>(sv), static_cast<ug_base*>(sv_lp)}) {
          h.Connect(signal, 0, f, 0);
          h.Connect(pitch, 0, f, 1);
          SetDefaults(h, f);
        }
        h.SetInput(sv, ug_filter_sv::PN_RESONANCE, "8");
        h.SetInput(sv_lp, ug_filter_sv::PN_RESONANCE, "8");
        std::vector<ug_probe*> probes = {h.Probe(lp, 2), h.Probe(hp, 2),
                                         h.Probe(sv_lp, ug_filter_sv::PN_LOW_PASS)};
        for (int p = ug_filter_sv::PN_LOW_PASS; p <= ug_filter_sv::PN_BAND_REJECT; ++p)
          probes.push_back(h.Probe(sv, p));
        h.Start();
        h.Run(kLength, 256);
        std::vector<std::vector<float>> out;
        for (auto* p : probes) out.push_back(p->samples);
        return out;
      };
      const auto clean = render(false);
      const auto hit = render(true);
      for (size_t o = 0; o < hit.size(); ++o) {
        const auto& s = hit[o];
        const auto bad =
            std::count_if(s.begin() + kTo, s.end(), [](float v) { return !std::isfinite(v); });
        EXPECT_EQ(bad, 0) << "burst " << burst << " on pitch " << on_pitch << " output " << o;
        const std::span<const float> later(s.data() + kTo + 4800, 4800);
        const std::span<const float> ref(clean[o].data() + kTo + 4800, 4800);
        const double db = 20.0 * std::log10(rmsLevel(later) / rmsLevel(ref));
        EXPECT_NEAR(db, 0.0, 0.1) << "burst " << burst << " on pitch " << on_pitch << " output "
                                  << o;
      }
    }
  }
}

// Noise through filters with streaming and static controls.
std::vector<std::vector<float>> RenderFilters(int block) {
  GraphHarness h(4096, kRate);
  auto* noise = h.Add<ug_test_noise>();
  auto* wobble = h.Add<ug_test_signal>();
  auto* steps = h.Add<ug_test_steps>();
  steps->initial_steps = {{0, 0.5f}, {1234, 0.7f}, {3333, 0.2f}};
  auto* lp = h.Add<ug_filter_1pole>();
  auto* hp = h.Add<ug_filter_1pole_hp>();
  auto* sv = h.Add<ug_filter_sv>();
  auto* sv_lp = h.Add<ug_filter_sv>();
  for (ug_base* f : {static_cast<ug_base*>(lp), static_cast<ug_base*>(hp),
                     static_cast<ug_base*>(sv), static_cast<ug_base*>(sv_lp)})
    h.Connect(noise, 0, f, 0);
  h.Connect(wobble, 0, lp, 1);
  h.Connect(steps, 0, hp, 1);
  h.Connect(steps, 0, sv, 1);
  h.Connect(wobble, 0, sv, 2);
  h.Connect(wobble, 0, sv_lp, 1);
  for (ug_base* f : {static_cast<ug_base*>(lp), static_cast<ug_base*>(hp),
                     static_cast<ug_base*>(sv), static_cast<ug_base*>(sv_lp)})
    SetDefaults(h, f);
  std::vector<ug_probe*> probes = {h.Probe(lp, 2), h.Probe(hp, 2), h.Probe(sv, 4), h.Probe(sv, 6),
                                   h.Probe(sv_lp, 3)};
  h.Start();
  h.Run(6000, block);
  std::vector<std::vector<float>> out;
  for (auto* p : probes) out.push_back(p->samples);
  return out;
}

TEST(Filter, OutputDoesNotDependOnHostBlockSize) {
  const auto ref = RenderFilters(4096);
  for (int block : {1, 7, 64}) EXPECT_EQ(RenderFilters(block), ref) << block;
}

enum FilterPitch { kHeldPitch, kEnvelopePitch, kSinePitch };

struct VoicesRender {
  std::vector<float> mix;
  int64_t grouped_runs = 0;
  // Each voice's filter at the end: low, band, f and q as it keeps them.
  std::vector<std::array<float, 4>> filter_states;
};

// `voices` voices (13: one call of four lane sets, the last with one lane;
// 19: sixteen lanes, then three) of saw -> low-pass SV filter -> VCA at a
// held volume, the filter's pitch from an envelope that
// holds or sweeps, or from a sine at the note's pitch that spends half its
// time below 0 V; notes start, end and restart at odd times. The oscillators
// and VCAs run in groups too.
VoicesRender RenderVoices(FilterPitch mode, bool groups, int block, int voices) {
  GraphHarness h(4096, kRate);
  ug_container* c = h.AddContainer(voices);
  auto* midi = h.Add<ug_test_midi_source>();
  auto* m2c = h.AddTo<ug_midi_to_cv>(c);
  auto* osc = h.AddTo<ug_oscillator2>(c);
  auto* sv = h.AddTo<ug_filter_sv>(c);
  auto* vca = h.AddTo<ug_vca>(c);
  auto* mix = h.AddTo<ug_voice_combiner>(c);
  h.Connect(midi, 0, m2c, ug_midi_to_cv::PN_MIDI_IN);
  h.Connect(m2c, ug_midi_to_cv::PN_PITCH, osc, ug_oscillator2::PN_PITCH);
  h.Connect(osc, ug_oscillator2::PN_OUT, sv, ug_filter_sv::PN_SIGNAL);
  h.Connect(sv, ug_filter_sv::PN_LOW_PASS, vca, ug_vca::PN_SIGNAL);
  h.Connect(vca, ug_vca::PN_OUTPUT, mix, 1);
  h.SetInput(vca, ug_vca::PN_VOLUME, "7");
  SetDefaults(h, vca, {ug_vca::PN_VOLUME});
  std::vector<ug_base*> modules = {m2c, osc};
  if (mode == kSinePitch) {
    auto* lfo = h.AddTo<ug_oscillator2>(c);
    h.Connect(lfo, ug_oscillator2::PN_OUT, sv, ug_filter_sv::PN_PITCH);
    h.SetInput(lfo, ug_oscillator2::PN_WAVEFORM, "0");
    h.Connect(m2c, ug_midi_to_cv::PN_PITCH, lfo, ug_oscillator2::PN_PITCH);
    SetDefaults(h, lfo, {ug_oscillator2::PN_WAVEFORM});
  } else {
    // Rates of 0 reach the sustain level at once and hold it.
    const char* rate = mode == kEnvelopePitch ? "3" : "0";
    auto* env = h.AddTo<ug_adsr>(c);
    h.Connect(m2c, ug_midi_to_cv::PN_GATE, env, 0);
    h.Connect(env, 6, sv, ug_filter_sv::PN_PITCH);
    h.SetInput(env, 1, rate);  // attack, decay, sustain, release
    h.SetInput(env, 2, rate);
    h.SetInput(env, 3, "6");
    h.SetInput(env, 4, rate);
    SetDefaults(h, env, {1, 2, 3, 4});
  }
  h.SetInput(sv, ug_filter_sv::PN_RESONANCE, "7");
  SetDefaults(h, sv, {ug_filter_sv::PN_PITCH, ug_filter_sv::PN_RESONANCE});
  for (ug_base* m : modules) SetDefaults(h, m);
  ug_probe* out = h.Probe(mix, 0);
  h.Start();
  h.Master().SetGroupRuns(groups);
  for (int v = 0; v < voices; ++v) {
    const int key = 40 + 3 * v;
    midi->Send(3 + 37 * v, NoteOnMsg(key, 100));
    if (v % 3 == 0) {
      midi->Send(4000 + 101 * v, NoteOffMsg(key));
      midi->Send(7001 + 53 * v, NoteOnMsg(key, 90));
    }
  }
  h.Run(12000, block);
  VoicesRender r{out->samples, h.Master().GroupedRuns(), {}};
  for (int v = 0; v < c->VoiceCount(); ++v)
    for (ug_base* m : c->GetVoiceAt(v)->Modules())
      if (const auto* f = dynamic_cast<const ug_filter_sv*>(m))
        r.filter_states.push_back({f->Low(), f->Band(), f->F(), f->Q()});
  return r;
}

TEST(Filter, VoiceCopiesRunTogetherGiveWhatEachGivesAlone) {
  for (FilterPitch mode : {kHeldPitch, kEnvelopePitch, kSinePitch}) {
    for (auto [block, voices] : {std::pair{512, 13}, {7, 13}, {512, 19}}) {
      SCOPED_TRACE(testing::Message()
                   << "pitch mode " << mode << ", block " << block << ", " << voices << " voices");
      const VoicesRender alone = RenderVoices(mode, false, block, voices);
      const VoicesRender together = RenderVoices(mode, true, block, voices);
      EXPECT_EQ(alone.grouped_runs, 0);
      // Three module types in groups.
      EXPECT_GT(together.grouped_runs, 3 * voices * 12000 / 128 / 2);
      ASSERT_EQ(together.mix.size(), alone.mix.size());
      EXPECT_EQ(together.mix, alone.mix);
      // What each copy keeps for its next run is what its own routine
      // leaves.
      EXPECT_EQ(together.filter_states.size(), static_cast<size_t>(voices));
      EXPECT_EQ(together.filter_states, alone.filter_states);
      EXPECT_GT(rmsLevel(std::span<const float>(alone.mix).subspan(6000, 4000)), 0.01);
    }
  }
}

}  // namespace
