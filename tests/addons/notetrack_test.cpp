// The NoteTrack3 add-on, driven through its library's interface: the pitch
// voltage of sines and saws on the linear and the exponential scale, exact
// octave shifts, silence, noise and the table's upper end.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "addons/addon_test_host.h"

namespace {

using mvtest::AddonTestHost;

constexpr int kInput = 0, kCutoff = 1, kOctave = 2, kPitch = 3, kFreqScale = 4, kFilterOrder = 5;
constexpr double kRate = 44100.0;

enum class Wave { kSine, kSaw };

// Both shapes rise through zero once per period, the sine at phase 0 and the saw at 0.5, so a
// pitch reading can be held against hz directly.
std::vector<float> Tone(Wave wave, double hz, int frames) {
  std::vector<float> out(frames);
  for (int i = 0; i < frames; ++i) {
    const double phase = std::fmod(hz * (i + 0.25) / kRate, 1.0);  // never exactly on a crossing
    out[i] = float(wave == Wave::kSine ? 0.7 * std::sin(2 * M_PI * phase) : 0.7 * (2 * phase - 1));
  }
  return out;
}

// Exponential law: 1 V per octave, 440 Hz at 5 V; engine units are V / 10.
double OctaveLaw(double hz) {
  // 880 Hz is one octave up: 1 + 5 = 6 V, or 0.6 in engine units.
  return ((std::log(hz) - std::log(440.0)) / std::log(2.0) + 5.0) * 0.1;
}

// A loaded add-on with its parameters set and its input marked as running. The state lives on
// between calls of Run, so a second call goes on where the first stopped. Octave 3 is the
// unshifted setting.
struct Tracker {
  Tracker(bool per_octave, bool two_pole, float cutoff, int16_t octave = 3)
      : host(mvtest::BuiltLibrary("notetrack_cv.mvp"), 64) {
    EXPECT_TRUE(host.ok());
    host.Open();
    host.SendEnum(kFreqScale, per_octave ? 1 : 0);
    host.SendEnum(kFilterOrder, two_pole ? 1 : 0);
    host.SendFloat(kCutoff, cutoff);
    host.SendEnum(kOctave, octave);
    host.SendState(kInput, MV_ST_RUN);
  }
  std::vector<float> Run(const std::vector<float>& in) { return host.Render(kInput, in, kPitch); }
  AddonTestHost host;
};

double MeanOfLastSecond(const std::vector<float>& out) {
  double sum = 0;
  // Needs at least kRate samples, since the unsigned subtraction would wrap on a shorter output.
  // The tests pass two seconds, so the first one is left for the smoothing to settle.
  const size_t from = out.size() - size_t(kRate);
  for (size_t i = from; i < out.size(); ++i) sum += out[i];
  return sum / double(out.size() - from);
}

TEST(NoteTrack, DescribesItselfAndItsSixPins) {
  AddonTestHost host(mvtest::BuiltLibrary("notetrack_cv.mvp"));
  ASSERT_TRUE(host.ok());
  ModuleProperties p{};
  ASSERT_EQ(host.Dispatch(MOD_GET_MODULE_PROPERTIES, 0, 0, &p), 1);
  EXPECT_STREQ(p.name, "NoteTrack3");
  EXPECT_STREQ(p.id, "kelmora NoteTrack3");
  EXPECT_EQ(std::string(p.about).rfind("NoteTrack3 V1.2\n", 0), 0u);
  host.Open();
  ASSERT_EQ(host.Pins().size(), 6u);
  EXPECT_STREQ(host.Pins()[kPitch].name, "  Pitch");
  EXPECT_EQ(host.Pins()[kCutoff].direction, MV_DR_PARAMETER);
  EXPECT_EQ(host.Pins()[kCutoff].datatype, MV_DT_FLOAT);
  EXPECT_STREQ(host.Pins()[kCutoff].datatype_extra, "5000.f,10.f,5000.f,10.f");
  EXPECT_STREQ(host.Pins()[kOctave].datatype_extra, "-3=0,-2=1,-1=2,0=3,+1=4,+2=5,+3=6");
  EXPECT_STREQ(host.Pins()[kFreqScale].datatype_extra, "1 Volt/kHz,1 Volt/Octave");
  EXPECT_STREQ(host.Pins()[kFilterOrder].datatype_extra, "1-Pole=0,2-Pole=1");
}

TEST(NoteTrack, SinesAndSawsGiveTheirPitchOnBothScalesWithinOnePercent) {
  for (Wave wave : {Wave::kSine, Wave::kSaw}) {
    for (double hz : {50.0, 110.0, 440.0, 1000.0, 2500.0, 5000.0}) {
      const auto in = Tone(wave, hz, int(kRate * 2));
      // A low, steep smoothing filter keeps the ripple of slow tones small.
      Tracker linear(false, true, 10.0f);
      // At 1 V per kHz and 10 V per unit, 1000 Hz should read 0.1 and 5000 Hz 0.5. Each case gets
      // a new tracker, so no smoothing state carries over from the tone before.
      EXPECT_NEAR(MeanOfLastSecond(linear.Run(in)), hz / 10000.0, hz / 10000.0 * 0.01)
          << (wave == Wave::kSine ? "sine " : "saw ") << hz;
      Tracker exponential(true, true, 10.0f);
      const double expected = OctaveLaw(hz);
      // One percent here is of the voltage, not of the frequency: at 440 Hz it is 0.05 V, a
      // twentieth of an octave.
      EXPECT_NEAR(MeanOfLastSecond(exponential.Run(in)), expected, std::abs(expected) * 0.01)
          << (wave == Wave::kSine ? "sine " : "saw ") << hz;
    }
  }
}

TEST(NoteTrack, A440SettlesAtFiveVoltsAndOctaveFourAtSix) {
  // Default smoothing (1-pole, 40 Hz): the mean settles, a ripple stays.
  const auto in = Tone(Wave::kSine, 440, int(kRate * 2));
  Tracker at3(true, false, 40.0f, 3);
  EXPECT_NEAR(MeanOfLastSecond(at3.Run(in)), 0.5, 0.005);
  Tracker at4(true, false, 40.0f, 4);
  EXPECT_NEAR(MeanOfLastSecond(at4.Run(in)), 0.6, 0.006);
}

TEST(NoteTrack, OctaveShiftsAreExactFactorsOnTheLinearScale) {
  const auto in = Tone(Wave::kSaw, 220, 8192);
  Tracker reference(false, false, 40.0f, 3);
  const auto base = reference.Run(in);
  // The factor is 2 to the power of octave - 3, while 7 and -1, outside the list's 0 to 6, act as
  // no shift. Scaling a float by a power of two changes only its exponent, so the outputs can be
  // compared exactly.
  const struct {
    int16_t octave;
    float factor;
  } cases[] = {{0, 0.125f}, {1, 0.25f}, {2, 0.5f}, {4, 2.0f},
               {5, 4.0f},   {6, 8.0f},  {7, 1.0f}, {-1, 1.0f}};
  for (const auto& c : cases) {
    Tracker shifted(false, false, 40.0f, c.octave);
    const auto out = shifted.Run(in);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], base[i] * c.factor) << "octave value " << c.octave << " at " << i;
    }
  }
}

