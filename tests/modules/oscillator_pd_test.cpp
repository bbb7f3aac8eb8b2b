// The phase-distortion oscillator rendered through the graph harness: pitch
// by FFT, a pure cosine at depth 0, every waveform against a float64 model of
// its phase map (alternating waves included), the DC blocker, silence above
// the table's bound, and block-size independence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/dsp_factory.h"
#include "module_test_util.h"
#include "modules/sources/oscillators/ug_oscillator2.h"
#include "modules/sources/oscillators/ug_oscillator_pd.h"

using namespace mvtest;
using modtest::SetDefaults;

namespace {

// Model derives its DC blocker from this rate, so only renders at the same rate can be compared
// with it.
constexpr double kRate = 48000.0;

// Streams a constant (so that the module takes its streaming-pitch routine)
// or a slow triangle between lo and hi (period 3000 samples).
class ug_pd_control : public ug_base {
 public:
  ug_pd_control(float lo, float hi) : lo_(lo), hi_(hi) {}
  ug_base* Create() override { return nullptr; }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  // ST_RUN is announced even when lo equals hi; that announcement makes a constant count as a
  // streaming input.
  int Open() override {
    SetProcessRoutine(&ug_pd_control::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  // Static so that Model can evaluate the very same depth curve. From 0 to 1 it gives 0.5 at
  // sample 750, 1 at 1500, 0.5 at 2250 and starts again at 3000.
  static float At(float lo, float hi, int64_t t) {
    const float u = static_cast<float>(t % 3000) / 3000.0f;
    return lo + (hi - lo) * (u < 0.5f ? 2.0f * u : 2.0f - 2.0f * u);
  }
  // Taken from the absolute clock, so the curve is the same for any block size.
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i) out_[offset + i] = At(lo_, hi_, SampleClock() + i);
  }

