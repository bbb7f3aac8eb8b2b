// The RMS detector add-on, driven through its library's interface: levels of
// sines and noise, level steps against a float64 model of its attack and
// release law, its time constants, and its sleep after static input.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "addons/addon_test_host.h"

namespace {

using mvtest::AddonTestHost;

constexpr int kInput = 0, kAttack = 1, kRelease = 2, kOutput = 3;
constexpr double kRate = 44100.0;

std::vector<float> Sine(double hz, double amplitude, int frames) {
  std::vector<float> out(frames);
  for (int i = 0; i < frames; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / kRate));
  return out;
}

// Output in volts is the power level in dB plus 10.
double Volts(float output) { return 10.0 * output; }
// A full-scale sine has a mean square of 0.5, which is -3.01 dB and so 6.99 V.
double ExpectedVolts(double mean_square) { return 10.0 * std::log10(mean_square) + 10.0; }

struct Detector {
  explicit Detector(float attack, float release, int block = 64)
      : host(mvtest::BuiltLibrary("rms_detector.mvp"), block) {
    EXPECT_TRUE(host.ok());
    host.Open();
    // Attack and release are audio pins, so their values are held in whole buffers instead of
    // being sent as events.
    host.HoldAudio(kAttack, attack);
    host.HoldAudio(kRelease, release);
    host.SendState(kInput, MV_ST_RUN);
  }
  std::vector<float> Run(const std::vector<float>& in) { return host.Render(kInput, in, kOutput); }
  AddonTestHost host;
};

// The detector's law in double precision, the time constants in volts =
// seconds.
std::vector<double> Model(const std::vector<float>& in, double attack, double release) {
  // A setting of 0.03 is 0.3 V and so 0.3 s, giving exp(-1 / 13230), about 0.999924 per sample. At
  // or near zero the coefficient is 0, which makes the level follow the square at once and avoids
  // dividing by zero.
  const double ca = attack > 1e-25 ? std::exp(-1.0 / (kRate * attack * 10.0)) : 0.0;
  const double cr = release > 1e-25 ? std::exp(-1.0 / (kRate * release * 10.0)) : 0.0;
  std::vector<double> out;
  double m = 0.0;
  for (float x : in) {
    const double q = double(x) * x;
    // The choice is made for each sample on the squared signal, so within one cycle of a sine both
    // laws can take part.
    m = m < q ? (1 - ca) * q + ca * m : (1 - cr) * q + cr * m;
    // The cap is stored back into the state, so after an overload the release starts from full
    // scale and not from the higher level.
    m = std::min(m, 1.0);
    out.push_back(m > 0 ? 10.0 * std::log10(m) + 10.0 : -10000.0);
  }
  return out;
}

double MeanVolts(const std::vector<float>& out, size_t from) {
  double sum = 0;
  for (size_t i = from; i < out.size(); ++i) sum += Volts(out[i]);
  return sum / double(out.size() - from);
}

TEST(RmsDetector, DescribesItselfAndItsFourAudioPins) {
  AddonTestHost host(mvtest::BuiltLibrary("rms_detector.mvp"));
  ASSERT_TRUE(host.ok());
  ModuleProperties p{};
  ASSERT_EQ(host.Dispatch(MOD_GET_MODULE_PROPERTIES, 0, 0, &p), 1);
  EXPECT_STREQ(p.name, "RMS detector");
  EXPECT_STREQ(p.id, "RMS detector with attack & release control");
  EXPECT_EQ(
      std::string(p.about).rfind("attack and release in seconds.  for classic, both are 0.03.\n"
                                 "output is dB RMS with 10V FS\n",
                                 0),
      0u);
  char name[100] = {};
  EXPECT_EQ(host.Dispatch(MOD_GET_NAME, 0, 0, name), 0);
  EXPECT_EQ(host.Dispatch(MOD_GET_UNIQUE_ID, 0, 0, name), 0);
  host.Open();
  const char* names[] = {"Input", "Attack", "Release", "Output"};
  ASSERT_EQ(host.Pins().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(host.Pins()[i].name, names[i]);
    EXPECT_EQ(host.Pins()[i].datatype, MV_DT_AUDIO);
    EXPECT_EQ(host.Pins()[i].direction, i == 3 ? MV_DR_OUT : MV_DR_IN);
  }
  EXPECT_STREQ(host.Pins()[0].default_value, "0.000000001");
  EXPECT_EQ(host.Pins()[3].default_value, nullptr);
}

