// The ladder low-pass, the all-pass and the peaking equaliser rendered
// through the graph harness: magnitude and phase measured with noise against
// float64 models of their difference equations, self-oscillation and the
// clipper of the ladder, unity gain of the all-pass, the equaliser's gain at
// its centre, settling, any pitch, and block-size independence.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

#include "engine/dsp_factory.h"
#include "module_test_util.h"
#include "modules/sources/filters/ug_filter_1pole.h"
#include "modules/sources/filters/ug_filter_allpass.h"
#include "modules/sources/filters/ug_filter_biquad.h"
#include "modules/sources/filters/ug_filter_eq.h"
#include "modules/sources/filters/ug_filter_sv.h"
#include "response_meter.h"

using namespace mvtest;
using modtest::ComplexResponse;
using modtest::SetDefaults;
using cplx = std::complex<double>;

namespace {

// The harness, the float64 models and the signal sources share this rate. Some literals below
// depend on it: 480 Hz is 100 samples per cycle, and 24000 Hz is the half-rate limit in the
// all-pass cases.
constexpr double kRate = 48000.0;
constexpr double kPi = 3.141592653589793;
// Samples before the measurement: the transients have died away.
constexpr int64_t kSkip = 3 * modtest::kToneFft;

// White noise of a chosen peak level (deterministic), streaming.
class ug_scaled_noise : public ug_base {
 public:
  // The level is in engine units, where 1.0 stands for 10 V, so 0.5 gives noise peaking at 5 V.
  explicit ug_scaled_noise(float level) : level_(level) {}
  // The tests build the node through h.Add with its argument, so there is no default copy to hand
  // out.
  ug_base* Create() override { return nullptr; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_scaled_noise::Generate);
    ug_base::Open();
    // ST_RUN announces an output that changes at every sample, which makes the filters downstream
    // take their streaming path instead of treating the input as a constant.
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  // The generator state carries over from call to call, so sample n has the same value however the
  // run is cut into blocks. The block-size test relies on this.
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      // Unsigned arithmetic wraps modulo 2^32, which is what this recurrence needs. The shift
      // keeps the upper 24 bits, which a float holds exactly; dividing by 2^23 and subtracting 1
      // maps them to -1 up to just below 1.
      state_ = state_ * 1664525u + 1013904223u;
      out_[offset + i] = level_ * (static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f);
    }
  }

 private:
  float level_;
  float* out_ = nullptr;
  // ug_late_noise uses the same seed and the same recurrence; change them together if the two
  // sequences are to stay equal.
  uint32_t state_ = 4242;
};

// A slow triangle, 0.3 peak, period 4000 samples: a pitch LFO. (Pitch
// jumping across the whole range at every sample drives the all-pass's
// recursion, stable for each coefficient pair, out of its stable region.)
class ug_slow_lfo : public ug_base {
 public:
  ug_base* Create() override { return nullptr; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_slow_lfo::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      // The phase comes from the sample clock, not from a counter, so it does not depend on the
      // block size. Sample 0 gives -0.3, sample 1000 gives 0, sample 2000 gives the peak of 0.3
      // and sample 3000 is back at 0.
      const auto t = static_cast<float>((SampleClock() + i) % 4000) / 4000.0f;
      out_[offset + i] = 0.3f * (t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t);
    }
  }

 private:
  float* out_ = nullptr;
};

// Both vectors start at sample 0 of the run and are equally long, so an index means the same
// moment in each; the measurement skips the first kSkip samples itself.
struct Rendered {
  std::vector<float> in, out;
};

// The multitone at `level` through a filter of type F with its controls set
// as text.
template <typename F>
Rendered Render(float level, std::vector<std::pair<int, const char*>> controls) {
  // F must take its signal at plug 0 and have a PN_OUTPUT. The source is probed as well as the
  // filter, so the response is measured against what really went in.
  GraphHarness h(512, kRate);
  auto* noise = h.Add<modtest::ug_multitone>(kRate, level);
  auto* f = h.Add<F>();
  h.Connect(noise, 0, f, 0);
  for (auto [plug, text] : controls) h.SetInput(f, plug, text);
  SetDefaults(h, f);
  auto* pin = h.Probe(noise, 0);
  auto* pout = h.Probe(f, F::PN_OUTPUT);
  h.Start();
  // The run is four kToneFft lengths: three are skipped as transient and one is left to measure.
  h.Run(kSkip + modtest::kToneFft, 512);
  return {pin->samples, pout->samples};
}