 private:
  float lo_, hi_;
  float* out_ = nullptr;
};

struct Voice {
  // Pitch and depth are volts as text, and 10 V is a sample value of 1.0.
  const char* pitch = "5";
  const char* depth = "0";
  int wave1 = 0;
  // -1 plays wave1 in every cycle; any other value alternates the two waves.
  int wave2 = -1;
  const char* scale = "0";
  bool streaming_pitch = false;
  bool streaming_depth = false;  // a triangle 0 .. 10 V
};

struct Result {
  std::vector<float> out;
  uint32_t increment;
};

// Each call builds its own graph, so phase, filter and wave alternation start afresh. The samples
// and the final phase increment are copied out before the graph goes away; the increment lets
// Model step its phase exactly as the module does.
Result Render(const Voice& s, int64_t n, int block = 512, double rate = kRate) {
  GraphHarness h(4096, rate);
  auto* osc = h.Add<ug_oscillator_pd>();
  if (s.streaming_pitch) {
    // Volts to sample value: "7" becomes 0.7. With both bounds equal the control's output stays at
    // that value.
    const float v = static_cast<float>(std::atof(s.pitch) * 0.1);
    h.Connect(h.Add<ug_pd_control>(v, v), 0, osc, ug_oscillator_pd::PN_PITCH);
  } else {
    h.SetInput(osc, ug_oscillator_pd::PN_PITCH, s.pitch);
  }
  if (s.streaming_depth)
    h.Connect(h.Add<ug_pd_control>(0.0f, 1.0f), 0, osc, ug_oscillator_pd::PN_DEPTH);
  else
    h.SetInput(osc, ug_oscillator_pd::PN_DEPTH, s.depth);
  h.SetInput(osc, ug_oscillator_pd::PN_WAVE1, std::to_string(s.wave1).c_str());
  h.SetInput(osc, ug_oscillator_pd::PN_WAVE2, std::to_string(s.wave2).c_str());
  h.SetInput(osc, ug_oscillator_pd::PN_FREQ_SCALE, s.scale);
  auto* p = h.Probe(osc, ug_oscillator_pd::PN_AUDIO_OUT);
  h.Start();
  h.Run(n, block);
  return {p->samples, osc->Increment()};
}

TEST(PhaseDistOsc, RegisteredIdAndPlugs) {
  std::unique_ptr<ug_base> m(CreateDspObjectByName("Phase Dist Osc"));
  EXPECT_TRUE(dynamic_cast<ug_oscillator_pd*>(m.get()));
  InterfaceObjectArray l;
  ug_oscillator_pd().DescribePlugs(l);
  ASSERT_EQ(l.size(), 6u);
  // Entries after None count up from 0, which gives the numbers used below: Square 1, Dbl Sine 3,
  // Reso1 5, Reso2 6.
  EXPECT_EQ(l[4].GetEnumList(), "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3");
}

// With scale 0 the pitch is 440 Hz at 5 V and doubles per volt, so 7 V gives 1760 Hz; with scale 1
// it is 1000 Hz per volt. Depth is set to 4 V to show that bending the phase leaves the pitch
// alone.
TEST(PhaseDistOsc, PitchFollowsTheVoltage) {
  struct Case {
    const char* pitch;
    const char* scale;
    bool streaming;
    double hz;
  };
  for (const Case& c :
       {Case{"5", "0", false, 440.0}, Case{"7", "0", true, 1760.0},
        Case{"3.25", "0", false, 440.0 * std::exp2(-1.75)}, Case{"1", "1", false, 1000.0}}) {
    Voice s;
    s.pitch = c.pitch;
    s.scale = c.scale;
    s.streaming_pitch = c.streaming;
    s.depth = "4";
    const Result r = Render(s, 65536);
    // MeasureFrequency needs two windows, hence 32768 samples for a window of 16384. An FFT bin is
    // about 2.9 Hz wide there, while the tolerance at 440 Hz is 0.044 Hz, so the phase refinement
    // is essential.
    const double hz =
        MeasureFrequency(std::span<const float>(r.out.data() + 8192, 32768), kRate, 16384);
    EXPECT_NEAR(hz, c.hz, c.hz * 1e-4) << c.pitch;
  }
}

TEST(PhaseDistOsc, DepthZeroIsAPureCosineForEveryShapingWave) {
  for (int wave = 0; wave <= 4; ++wave) {
    Voice s;
    s.wave1 = wave;
    const Result r = Render(s, 65536 + 16384);
    const std::span<const float> x(r.out.data() + 16384, 65536);
    const std::vector<double> mag = magnitudeSpectrum(x, 65536);
    // At depth 0 the Dbl Sine map runs straight from 0 to 2 in one cycle, which doubles the
    // frequency.
    const double f0 = wave == ug_oscillator_pd::WAVE_DBL_SINE ? 880.0 : 440.0;
    // Bins are 0.73 Hz wide and 440 Hz falls at about 600.7, between two of them, so the largest
    // of seven bins around the nearest is used.
    auto bin = [&](double hz) {
      const auto k = static_cast<size_t>(std::lround(hz * 65536 / kRate));
      double m = 0;
      for (size_t j = k - 3; j <= k + 3; ++j) m = std::max(m, mag[j]);
      return m;
    };
    const double fundamental = bin(f0);
    for (int h = 2; h <= 20; ++h)
      EXPECT_LT(20.0 * std::log10(bin(f0 * h) / fundamental), -80.0)
          << "wave " << wave << " harmonic " << h;
    if (wave == ug_oscillator_pd::WAVE_DBL_SINE) {
      // Any difference between the two halves of its cycle would show up here, at the undoubled
      // pitch.
      EXPECT_LT(20.0 * std::log10(bin(440.0) / fundamental), -80.0);
    }
    EXPECT_NEAR(peakLevel(x), 0.5, 0.002) << wave;  // +-5 V
  }
}

// The phase map and the rest of the voice in double precision, with the
// module's own phase increment.
std::vector<double> Model(const Voice& s, uint32_t inc, int64_t n) {
  struct Bp {
    // A breakpoint sits at x + t * d for depth t. In the first five shapes y is the phase read
    // there. In the last three the positions stay fixed, y is unused and d is the window level.
    double x, y, d;
  };
  // Saw at t = 0.5 as an example: its middle point moves from 0.5 to 0.25 while still reading
  // phase 0.5, so half the cosine is played in the first quarter of the cycle.
  const std::vector<std::vector<Bp>> shapes = {
      {{0, 0, 0}, {0.5, 0.5, -0.5}, {1, 1, 0}},
      {{0, 0, 0}, {0, 0, 0.25}, {0.5, 0.5, -0.25}, {0.5, 0.5, 0.25}, {1, 1, -0.25}, {1, 1, 0}},
      {{0, 0, 0}, {0, 0, 0.5}, {1, 1, -0.5}, {1, 1, 0}},
      {{0, 0, 0}, {0.5, 1, -0.5}, {1, 2, 0}},
      {{0, 0, 0}, {0.5, 0.5, 0}, {1, 1, -0.5}, {1, 1, 0}},
      {{0, 0, 1}, {1, 0, 0}},
      {{0, 0, 0}, {0.5, 0, 1}, {1, 0, 0}},
      {{0, 0, 1}, {0.5, 0, 1}, {1, 0, 0}},
  };
  std::vector<int> waves = {s.wave1};
  if (s.wave2 >= 0) waves.push_back(s.wave2);
  const double coefficient = static_cast<float>(2.0 * std::sin(21.99115 / kRate));
  std::vector<double> out(static_cast<size_t>(n));
  uint32_t phase = 0;
  size_t wave = 0;
  double dc = 0;
  for (int64_t i = 0; i < n; ++i) {
    double t = s.streaming_depth ? ug_pd_control::At(0.0f, 1.0f, i) : std::atof(s.depth) * 0.1;
    // The depth settings of 10 V and 30 V both end up at 0.97.
    t = std::clamp(t, 0.0, 0.97);
    // The upper 23 bits of the phase, divided by 2^23, so v stays below 1.
    const double v = static_cast<double>(phase >> 9) / 8388608.0;
    const int w = waves[wave];
    const auto& b = shapes[static_cast<size_t>(w)];
    double c;
    if (w < 5) {
      // Finds the segment holding v; the bound on k keeps b[k + 1] inside the list. Points that
      // coincide at depth 0 are stepped over at the start of the cycle, and v never reaches those
      // at 1, so the division below does not meet a segment of zero length.
      size_t k = 0;
      while (k + 2 < b.size() && v >= b[k + 1].x + t * b[k + 1].d) ++k;
      const double x0 = b[k].x + t * b[k].d, x1 = b[k + 1].x + t * b[k + 1].d;
      const double p = b[k].y + (b[k + 1].y - b[k].y) * (v - x0) / (x1 - x0);
      c = 0.5 * std::cos(2.0 * std::numbers::pi * p);
    } else {
      size_t k = 0;
      while (k + 2 < b.size() && v >= b[k + 1].x) ++k;
      const double win = b[k].d + (b[k + 1].d - b[k].d) * (v - b[k].x) / (b[k + 1].x - b[k].x);
      // The cosine runs 10 * t + 1 times per cycle: once at depth 0, six times at 5 V.
      const double r = 0.5 * std::cos(2.0 * std::numbers::pi * v * (10.0 * t + 1.0));
      // As the window closes, the output moves to 0.5, the value the cosine has at phase 0. Reso
      // waves therefore begin and end each cycle at 0.5 even when the cosine's ratio is not a
      // whole number.
      c = 0.5 - 0.5 * win + win * r;
    }
    out[static_cast<size_t>(i)] = c - dc;
    // Updated after the output is formed, so each sample is corrected by the average up to the
    // sample before it.
    dc -= coefficient * (dc - c);
    const uint32_t next = phase + inc;
    // The 32-bit phase wraps at the end of a cycle, and only then does the wave change. With a
    // single wave the index stays 0.
    if (next < phase) wave = (wave + 1) % waves.size();
    phase = next;
  }
  return out;
}

TEST(PhaseDistOsc, EveryWaveFollowsItsPhaseMapAsTheDepthRises) {
  std::vector<Voice> setups;
  for (int wave = 0; wave <= 7; ++wave)
    for (const char* depth : {"0", "3", "7", "10", "30"}) {
      Voice s;
      s.wave1 = wave;
      s.depth = depth;
      setups.push_back(s);
    }
  Voice alternate;  // saw, then square, then saw ...
  alternate.wave1 = 0;
  alternate.wave2 = 1;
  alternate.depth = "8";
  setups.push_back(alternate);
  Voice moving;  // a streaming depth and pitch, Reso2 with Dbl Sine
  moving.wave1 = 6;
  moving.wave2 = 3;
  moving.streaming_depth = true;
  moving.streaming_pitch = true;
  moving.pitch = "6.3";
  setups.push_back(moving);
  for (const Voice& s : setups) {
    // Long enough for two full periods of the depth triangle.
    const Result r = Render(s, 6000);
    const std::vector<double> model = Model(s, r.increment, 6000);
    double worst = 0;
    for (size_t i = 0; i < model.size(); ++i)
      worst = std::max(worst, std::fabs(r.out[i] - model[i]));
    // The table's linear interpolation is within 2e-5 of a cosine; a jump of
    // the map at a breakpoint may land one sample either side in float.
    size_t off = 0;
    // Counts the samples that are off and does not limit the largest error, since one sample on
    // the wrong side of a jump can be far out. Eight in 6000 are tolerated.
    for (size_t i = 0; i < model.size(); ++i) off += std::fabs(r.out[i] - model[i]) > 1e-4;
    EXPECT_LE(off, 8u) << "wave " << s.wave1 << "/" << s.wave2 << " depth " << s.depth << " worst "
                       << worst;
  }
  // Alternation: the sound repeats every two cycles, so it has a partial at
  // half the pitch; one wave alone has none.
  auto half_partial_db = [](const Voice& v) {
    const Result r = Render(v, 65536 + 16384);
    const std::vector<double> mag =
        magnitudeSpectrum(std::span<const float>(r.out.data() + 16384, 65536), 65536);
    auto peak = [&](double hz) {
      const auto k = static_cast<size_t>(std::lround(hz * 65536 / kRate));
      return *std::max_element(mag.begin() + static_cast<long>(k) - 3,
                               mag.begin() + static_cast<long>(k) + 4);
    };
    return 20.0 * std::log10(peak(220.0) / peak(440.0));
  };
  EXPECT_GT(half_partial_db(alternate), -20.0);
  Voice single = alternate;
  single.wave2 = -1;
  EXPECT_LT(half_partial_db(single), -80.0);
}

TEST(PhaseDistOsc, TheDcBlockerLeavesNoDc) {
  for (int wave : {5, 6, 7, 4}) {
    Voice s;
    s.wave1 = wave;
    s.depth = "5";
    const Result r = Render(s, 96000);
    // The first second is left out so that the blocker can settle. The level check below keeps a
    // silent output from passing as free of DC.
    const std::span<const float> tail(r.out.data() + 48000, 48000);
    double mean = 0;
    for (float v : tail) mean += v;
    mean /= static_cast<double>(tail.size());
    EXPECT_LT(std::fabs(mean), 1e-3) << wave;
    EXPECT_GT(rmsLevel(tail), 0.05) << wave;
  }
}

TEST(PhaseDistOsc, SilentAboveTheTableBoundAndBackBelowIt) {
  GraphHarness h(512, 44100.0);
  auto* steps = h.Add<ug_test_steps>();
  // The inverse of the pitch law, 440 Hz * 2^(volts - 5), divided by 10 to give a sample value.
  // 19800 Hz comes to about 1.049, and the two pitches enclose the bound closely.
  const float high = static_cast<float>((std::log2(19800.0 / 440.0) + 5.0) / 10.0);
  const float low = static_cast<float>((std::log2(19400.0 / 440.0) + 5.0) / 10.0);
  steps->initial_steps = {{0, low}, {4410, high}, {8820, low}};
  auto* osc = h.Add<ug_oscillator_pd>();
  h.Connect(steps, 0, osc, ug_oscillator_pd::PN_PITCH);
  // Pitch is left out because it is wired to the steps.
  SetDefaults(h, osc, {ug_oscillator_pd::PN_PITCH});
  h.SetInput(osc, ug_oscillator_pd::PN_DEPTH, "0");
  auto* p = h.Probe(osc, ug_oscillator_pd::PN_AUDIO_OUT);
  h.Start();
  h.Run(13230, 441);
  // Each 2000-sample window lies wholly inside one of the three 4410-sample stretches, away from
  // the switches. The middle one must be exactly zero, not just quiet.
  auto rms = [&](size_t from) {
    return rmsLevel(std::span<const float>(p->samples.data() + from, 2000));
  };
  EXPECT_GT(rms(2000), 0.1);
  EXPECT_EQ(rms(6000), 0.0);
  EXPECT_GT(rms(11000), 0.1);
}

// Square alternates with Reso1 while pitch and depth both stream, so phase, wave choice and DC
// state all have to carry over from one block to the next.
std::vector<float> RenderMix(int block) {
  Voice a;
  a.wave1 = 1;
  a.wave2 = 5;
  a.streaming_depth = true;
  a.streaming_pitch = true;
  a.pitch = "4.1";
  return Render(a, 6000, block).out;
}

TEST(PhaseDistOsc, OutputDoesNotDependOnHostBlockSize) {
  const auto ref = RenderMix(4096);
  // Compared sample for sample without tolerance. Blocks of 7 do not divide 6000 evenly, so a
  // shorter remainder is covered as well.
  for (int block : {1, 7, 64}) EXPECT_EQ(RenderMix(block), ref) << block;
  // The same check with pitch and depth held static.
  Voice s;
  s.depth = "6";
  s.wave1 = 2;
  s.wave2 = 4;
  const auto fixed = Render(s, 6000, 4096).out;
  for (int block : {1, 7, 64}) EXPECT_EQ(Render(s, 6000, block).out, fixed) << block;
}

}  // namespace