TEST(NoteTrack, SilenceNoiseAndTheTopOfTheTable) {
  const std::vector<float> silence(4410, 0.0f);
  Tracker linear_quiet(false, false, 40.0f);
  EXPECT_EQ(linear_quiet.Run(silence).back(), 0.0f);
  Tracker octave_quiet(true, false, 40.0f);
  // The logarithm has no value at 0 Hz, so silence must end on a finite floor.
  EXPECT_FLOAT_EQ(octave_quiet.Run(silence).back(), -0.9f);  // -9 V

  // White noise changes sign on every other sample: a pulse density of one
  // half reads as about 11 kHz.
  std::vector<float> noise(int(kRate * 2));
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (float& x : noise) x = uniform(random);
  // Comes to about 11024 Hz, so the linear output should be near 1.10.
  const double density_hz = 0.5 * 1.0022 * 2.2 * 10000;
  Tracker linear_noise(false, true, 10.0f);
  EXPECT_NEAR(MeanOfLastSecond(linear_noise.Run(noise)), density_hz / 10000,
              density_hz / 10000 * 0.02);
  Tracker octave_noise(true, true, 10.0f);
  EXPECT_NEAR(MeanOfLastSecond(octave_noise.Run(noise)), OctaveLaw(density_hz), 0.01);
  // Eight times that is past the table's last entry, 11999 Hz.
  Tracker clamped(true, true, 10.0f, 6);
  // Eight times 11024 Hz stays above the limit even with ripple, so the output holds still at
  // about 0.977 and can be compared closely.
  EXPECT_FLOAT_EQ(clamped.Run(noise).back(), float(OctaveLaw(11999)));
}

TEST(NoteTrack, ANewCutoffTakesEffectAtTheNextProcessCall) {
  const auto in = Tone(Wave::kSine, 1000, 64 * 40);
  Tracker slow(false, false, 10.0f);
  Tracker fast(false, false, 10.0f);
  const std::vector<float> first(in.begin(), in.begin() + 64);
  // Both trackers see the same first block under the same cutoff, so a difference in the next
  // sample can come only from the new value.
  slow.Run(first);
  fast.Run(first);
  fast.host.SendFloat(kCutoff, 2000.0f);
  const std::vector<float> rest(in.begin() + 64, in.end());
  const auto a = slow.Run(rest);
  const auto b = fast.Run(rest);
  EXPECT_NE(a[0], b[0]);
  EXPECT_LT(a[100], b[100]);  // the 2 kHz smoothing has caught up, 10 Hz has not
}

TEST(NoteTrack, AStaticInputRunsOneBlockThenAsksToSleep) {
  Tracker t(false, false, 40.0f);
  t.host.SendState(kInput, MV_ST_STATIC);
  // The constructor marked the input as running; the later static event at the same clock
  // overrides it. 63 frames fall one short of the 64-frame block, so the request comes only with
  // the next frame.
  t.Run(std::vector<float>(63, 0.0f));
  EXPECT_EQ(t.host.sleep_requests, 0);
  t.Run(std::vector<float>(1, 0.0f));
  EXPECT_EQ(t.host.sleep_requests, 1);
  EXPECT_EQ(t.host.states_sent.back().pin, kPitch);
  EXPECT_EQ(t.host.states_sent.back().state, MV_ST_STATIC);
}

}  // namespace