TEST(LadderAllPassEq, RegisteredIds) {
  // Three registered names must all create the same class. If a name is not found and the pointer
  // is null, the cast gives null too and the check fails without a crash.
  for (const char* id : {"Moog Filter", "Filter2 obsolete", "Filter obs"}) {
    std::unique_ptr<ug_base> m(CreateDspObjectByName(id));
    EXPECT_TRUE(dynamic_cast<ug_filter_biquad*>(m.get())) << id;
  }
  std::unique_ptr<ug_base> ap(CreateDspObjectByName("All Pass"));
  EXPECT_TRUE(dynamic_cast<ug_filter_allpass*>(ap.get()));
  std::unique_ptr<ug_base> eq(CreateDspObjectByName("Parametric EQ"));
  EXPECT_TRUE(dynamic_cast<ug_filter_eq_parametric*>(eq.get()));
  // The two filters are temporaries that are gone after their statement, so only names and flags
  // are read from the lists afterwards.
  InterfaceObjectArray a, b;
  ug_filter_biquad().DescribePlugs(a);
  ug_filter_eq_parametric().DescribePlugs(b);
  // These are ASSERTs because the loop and the accesses to entry 5 below index both lists. The
  // matching plug order also matters further down, where ug_filter_biquad's plug numbers are used
  // on the equaliser.
  ASSERT_EQ(a.size(), 7u);
  ASSERT_EQ(b.size(), 7u);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].GetName(), b[i].GetName());
  EXPECT_EQ(a[5].GetFlags(), 0x101);
  EXPECT_EQ(b[5].GetFlags(), 1);
}

// ---- ladder

struct LadderModel {
  // p is the feed-forward gain of a stage, k its recursive coefficient and rr the feedback around
  // all four stages. Since p = (k + 1) / 2, each linear stage has a gain of exactly 1 at 0 Hz.
  double p, k, rr;
  LadderModel(double hz, double r) {
    // f is 1 at half the sample rate, and higher cutoffs are held there. For 440 Hz, f = 0.01833,
    // k = -0.9345 and p = 0.0327; for 24000 Hz, k = 1 and p = 1.
    const double f = 2.0 * std::min(hz, 0.5 * kRate) / kRate;
    k = 3.6 * f - 1.6 * f * f - 1.0;
    p = (k + 1.0) / 2.0;
    // The factor on r falls from about 4 at p = 0 to 1 at p = 1. At 440 Hz it is about 3.82, so r
    // = 0.5 gives rr of about 1.91.
    rr = r * std::exp((1.0 - p) * 1.386249);
  }
  // The small-signal response: four stages p (1 + z^-1) / (1 + k z^-1),
  // the last one fed back one sample late.
  cplx H(cplx z1) const {
    // z1 is z^-1 on the unit circle. At 0 Hz z1 = 1 and g = 1, so H is 1 / (1 + rr): resonance
    // lowers the pass band, to about 0.34 for rr = 1.91. The clipper is left out, so this holds
    // for small signals only.
    const cplx g = p * (1.0 + z1) / (1.0 + k * z1);
    const cplx g4 = g * g * g * g;
    return g4 / (1.0 + rr * z1 * g4);
  }
  // The frequency where the loop rr z^-1 G^4 has a phase of -180 degrees.
  double LoopFrequency() const {
    // The minus sign moves the wanted point from -180 degrees, where std::arg jumps, to a zero
    // crossing. A loop phase of -170 degrees reads +10 and one of -190 reads -10. rr is a positive
    // real factor and does not change the phase, so it is left out.
    auto phase = [&](double hz) {
      const cplx z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
      const cplx g = p * (1.0 + z1) / (1.0 + k * z1);
      return std::arg(-(z1 * g * g * g * g));  // 0 at -180 degrees
    };
    // At 10 Hz the loop has hardly turned and phase() is positive. The search keeps lo on the
    // positive side and hi on the other side of the crossing.
    double lo = 10.0, hi = 0.45 * kRate;
    for (int i = 0; i < 60; ++i) {
      // The geometric mean halves the interval in octaves, so low and high cutoffs are resolved
      // equally well. Sixty halvings go beyond the precision of a double.
      const double mid = std::sqrt(lo * hi);
      (phase(mid) > 0.0 ? lo : hi) = mid;
    }
    return lo;
  }
  // The full step with the clipper, for the self-oscillation check.
  double oldx = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0, o1 = 0, o2 = 0, o3 = 0;
  // Each stage adds its present and its previous input, so o1 to o3 may be updated only after all
  // four stages have run. y4 on the first line is still last sample's clipped output, which is the
  // one-sample delay in H().
  double Step(double x) {
    const double in = x - rr * y4;
    y1 = p * (in + oldx) - k * y1;
    y2 = p * (y1 + o1) - k * y2;
    y3 = p * (y2 + o2) - k * y3;
    y4 = p * (y3 + o3) - k * y4;
    // y - y^3 / 6 peaks at y = sqrt(2) with 0.9428 and changes sign beyond sqrt(6), about 2.449.
    // An input of 2 gives 0.667; an input of 3 would give -1.5, so the sign test below replaces it
    // with 0. The result is stored back into y4, so the clipper also acts on the stage's own
    // recursion.
    const double c = y4 - y4 * y4 * y4 / 6.0;
    y4 = (c > 0) == (y4 > 0) ? c : 0.0;
    oldx = in;
    o1 = y1;
    o2 = y2;
    o3 = y3;
    return y4;
  }
};