TEST(RmsDetector, SettlesOnTheRmsLevelOfSinesAndNoise) {
  struct Case {
    const char* what;
    std::vector<float> input;
    double mean_square;
  };
  const int n = int(kRate * 3);
  std::vector<float> noise(n);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  for (float& x : noise) x = uniform(random);
  // A sine of amplitude a has the mean square a * a / 2, so 0.1 gives 0.005. Uniform noise between
  // -0.5 and 0.5 has 0.5 * 0.5 / 3, about 0.083.
  const Case cases[] = {
      {"full-scale sine", Sine(1000, 1.0, n), 0.5},
      {"sine at -20 dB", Sine(440, 0.1, n), 0.005},
      {"sine at -60 dB", Sine(97, 0.001, n), 0.0000005},
      {"uniform noise", noise, 0.25 / 3.0},
  };
  for (const Case& c : cases) {
    // Equal times make the detector a plain running mean; unequal ones would pull the level
    // towards the peaks or the troughs. The 0.3 s constant has more than six of its lengths to
    // settle before the last second is averaged.
    Detector d(0.03f, 0.03f);
    const std::vector<float> out = d.Run(c.input);
    EXPECT_NEAR(MeanVolts(out, out.size() - size_t(kRate)), ExpectedVolts(c.mean_square), 0.1)
        << c.what;
  }
}

TEST(RmsDetector, FollowsLevelStepsAsTheFloat64Model) {
  const int n = int(kRate * 2);
  std::vector<float> in;
  for (double amp : {0.05, 0.8, 0.002, 0.3}) {
    const auto part = Sine(300, amp, n / 4);
    in.insert(in.end(), part.begin(), part.end());
  }
  // Fast attack with slow release, the reverse, and both at zero, so each branch of the law is
  // tested with its own coefficient.
  for (auto [attack, release] :
       {std::pair{0.001f, 0.03f}, std::pair{0.03f, 0.001f}, std::pair{0.0f, 0.0f}}) {
    Detector d(attack, release);
    const std::vector<float> out = d.Run(in);
    const std::vector<double> model = Model(in, attack, release);
    int worst = 0;
    double worst_error = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      // At 300 Hz a period is 147 samples, so the sine comes back to zero, up to rounding, at
      // multiples of 147. There the instant detector's reading falls far below -200 V, and a tiny
      // rounding difference would count as a large error in decibels.
      if (model[i] < -200) continue;  // silent samples of the zero-time case
      const double error = std::abs(Volts(out[i]) - model[i]);
      if (error > worst_error) worst_error = error, worst = int(i);
    }
    EXPECT_LT(worst_error, 0.01) << "attack " << attack << " release " << release << " at "
                                 << worst;
  }
}

TEST(RmsDetector, AttackAndReleaseAreTimeConstantsInVoltsEqualSeconds) {
  // 0.01 is 0.1 V: a 100 ms time constant. A DC step of 0.5 (q = 0.25)
  // reaches 1 - 1/e of its power after 4410 samples, and decays to 1/e.
  Detector d(0.01f, 0.01f);
  std::vector<float> step(4410, 0.5f);
  const auto rise = d.Run(step);
  // 0.25 * 0.632 is 0.158, or about 1.99 V.
  EXPECT_NEAR(Volts(rise.back()), ExpectedVolts(0.25 * (1 - std::exp(-1.0))), 0.01);
  std::vector<float> quiet(4410, 0.0f);
  // The same detector goes on from that level, so one time constant of silence lowers it by 4.34
  // dB to about -2.36 V.
  const auto fall = d.Run(quiet);
  EXPECT_NEAR(Volts(fall.back()), ExpectedVolts(0.25 * (1 - std::exp(-1.0)) * std::exp(-1.0)),
              0.01);
}

TEST(RmsDetector, ZeroTimesFollowTheSquaredInputAndTheOutputNeverExceedsFullScale) {
  Detector d(0.0f, 0.0f);
  const std::vector<float> in = {0.5f, -0.25f, 2.0f, -3.0f, 0.0f, 0.1f};
  const auto out = d.Run(in);
  EXPECT_FLOAT_EQ(out[0], float(std::log10(0.25) + 1));
  EXPECT_FLOAT_EQ(out[1], float(std::log10(0.0625) + 1));
  // 2.0 squared is 4, held at 1, which reads 10 V.
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  EXPECT_FLOAT_EQ(out[4], -1000.0f);  // silence reads -10000 V
  EXPECT_FLOAT_EQ(out[5], float(std::log10(0.01) + 1));
}

TEST(RmsDetector, ReadsAttackAndReleaseAtEachSlicesFirstFrame) {
  Detector d(0.0f, 0.0f, 8);
  d.host.Buffer(kAttack)[1] = 0.5f;  // not the first frame: ignored
  const auto out = d.Run({0.5f, 0.5f});
  EXPECT_FLOAT_EQ(out[1], float(std::log10(0.25) + 1));
}

TEST(RmsDetector, AStaticInputRunsOneBlockThenAsksToSleep) {
  Detector d(0.03f, 0.03f, 32);
  d.host.SendState(kInput, MV_ST_STATIC);
  // 31 frames are one short of the 32-frame block, so no request is due yet.
  d.Run(std::vector<float>(31, 0.2f));
  EXPECT_EQ(d.host.sleep_requests, 0);
  d.Run(std::vector<float>(1, 0.2f));
  EXPECT_EQ(d.host.sleep_requests, 1);
  ASSERT_FALSE(d.host.states_sent.empty());
  EXPECT_EQ(d.host.states_sent.back().pin, kOutput);
}

}  // namespace