TEST(LadderAllPassEq, LadderResponseMatchesItsStages) {
  // The strings are what a user would type, in volts; hz and r are the values the model needs for
  // them. A resonance of "5" is r = 0.5. Scale "0" is 1 V per octave with 5 V at 440 Hz, and scale
  // "1" is 1 V per kHz.
  struct Case {
    const char* pitch;
    const char* resonance;
    const char* scale;
    double hz;
    double r;
  };
  // 1 V/octave pitches that fall on table entries (v x 512 whole).
  const Case cases[] = {{"5", "0", "0", 440.0, 0.0},
                        {"5", "5", "0", 440.0, 0.5},
                        {"7.5", "8", "0", 440.0 * std::exp2(2.5), 0.8},
                        {"2.5", "3", "0", 440.0 * std::exp2(-2.5), 0.3},
                        {"3", "6", "1", 3000.0, 0.6}};
  for (const Case& c : cases) {
    // The level of 0.01 keeps the clipper out of the comparison: at y = 0.01 the cubic term takes
    // off y^2 / 6, about 17 millionths of the signal, so the linear H() applies.
    const Rendered r =
        Render<ug_filter_biquad>(0.01f, {{ug_filter_biquad::PN_PITCH, c.pitch},
                                         {ug_filter_biquad::PN_RESONANCE, c.resonance},
                                         {ug_filter_biquad::PN_FREQ_SCALE, c.scale}});
    const LadderModel m(c.hz, c.r);
    ComplexResponse(r.in, r.out, kSkip, kRate)
        .Expect([&](cplx z) { return m.H(z); }, 0.5, 2.0,
                std::string("ladder ") + c.pitch + " " + c.resonance);
  }
}

TEST(LadderAllPassEq, LadderSelfOscillatesAtItsCutoffAndTheClipperBoundsIt) {
  for (const char* pitch : {"5", "6.5"}) {
    GraphHarness h(512, kRate);
    auto* steps = h.Add<ug_test_steps>();
    // A one-sample kick of 0.1 at sample 10 starts the ringing. With all states at zero and a
    // silent input the loop would have nothing to amplify.
    steps->initial_steps = {{0, 0.0f}, {10, 0.1f}, {11, 0.0f}};
    auto* f = h.Add<ug_filter_biquad>();
    h.Connect(steps, 0, f, 0);
    h.SetInput(f, ug_filter_biquad::PN_PITCH, pitch);
    h.SetInput(f, ug_filter_biquad::PN_RESONANCE, "10");
    SetDefaults(h, f);
    auto* p = h.Probe(f, ug_filter_biquad::PN_OUTPUT);
    h.Start();
    h.Run(96000, 512);
    // Only the second of the two seconds is measured, when the oscillation has reached its steady
    // level.
    const std::span<const float> tail(p->samples.data() + 48000, 48000);
    const double hz = MeasureFrequency(tail, kRate, 16384);
    // The float64 model of the same stages, kicked the same way.
    const double fc = 440.0 * std::exp2(std::atof(pitch) - 5.0);
    // Resonance "10" is r = 1. The model gets the same kick at the same sample and is measured
    // over the same stretch, so errors of the frequency measurement affect both sides alike.
    LadderModel m(fc, 1.0);
    std::vector<float> model(96000);
    for (size_t i = 0; i < model.size(); ++i)
      model[i] = static_cast<float>(m.Step(i == 10 ? 0.1 : 0.0));
    const double model_hz =
        MeasureFrequency(std::span<const float>(model.data() + 48000, 48000), kRate, 16384);
    EXPECT_NEAR(hz, model_hz, model_hz * 1e-4) << pitch;
    // It rings where the small-signal loop turns the phase by 180 degrees;
    // the cutoff formula's tuning puts that a little above the nominal
    // cutoff (about 14 % at 440 Hz, 48 kHz).
    EXPECT_NEAR(hz, m.LoopFrequency(), m.LoopFrequency() * 0.02) << pitch;
    EXPECT_NEAR(hz, fc, fc * 0.2) << pitch;
    EXPECT_GT(rmsLevel(tail), 0.05) << pitch;     // it sustains
    EXPECT_LE(peakLevel(tail), 0.9429) << pitch;  // max of y - y^3 / 6
  }
  // Driven hard (+-20 V square waves): bounded, never inverted past sqrt(6).
  GraphHarness h(512, kRate);
  auto* steps = h.Add<ug_test_steps>();
  // Forty steps 500 samples apart fill the 20000 samples of the run, alternating between +2 and
  // -2. The same bound of 0.9429 must hold, since it comes from the clipper and not from the input
  // level.
  for (int i = 0; i < 40; ++i) steps->initial_steps.push_back({i * 500, i % 2 ? -2.0f : 2.0f});
  auto* f = h.Add<ug_filter_biquad>();
  h.Connect(steps, 0, f, 0);
  h.SetInput(f, ug_filter_biquad::PN_RESONANCE, "10");
  SetDefaults(h, f);
  auto* p = h.Probe(f, ug_filter_biquad::PN_OUTPUT);
  h.Start();
  h.Run(20000, 512);
  EXPECT_LE(peakLevel(p->samples), 0.9429);
}

TEST(LadderAllPassEq, LadderDecaysToSilenceAndSleeps) {
  GraphHarness h(512, kRate);
  auto* noise = h.Add<ug_scaled_noise>(0.5f);
  auto* steps = h.Add<ug_test_steps>();
  // The input is a constant 0.3 that drops to 0 at sample 3000, which leaves the filter almost the
  // whole three seconds to ring down.
  steps->initial_steps = {{0, 0.3f}, {3000, 0.0f}};
  auto* f = h.Add<ug_filter_biquad>();
  h.Connect(steps, 0, f, 0);
  h.SetInput(f, ug_filter_biquad::PN_RESONANCE, "7");
  SetDefaults(h, f);
  auto* p = h.Probe(f, ug_filter_biquad::PN_OUTPUT);
  (void)noise;
  h.Start();
  h.Run(kRate * 3, 512);
  // The output must be exactly zero, not merely small: the filter has to end its decay at the rest
  // value before it goes to sleep.
  EXPECT_EQ(p->samples.back(), 0.0f);
  EXPECT_FALSE(h.IsAwake(f));
  EXPECT_TRUE(f->IsSettled());
  // The step falls inside the next block of 512, so it also checks that a sleeping filter is woken
  // by its input and has produced sound by the block's last sample.
  steps->Step(h.Master().Clock() + 3, 0.2f);
  h.Run(512, 512);
  EXPECT_TRUE(h.IsAwake(f));
  EXPECT_NE(p->samples.back(), 0.0f);
}

// ---- all-pass

// Coefficients as the filter computes them for pitches of 0 V and above:
// exp(-2 pi u) and 2 cos(2 pi u) read from 514-entry tables with linear
// interpolation (coarse near 0: it moves the turn of low pitches up).
struct AllPassModel {
  // The poles lie at radius exp(-pi m) and angle 2 pi e, apart from the table error: b2 is the
  // radius squared and b1 is twice the radius times the cosine of the angle.
  double b1, b2;
  // Interpolation needs entry i + 1, so i stops at 512 and entry 513 is the last one read. For 440
  // Hz, u = 0.009167 gives position 4.693: entry 4 plus 0.693 of the way to entry 5. Taking a
  // plain function pointer means the lambdas passed in must not capture anything.
  static double Table(double (*f)(double), double u) {
    const double pos = std::clamp(u * 512.0, 0.0, 513.0);
    const double i = std::min(std::floor(pos), 512.0);
    return f(i / 512.0) + (pos - i) * (f((i + 1) / 512.0) - f(i / 512.0));
  }
  AllPassModel(double hz, double r) {
    // Resonance widens or narrows the pole radius through c: r = 0 gives 0.5, r = 0.5 gives 1.25
    // and r = 1 gives 2. At 24000 Hz with r = 0.5, e is 0.5 and m is 0.625.
    const double c = std::clamp(1.5 * r + 0.5, 0.5, 4.0);
    const double e = std::min(hz / kRate, 0.5);
    const double m = std::min(e * c, 1.0);
    auto a = [](double u) { return std::exp(-2.0 * kPi * u); };
    auto b = [](double u) { return 2.0 * std::cos(2.0 * kPi * u); };
    b1 = Table(a, m / 2.0) * Table(b, e);
    b2 = Table(a, m);
  }
  // The numerator has the denominator's coefficients in reverse order, which makes the magnitude 1
  // at every frequency for any real b1 and b2. Table errors therefore shift the phase but not the
  // level.
  cplx H(cplx z1) const { return (b2 - b1 * z1 + z1 * z1) / (1.0 - b1 * z1 + b2 * z1 * z1); }
};

TEST(LadderAllPassEq, AllPassKeepsTheLevelAndTurnsThePhase) {
  struct Case {
    const char* pitch;
    const char* resonance;
    const char* scale;
    double hz;
    double r;
  };
  // In the last case 12 V would mean 440 * 2^7 = 56320 Hz, so the model is given the held value of
  // 24000 Hz.
  const Case cases[] = {{"5", "5", "0", 440.0, 0.5},
                        {"7.5", "0", "0", 440.0 * std::exp2(2.5), 0.0},
                        {"2.5", "10", "0", 440.0 * std::exp2(-2.5), 1.0},
                        {"3", "5", "1", 3000.0, 0.5},
                        {"12", "5", "0", 24000.0, 0.5}};  // above fs / 2: held there
  for (const Case& c : cases) {
    const Rendered r =
        Render<ug_filter_allpass>(0.5f, {{ug_filter_allpass::PN_PITCH, c.pitch},
                                         {ug_filter_allpass::PN_RESONANCE, c.resonance},
                                         {ug_filter_allpass::PN_FREQ_SCALE, c.scale}});
    const AllPassModel m(c.hz, c.r);
    const ComplexResponse meter(r.in, r.out, kSkip, kRate);
    meter.Expect([&](cplx z) { return m.H(z); }, 0.05, 2.0, std::string("all-pass ") + c.pitch);
    // Unity gain is checked on the measured response alone, so this part does not depend on the
    // model's coefficients being right.
    for (size_t j = 0; j < meter.Count(); ++j)
      EXPECT_NEAR(20.0 * std::log10(std::abs(meter.At(j))), 0.0, 0.05)
          << c.pitch << " " << meter.Hz(j);
  }
}

TEST(LadderAllPassEq, AllPassCoefficientsAtTheEdges) {
  GraphHarness h(512, kRate);
  auto* f = h.Add<ug_filter_allpass>();
  SetDefaults(h, f);
  h.SetInput(f, ug_filter_allpass::PN_FREQ_SCALE, "1");
  // A short run comes first so that the filter is open and has taken up the 1 V/kHz scale before
  // its coefficients are set by hand.
  h.Start();
  h.Run(16, 16);
  f->SetCoefficients(-0.3f, 0.5f);  // below 0 V at 1 V/kHz: e = 0
  // With e = 0 both table reads fall on entry 0: exp(0) = 1 and 2 cos(0) = 2. Numerator and
  // denominator are then the same polynomial.
  EXPECT_FLOAT_EQ(f->B1(), 2.0f);
  EXPECT_FLOAT_EQ(f->B2(), 1.0f);
}

// ---- parametric equaliser

struct PeakModel {
  // A peaking section in the usual bandwidth form, divided through by a0. Its gain is a squared at
  // the centre and 1 at 0 Hz. hz must lie strictly between 0 and half the rate, because the
  // bandwidth term divides by sin(w).
  double b0, b1, b2, a1, a2;
  PeakModel(double hz, double r, double g) {
    // r = 0.1 is a bandwidth of one octave. g = 0.1 (1 V) gives a = 10^0.25 = 1.778, and its
    // square, 3.162, is the 10 dB reached at the centre.
    const double bw = 10.0 * r, a = std::pow(10.0, 2.5 * g);
    const double w = 2.0 * kPi * hz / kRate, s = std::sin(w), c = std::cos(w);
    const double alpha = s * std::sinh(std::log(2.0) / 2.0 * bw * w / s);
    const double a0 = 1.0 + alpha / a;
    b0 = (1.0 + alpha * a) / a0;
    b1 = a1 = -2.0 * c / a0;
    b2 = (1.0 - alpha * a) / a0;
    a2 = (1.0 - alpha / a) / a0;
  }
  cplx H(cplx z1) const { return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1); }
};

TEST(LadderAllPassEq, EqualiserResponseMatchesItsSection) {
  struct Case {
    const char* pitch;
    const char* resonance;
    const char* boost;
    const char* scale;
    double hz, r, g;
  };
  // Resonance and boost reach the model as a tenth of the typed volts: "-1.5" is g = -0.15, a cut
  // of 15 dB.
  const Case cases[] = {{"5", "1", "1", "0", 440.0, 0.1, 0.1},
                        {"7", "2", "-1.5", "0", 1760.0, 0.2, -0.15},
                        {"5", "0.5", "0.6", "1", 5000.0, 0.05, 0.06}};
  for (const Case& c : cases) {
    const Rendered r =
        Render<ug_filter_eq_parametric>(0.5f, {{ug_filter_eq_parametric::PN_PITCH, c.pitch},
                                               {ug_filter_eq_parametric::PN_RESONANCE, c.resonance},
                                               {ug_filter_eq_parametric::PN_BOOST_CUT, c.boost},
                                               {ug_filter_eq_parametric::PN_FREQ_SCALE, c.scale}});
    const PeakModel m(c.hz, c.r, c.g);
    ComplexResponse(r.in, r.out, kSkip, kRate)
        .Expect([&](cplx z) { return m.H(z); }, 0.5, 2.0, std::string("eq ") + c.pitch);
  }
}

// Streams a sine of 480 Hz (100 samples per cycle at 48 kHz).
class ug_sine480 : public ug_base {
 public:
  ug_base* Create() override { return nullptr; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_sine480::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  // Taking the clock modulo 100 keeps the sine's argument small and makes every cycle identical,
  // however long the run is.
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i)
      out_[offset + i] =
          0.3f * static_cast<float>(std::sin(2.0 * kPi * ((SampleClock() + i) % 100) / 100.0));
  }

 private:
  float* out_ = nullptr;
};

TEST(LadderAllPassEq, EqualiserGainAtTheCentreIsTheSetBoostOrCut) {
  // The expected gain is 10 dB per volt, so "-2" is a cut of 20 dB and "0" has to leave the level
  // unchanged.
  for (const char* boost : {"1", "-1", "0.5", "-2", "0"}) {
    GraphHarness h(512, kRate);
    auto* sine = h.Add<ug_sine480>();
    auto* f = h.Add<ug_filter_eq_parametric>();
    h.Connect(sine, 0, f, 0);
    h.SetInput(f, ug_filter_eq_parametric::PN_PITCH, "0.48");  // 480 Hz at 1 V/kHz
    h.SetInput(f, ug_filter_eq_parametric::PN_FREQ_SCALE, "1");
    h.SetInput(f, ug_filter_eq_parametric::PN_RESONANCE, "1");  // one octave
    h.SetInput(f, ug_filter_eq_parametric::PN_BOOST_CUT, boost);
    SetDefaults(h, f);
    auto* pin = h.Probe(sine, 0);
    auto* pout = h.Probe(f, ug_filter_eq_parametric::PN_OUTPUT);
    h.Start();
    h.Run(24000, 512);
    // The last 12000 samples hold 120 whole cycles, so the RMS ratio is not disturbed by the phase
    // shift between input and output.
    const std::span<const float> in(pin->samples.data() + 12000, 12000);
    const std::span<const float> out(pout->samples.data() + 12000, 12000);
    const double db = 20.0 * std::log10(rmsLevel(out) / rmsLevel(in));
    EXPECT_NEAR(db, 10.0 * std::atof(boost), 0.2) << boost;
  }
}

// ---- all three

TEST(LadderAllPassEq, ConstantInputsSettleAtTheInputAndSleep) {
  GraphHarness h(512, kRate);
  auto* steps = h.Add<ug_test_steps>();
  steps->initial_steps = {{0, 0.0f}, {100, 0.3f}};
  auto* ap = h.Add<ug_filter_allpass>();
  auto* eq = h.Add<ug_filter_eq_parametric>();
  for (ug_base* f : {static_cast<ug_base*>(ap), static_cast<ug_base*>(eq)}) {
    h.Connect(steps, 0, f, 0);
    SetDefaults(h, f);
  }
  // The boost makes the equaliser a real peak instead of a flat section; its gain at 0 Hz is still
  // 1, so a constant must come through unchanged.
  h.SetInput(eq, ug_filter_eq_parametric::PN_BOOST_CUT, "1");
  auto* pap = h.Probe(ap, ug_filter_allpass::PN_OUTPUT);
  auto* peq = h.Probe(eq, ug_filter_eq_parametric::PN_OUTPUT);
  h.Start();
  h.Run(kRate * 4, 480);
  // Exact equality is meant: once settled, the output is the input value itself, not a value that
  // is still creeping towards it.
  EXPECT_EQ(pap->samples.back(), 0.3f);
  EXPECT_EQ(peq->samples.back(), 0.3f);
  EXPECT_FALSE(h.IsAwake(ap));
  EXPECT_FALSE(h.IsAwake(eq));
  // Waking with the same input goes on without a step.
  steps->Step(h.Master().Clock() + 10, 0.3f);
  // The probes keep appending over successive runs, so the old size marks the first sample after
  // the wake-up. States that did not match the settled level would show here as a jump.
  const size_t from = pap->samples.size();
  h.Run(2000, 100);
  for (size_t i = from; i < pap->samples.size(); ++i) {
    ASSERT_NEAR(pap->samples[i], 0.3f, 1e-5f) << i;
    ASSERT_NEAR(peq->samples[i], 0.3f, 1e-5f) << i;
  }
}

// Silent (static 0) until `start`, then the noise of ug_scaled_noise(0.5)
// streaming from its first value.
class ug_late_noise : public ug_base {
 public:
  explicit ug_late_noise(int64_t start) : start_(start) {}
  ug_base* Create() override { return nullptr; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_late_noise::Generate);
    ug_base::Open();
    // A start of 0 has to be announced as streaming in Open itself, since that is the case the
    // test is about. Any other start is announced as static first and switched by Begin at its
    // sample.
    if (start_ == 0) {
      GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    } else {
      GetPlug(0)->TransmitState(SampleClock(), ST_STATIC);
      ScheduleCall(start_, &ug_late_noise::Begin);
    }
    return 0;
  }
  void Begin() { GetPlug(0)->TransmitState(SampleClock(), ST_RUN); }
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) {
      float v = 0.0f;
      // The generator advances only from start_ on, so its first value lands exactly on that
      // sample even in the middle of a block.
      if (SampleClock() + i >= start_) {
        state_ = state_ * 1664525u + 1013904223u;
        v = 0.5f * (static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f);
      }
      out_[offset + i] = v;
    }
  }

 private:
  int64_t start_;
  float* out_ = nullptr;
  uint32_t state_ = 4242;
};

TEST(LadderAllPassEq, StreamingInputStartsFromRestWhenEverItStarts) {
  // Noise from sample 0 and the same noise from sample 1000 give the same
  // output, shifted: a filter whose input streams from the start begins at
  // rest (no thump at engine start), whichever of its inputs announces its
  // state first. Each filter at its defaults.
  constexpr int64_t kShift = 1000, kLength = 4000;
  // noise_first decides whether the source is added before or after the filters, which changes the
  // order in which the inputs announce their states.
  auto render = [](int64_t start, bool noise_first = true) {
    GraphHarness h(512, kRate);
    ug_late_noise* noise = noise_first ? h.Add<ug_late_noise>(start) : nullptr;
    std::vector<std::pair<ug_base*, int>> outs;
    outs.emplace_back(h.Add<ug_filter_allpass>(), ug_filter_allpass::PN_OUTPUT);
    outs.emplace_back(h.Add<ug_filter_biquad>(), ug_filter_biquad::PN_OUTPUT);
    outs.emplace_back(h.Add<ug_filter_eq_parametric>(), ug_filter_eq_parametric::PN_OUTPUT);
    outs.emplace_back(h.Add<ug_filter_1pole>(), ug_filter_1pole::PN_OUTPUT);
    outs.emplace_back(h.Add<ug_filter_sv>(), ug_filter_sv::PN_LOW_PASS);
    if (!noise) noise = h.Add<ug_late_noise>(start);
    std::vector<ug_probe*> probes;
    for (auto [f, plug] : outs) {
      h.Connect(noise, 0, f, 0);
      SetDefaults(h, f);
      probes.push_back(h.Probe(f, plug));
    }
    h.Start();
    // In blocks of 64, sample 1000 lies 40 samples into a block, so the late start is also a start
    // inside a block.
    h.Run(kShift + kLength, 64);
    std::vector<std::vector<float>> out;
    for (auto* p : probes) out.push_back(p->samples);
    return out;
  };
  // The late rendering is the reference: there the filters have sat on a static 0 and are at rest
  // when the noise begins.
  const auto late = render(kShift);
  for (bool noise_first : {true, false}) {
    const auto early = render(0, noise_first);
    for (size_t f = 0; f < early.size(); ++f) {
      float worst = 0.0f;
      for (int64_t i = 0; i < kLength; ++i)
        worst = std::max(worst, std::fabs(early[f][i] - late[f][i + kShift]));
      EXPECT_EQ(worst, 0.0f) << "filter " << f << (noise_first ? ", noise first" : "");
    }
  }
}

TEST(LadderAllPassEq, AnyControlValueKeepsTheOutputsFinite) {
  // Zero, negative, huge and not-a-number values on "Pitch" (static and
  // streaming), then on "Resonance" and "Boost/Cut" (static), both scales.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int plug;  // 1 pitch, 2 resonance, 5 boost/cut (ladder and equaliser)
    bool streaming;
  };
  for (const Case c : {Case{1, false}, Case{1, true}, Case{2, false}, Case{5, false}}) {
    for (const char* scale : {"0", "1"}) {
      for (float v : {0.0f, -0.5f, -1e30f, 1e30f, nan, inf, 0.5f}) {
        GraphHarness h(512, kRate);
        auto* noise = h.Add<ug_scaled_noise>(0.5f);
        ug_base* control;
        auto* steps = h.Add<ug_test_steps>();
        steps->initial_steps = {{0, v}};
        control = steps;
        if (c.streaming) {
          // The pass node adds the triangle to the constant, so the control is announced as
          // streaming and moves by 0.3 around v. For huge or non-finite v the triangle vanishes in
          // the sum, but the streaming path is still used.
          auto* wobble = h.Add<ug_slow_lfo>();
          auto* sum = h.Add<ug_test_pass>();
          h.Connect(wobble, 0, sum, 0);
          h.Connect(steps, 0, sum, 0);
          control = sum;
        }
        // The pass node has its output on plug 1, while the step source has it on plug 0.
        const int out = c.streaming ? 1 : 0;
        auto* lad = h.Add<ug_filter_biquad>();
        auto* ap = h.Add<ug_filter_allpass>();
        auto* eq = h.Add<ug_filter_eq_parametric>();
        std::vector<ug_probe*> probes;
        for (ug_base* f :
             {static_cast<ug_base*>(lad), static_cast<ug_base*>(ap), static_cast<ug_base*>(eq)}) {
          h.Connect(noise, 0, f, 0);
          // The all-pass has no boost control, so it keeps its defaults when plug 5 is under test.
          if (c.plug != 5 || f != ap) h.Connect(control, out, f, c.plug);
          // The all-pass numbers its scale plug separately. The int conversions give both branches
          // of the conditional one type, as they come from different enums.
          h.SetInput(f,
                     f == ap ? int{ug_filter_allpass::PN_FREQ_SCALE}
                             : int{ug_filter_biquad::PN_FREQ_SCALE},
                     scale);
          SetDefaults(h, f);
          probes.push_back(h.Probe(f, 3));
        }
        h.Start();
        h.Run(24000, 512);
        for (size_t i = 0; i < probes.size(); ++i) {
          const auto& s = probes[i]->samples;
          // Only the last 4800 samples, a tenth of a second, are judged.
          const auto bad =
              std::count_if(s.end() - 4800, s.end(), [](float x) { return !std::isfinite(x); });
          EXPECT_EQ(bad, 0) << "plug " << c.plug << " streaming " << c.streaming << " scale "
                            << scale << " value " << v << " filter " << i;
        }
      }
    }
  }
}

TEST(LadderAllPassEq, StatesRestartAfterAnOverflowingInput) {
  // 1e30 (1e31 V) for 50 samples on a streaming signal overflows the states;
  // from the next run on every output is finite and follows the input again.
  const float inf = std::numeric_limits<float>::infinity();
  for (float burst : {1e30f, inf, std::numeric_limits<float>::quiet_NaN()}) {
    GraphHarness h(256, kRate);
    auto* noise = h.Add<ug_scaled_noise>(0.5f);
    auto* spike = h.Add<ug_test_steps>();
    // The spike is summed with the noise on plug 0, so the filters are streaming when the burst
    // arrives and again when it ends.
    spike->initial_steps = {{0, 0.0f}, {1000, burst}, {1050, 0.0f}};
    std::vector<ug_probe*> probes;
    for (ug_base* f : {static_cast<ug_base*>(h.Add<ug_filter_biquad>()),
                       static_cast<ug_base*>(h.Add<ug_filter_allpass>()),
                       static_cast<ug_base*>(h.Add<ug_filter_eq_parametric>())}) {
      h.Connect(noise, 0, f, 0);
      h.Connect(spike, 0, f, 0);
      SetDefaults(h, f);
      probes.push_back(h.Probe(f, 3));
    }
    h.Start();
    h.Run(6000, 256);
    for (size_t i = 0; i < probes.size(); ++i) {
      // The window opens one full block after the burst ends at 1050, so a new run has begun by
      // then: blocks start at 1024 and 1280, and the window at 1306.
      const std::span<const float> after(probes[i]->samples.data() + 1050 + 256, 4000);
      EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float x) { return std::isfinite(x); }))
          << burst << " filter " << i;
      // Being finite is not enough, as an output stuck at 0 would pass that check; the level shows
      // that the noise comes through again.
      EXPECT_GT(rmsLevel(after), 0.01) << burst << " filter " << i;
    }
  }
}

// Renders the three filters twice in one graph, first with a stepped pitch and then with a
// streaming one, and returns the six outputs in that order. The harness is created for 4096
// samples, the largest block asked for.
std::vector<std::vector<float>> RenderAll(int block) {
  GraphHarness h(4096, kRate);
  auto* noise = h.Add<ug_scaled_noise>(0.5f);
  auto* lfo = h.Add<ug_slow_lfo>();
  auto* wobble = h.Add<ug_test_pass>();  // around 5 V
  auto* centre = h.Add<ug_test_steps>();
  // The pitch swings between 0.2 and 0.8, that is 2 V to 8 V or 55 Hz to 3520 Hz.
  centre->initial_steps = {{0, 0.5f}};
  h.Connect(lfo, 0, wobble, 0);
  h.Connect(centre, 0, wobble, 0);
  auto* steps = h.Add<ug_test_steps>();
  // The steps at 1234 and 3333 fall inside a block for sizes 7, 64 and 4096, so a change applied
  // only at block starts would show as a difference.
  steps->initial_steps = {{0, 0.5f}, {1234, 0.7f}, {3333, 0.2f}};
  std::vector<ug_probe*> probes;
  for (int k = 0; k < 2; ++k) {
    ug_base* control = k == 0 ? static_cast<ug_base*>(steps) : wobble;
    const int control_out = k == 0 ? 0 : 1;
    auto* lad = h.Add<ug_filter_biquad>();
    auto* ap = h.Add<ug_filter_allpass>();
    auto* eq = h.Add<ug_filter_eq_parametric>();
    for (ug_base* f :
         {static_cast<ug_base*>(lad), static_cast<ug_base*>(ap), static_cast<ug_base*>(eq)}) {
      h.Connect(noise, 0, f, 0);
      h.Connect(control, control_out, f, 1);
      SetDefaults(h, f);
      probes.push_back(h.Probe(f, 3));
    }
    h.SetInput(eq, ug_filter_eq_parametric::PN_BOOST_CUT, "1");
  }
  h.Start();
  h.Run(6000, block);
  std::vector<std::vector<float>> out;
  for (auto* p : probes) out.push_back(p->samples);
  return out;
}

TEST(LadderAllPassEq, OutputDoesNotDependOnHostBlockSize) {
  // The reference takes the 6000 samples as one block of 4096 and a shorter rest. The comparison
  // is bit for bit, because the same arithmetic should run whatever the split.
  const auto ref = RenderAll(4096);
  for (int block : {1, 7, 64}) {
    const auto got = RenderAll(block);
    for (size_t o = 0; o < ref.size(); ++o)
      for (size_t i = 0; i < ref[o].size(); ++i)
        if (got[o][i] != ref[o][i]) {
          // The break leaves only the innermost loop, so each output reports its first difference
          // and the remaining outputs are still compared.
          ADD_FAILURE() << "block " << block << " output " << o << " first differs at " << i;
          break;
        }
  }
}

}  // namespace
