// Delay lines and the feedback delay pair rendered through the graph
// harness: impulse timing to the sample (and to the fraction, against linear
// interpolation in double precision), feedback per pass, the modulation
// ranges, sleeping and waking, the 10-second limit, hostile modulation, and
// block-size independence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/dsp_factory.h"
#include "engine/voice_list.h"
#include "module_test_util.h"
#include "modules/sources/delays/ug_delay.h"
#include "modules/sources/delays/ug_feedback_delay.h"

using namespace mvtest;
using modtest::SetDefaults;
using modtest::ug_test_noise;

namespace {

// A round rate that makes the delay times used below whole numbers of samples: 0.25 s is 12000,
// 0.01 s is 480 and 0.001 s is 48.
constexpr double kRate = 48000.0;

// Streams the given values, one per sample, repeating.
class ug_test_table : public ug_base {
 public:
  // `values` must not be empty: Generate takes the clock modulo its size.
  explicit ug_test_table(std::vector<float> values) : values_(std::move(values)) {}
  ug_base* Create() override { return nullptr; }
  // The plug is given the address of out_, which is how Generate gets a buffer to write to; until
  // then out_ is null.
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  // The ST_RUN sent at the opening clock tells whatever is connected that the value changes from
  // sample to sample, so a delay fed from here has to follow it as a stream and not as a held
  // value.
  int Open() override {
    SetProcessRoutine(&ug_test_table::Generate);
    ug_base::Open();
    GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  // The index comes from the absolute sample clock, not from a counter of its own, so the value at
  // sample t is values_[t % size] however the run is cut into blocks. The tests that model the
  // delay or compare block sizes rely on this.
  void Generate(int offset, int count) {
    for (int i = 0; i < count; ++i)
      out_[offset + i] = values_[static_cast<size_t>(SampleClock() + i) % values_.size()];
  }

 private:
  std::vector<float> values_;
  float* out_ = nullptr;
};

// Renders one delay fed with a single-sample impulse of 1.0 at sample `at`, and returns `length`
// output samples. The settings are passed as text, as plug defaults are. `at` must be above 0, or
// the first two steps would fall on the same sample. With `keep` the caller takes over the harness
// and must delete it; without it the graph is gone on return, so ask for `keep` as well when the
// module from `out` is to be used.
template <typename Delay>
std::vector<float> RenderImpulse(double rate, int64_t at, const char* time, const char* mod,
                                 const char* feedback, const char* interp, int64_t length,
                                 Delay** out = nullptr, GraphHarness** keep = nullptr) {
  auto* h = new GraphHarness(512, rate);
  auto* steps = h->Add<ug_test_steps>();
  steps->initial_steps = {{0, 0.0f}, {at, 1.0f}, {at + 1, 0.0f}};
  auto* d = h->Add<Delay>();
  // The plug numbers of ug_delay serve for both instantiations, since ug_delay2 derives from it.
  h->Connect(steps, 0, d, ug_delay::PN_SIGNAL_IN);
  h->SetInput(d, ug_delay::PN_MODULATION, mod);
  h->SetInput(d, ug_delay::PN_DELAY_TIME, time);
  h->SetInput(d, ug_delay::PN_FEEDBACK, feedback);
  h->SetInput(d, ug_delay::PN_INTERPOLATE, interp);
  auto* probe = h->Probe(d, ug_delay::PN_SIGNAL_OUT);
  h->Start();
  h->Run(length, 512);
  // Copied before the harness, and the probe with it, may be deleted.
  std::vector<float> s = probe->samples;
  if (out) *out = d;
  if (keep)
    *keep = h;
  else
    delete h;
  return s;
}

// Compares exactly with zero, so a residue of any size counts as a hit. Tests that compare the
// whole list therefore also prove that the rest of the output is true silence.
std::vector<int64_t> NonZero(const std::vector<float>& s) {
  std::vector<int64_t> at;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0.0f) at.push_back(static_cast<int64_t>(i));
  return at;
}

// The cast also accepts classes derived from ug_delay, so the loop proves the family of each name,
// not which variant it gives. Below it, only names and defaults are read from the lists, as the
// modules that filled them were temporaries.
TEST(Delay, RegisteredIdsAndPlugs) {
  for (const char* id : {"Delay", "MIDI Adder(obsolete)", "Delay2"}) {
    std::unique_ptr<ug_base> m(CreateDspObjectByName(id));
    EXPECT_TRUE(dynamic_cast<ug_delay*>(m.get())) << id;
  }
  InterfaceObjectArray a, b;
  ug_delay().DescribePlugs(a);
  ug_delay2().DescribePlugs(b);
  ASSERT_EQ(a.size(), 6u);
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(a[1].GetDefault(), "5");
  EXPECT_EQ(b[1].GetDefault(), "10");
  EXPECT_EQ(a[3].GetDefault(), "0.25");
  EXPECT_EQ(b[3].GetDefault(), "1.0");
  EXPECT_EQ(b[5].GetName(), "Feedback");
}

TEST(Delay, AnImpulseComesOutAfterTheSetDelay) {
  // `mod` is in volts and `delay` in samples from input to output. Delay maps -5..5 V onto the
  // buffer and Delay2 maps 0..10 V. The read offset is held to at least 1, so full modulation
  // gives n - 1 and not n.
  struct Case {
    bool delay2;
    const char* time;
    const char* mod;
    int64_t delay;
  };
  const int64_t n = 12000;  // 0.25 s
  const Case cases[] = {
      {false, "0.25", "5", n - 1},  // defaults: the whole buffer less one
      {false, "0.25", "-5", 0},     // -5 V: none
      {false, "0.25", "0", n / 2},  // centre
      {true, "0.25", "0", 0},       // Delay2: 0 V none
      {true, "0.25", "10", n - 1},  // 10 V the whole buffer less one
      {true, "0.25", "5", n / 2},   // half
      {true, "0.25", "20", n - 1},  // beyond the range: held
      {true, "0.25", "-20", 0},
  };
  for (const Case& c : cases) {
    // Rendering 2 * n samples goes well past the latest echo, at 100 + 11999 = 12099, so a stray
    // second one would show up in the list.
    const auto s = c.delay2 ? RenderImpulse<ug_delay2>(kRate, 100, c.time, c.mod, "0", "0", 2 * n)
                            : RenderImpulse<ug_delay>(kRate, 100, c.time, c.mod, "0", "0", 2 * n);
    EXPECT_EQ(NonZero(s), std::vector<int64_t>{100 + c.delay}) << c.delay2 << " " << c.mod;
  }
}

TEST(Delay, InterpolationSplitsTheImpulseByTheFraction) {
  // Delay2 over 10 ms (480 samples) at 3.337 V: x = (1 - m) * 480.
  const float m = 0.3337f;
  // Here x = 0.6663 * 480 = 319.824, so r is 319 and frac 0.824. The delay is 480 - 319.824 =
  // 160.176 samples, which puts the impulse at 260.176: sample 260 gets 0.824 of it and sample 261
  // gets 0.176.
  const double x = (1.0 - static_cast<double>(m)) * 480.0;
  const double frac = x - std::floor(x);
  const int64_t r = static_cast<int64_t>(std::floor(x));
  const auto s = RenderImpulse<ug_delay2>(kRate, 100, "0.01", "3.337", "0", "1", 2000);
  const int64_t late = 100 + 480 - r;  // the sample at offset r
  EXPECT_NEAR(s[static_cast<size_t>(late)], 1.0 - frac, 1e-6);
  EXPECT_NEAR(s[static_cast<size_t>(late - 1)], frac, 1e-6);
  EXPECT_EQ(NonZero(s), (std::vector<int64_t>{late - 1, late}));
}

TEST(Delay, FeedbackDecaysByItsGainPerPass) {
  // Delay2, 10 ms, full delay (479 samples), feedback 5 V: each pass halves.
  // The output goes back in one sample later, so a pass around the loop
  // takes the whole buffer (480 samples).
  const auto s = RenderImpulse<ug_delay2>(kRate, 100, "0.01", "10", "5", "0", 3000);
  // The echoes fall at 579, 1059, 1539, 2019, 2499 and 2979 with values 1, 0.5, 0.25 and so on. A
  // seventh would come at 3459, past the 3000 samples rendered, so six is the full list.
  std::vector<int64_t> at;
  for (int k = 1; k <= 6; ++k) {
    at.push_back(100 + 479 + (k - 1) * 480);
    EXPECT_FLOAT_EQ(s[static_cast<size_t>(at.back())], std::pow(0.5f, k - 1)) << k;
  }
  EXPECT_EQ(NonZero(s), at);
  // Feedback 10 V with no delay adds each output to the next input.
  GraphHarness h(512, kRate);
  // With a constant 0.1 coming in and a gain of 1, each output is the previous one plus 0.1: 0.1,
  // 0.2, up to 1.0 at the tenth sample.
  auto* one = h.Add<modtest::ug_test_constant>(0.1f);
  auto* d = h.Add<ug_delay2>();
  h.Connect(one, 0, d, ug_delay::PN_SIGNAL_IN);
  SetDefaults(h, d, {ug_delay::PN_SIGNAL_IN});
  h.SetInput(d, ug_delay::PN_MODULATION, "0");
  h.SetInput(d, ug_delay::PN_FEEDBACK, "10");
  auto* p = h.Probe(d, ug_delay::PN_SIGNAL_OUT);
  h.Start();
  h.Run(10, 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_NEAR(p->samples[static_cast<size_t>(i)], 0.1f * (i + 1), 1e-5f);
}

// The delay's per-sample equations in double precision: input noise,
// streaming modulation and feedback, interpolation on.
TEST(Delay, StreamingModulationMatchesAModelOfTheLine) {
  GraphHarness h(512, kRate);
  auto* noise = h.Add<ug_test_noise>();
  std::vector<float> mod, fb;
  // 997 is prime, so the tables do not fall into step with the 240-sample buffer or the 64-sample
  // blocks. Modulation stays within 0.05..0.95, giving offsets of about 12 to 228, and feedback
  // within 0.1..0.5, which keeps the loop stable.
  for (int i = 0; i < 997; ++i) {
    mod.push_back(0.5f + 0.45f * static_cast<float>(std::sin(i * 0.0063)));
    fb.push_back(0.3f + 0.2f * static_cast<float>(std::cos(i * 0.011)));
  }
  auto* msrc = h.Add<ug_test_table>(mod);
  auto* fsrc = h.Add<ug_test_table>(fb);
  auto* d = h.Add<ug_delay2>();
  h.Connect(noise, 0, d, ug_delay::PN_SIGNAL_IN);
  h.Connect(msrc, 0, d, ug_delay::PN_MODULATION);
  h.Connect(fsrc, 0, d, ug_delay::PN_FEEDBACK);
  h.SetInput(d, ug_delay::PN_DELAY_TIME, "0.005");  // 240 samples
  h.SetInput(d, ug_delay::PN_INTERPOLATE, "1");
  // The noise is recorded as well, so that the model works on the very samples the delay received.
  auto* pin = h.Probe(noise, 0);
  auto* pout = h.Probe(d, ug_delay::PN_SIGNAL_OUT);
  h.Start();
  h.Run(5000, 64);
  const int n = 240;
  std::vector<double> buf(n, 0.0);
  int w = 0;
  double c = 0.0;
  for (size_t t = 0; t < 5000; ++t) {
    // The offset counts forward from the write position, where the oldest samples lie: offset r is
    // n - r samples old, and r + 1 is one sample newer. For x = 12.25 the model takes 0.75 of the
    // sample 228 old and 0.25 of the one 227 old, a delay of 227.75.
    const double x = (1.0 - static_cast<double>(mod[t % mod.size()])) * n;
    const int r = std::clamp(static_cast<int>(x), 1, n);
    const double f = x - std::floor(x);
    // Written before the read, so that an offset of n, which wraps round to w, returns the current
    // input with no delay.
    buf[static_cast<size_t>(w)] = c * fb[t % fb.size()] + pin->samples[t];
    const double y = (1.0 - f) * buf[static_cast<size_t>((w + r) % n)] +
                     f * buf[static_cast<size_t>((w + r + 1) % n)];
    ASSERT_NEAR(pout->samples[t], y, 1e-5) << t;
    // Feeds back the module's own output and not y, so the rounding difference between float and
    // double does not build up around the loop and the tolerance can stay tight.
    c = pout->samples[t];
    w = (w + 1) % n;
  }
}

TEST(Delay, SleepsABufferLengthAfterSilenceAndWakesOnInput) {
  GraphHarness* h = nullptr;
  ug_delay* d = nullptr;
  const int64_t n = 480;
  // The impulse goes in at 100 and comes out at 579. The first render ends at 644, soon after the
  // echo; the further run of 992 samples is more than a buffer length of silence.
  RenderImpulse<ug_delay>(kRate, 100, "0.01", "5", "0", "0", 100 + n + 64, &d, &h);
  std::unique_ptr<GraphHarness> own(h);
  EXPECT_TRUE(h->IsAwake(d));  // the echo (at 579) is recent
  h->Run(n + 512, 64);
  EXPECT_FALSE(h->IsAwake(d));
  // Relies on RenderImpulse adding the step source before any other module; another order there
  // would make this cast wrong.
  auto* steps = static_cast<ug_test_steps*>(h->Modules()[0]);
  // Five samples ahead of the clock, so the new impulse falls inside the 64-sample run that
  // follows.
  const int64_t t = h->Master().Clock() + 5;
  steps->Step(t, 1.0f);
  steps->Step(t + 1, 0.0f);
  h->Run(64, 64);
  EXPECT_TRUE(h->IsAwake(d));
}

TEST(Delay, TenSecondsIsTheLongestBufferAtAnyRate) {
  EXPECT_EQ(ug_delay::BufferLength(192000.0, 20.0f), 1920000);
  EXPECT_EQ(ug_delay::BufferLength(192000.0, 10.0f), 1920000);
  EXPECT_EQ(ug_delay::BufferLength(44100.0, 0.25f), 11025);
  // Zero, negative and NaN times all give one sample, so the buffer is never empty; infinity is
  // held to ten seconds like any other long time.
  EXPECT_EQ(ug_delay::BufferLength(44100.0, 0.0f), 1);
  EXPECT_EQ(ug_delay::BufferLength(44100.0, -3.0f), 1);
  EXPECT_EQ(ug_delay::BufferLength(44100.0, std::numeric_limits<float>::quiet_NaN()), 1);
  EXPECT_EQ(ug_delay::BufferLength(44100.0, std::numeric_limits<float>::infinity()), 441000);
  // Rendered: 20 s asked at 192 kHz delays by 10 s less one sample.
  ug_delay2* d = nullptr;
  const auto s = RenderImpulse<ug_delay2>(192000.0, 10, "20", "10", "0", "0", 1920100, &d);
  EXPECT_EQ(NonZero(s), std::vector<int64_t>{10 + 1920000 - 1});
}

TEST(Delay, ModulationOfAnySizeStaysInsideTheBuffer) {
  // The table feeds these in as raw signal values, where 1.0 stands for 10 V. They include values
  // that are no number, values too large for an int once scaled, and ordinary ones in between, so
  // the delay must also recover from one sample to the next.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> hostile = {nan,   inf,  -inf,  1e30f, -1e30f, 3e9f,
                                      -3e9f, 0.5f, -0.7f, 2.0f,  1e-30f};
  for (const char* interp : {"0", "1"}) {
    GraphHarness h(64, kRate);
    auto* noise = h.Add<ug_test_noise>();
    auto* m = h.Add<ug_test_table>(hostile);
    auto* d = h.Add<ug_delay>();
    h.Connect(noise, 0, d, ug_delay::PN_SIGNAL_IN);
    h.Connect(m, 0, d, ug_delay::PN_MODULATION);
    h.SetInput(d, ug_delay::PN_DELAY_TIME, "0.001");
    h.SetInput(d, ug_delay::PN_INTERPOLATE, interp);
    h.SetInput(d, ug_delay::PN_FEEDBACK, "5");
    auto* p = h.Probe(d, ug_delay::PN_SIGNAL_OUT);
    h.Start();
    h.Run(2000, 64);
    // With feedback at one half, the output cannot pass twice the input's peak. A larger or
    // non-finite value means that something other than the line's own samples was read, or that a
    // bad fraction entered the loop.
    for (float v : p->samples) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 10.0f) << interp;
    // Checks the limits directly as well, since a wrong offset could still happen to read a
    // harmless value. The offset runs from 1 to the length, both included.
    for (float v : hostile) {
      d->SetDelay(v);
      EXPECT_GE(d->ReadOffset(), 1);
      EXPECT_LE(d->ReadOffset(), d->Length());
      EXPECT_TRUE(std::isfinite(d->Fraction()));
    }
  }
}

TEST(Delay, ALongerTimeWhileRunningKeepsTheBufferOpenAllocated) {
  GraphHarness h(64, kRate);
  auto* d = h.Add<ug_delay2>();
  SetDefaults(h, d);
  h.SetInput(d, ug_delay::PN_DELAY_TIME, "0.01");
  h.Start();
  h.Run(64, 64);
  EXPECT_EQ(d->Length(), 480);
  // A set-value event on the audio thread: shorter is taken, longer held.
  auto set = [&](float secs) {
    int32_t bits;
    // The event carries an integer argument, so the float's bit pattern is copied into it; a plain
    // conversion would turn 0.005 into 0.
    std::memcpy(&bits, &secs, 4);
    // Sent the way the document's value reaches it: through its source.
    UPlug* source = d->GetPlug(ug_delay::PN_DELAY_TIME)->Connections().at(0)->output;
    source->UG()->PostEvent(h.Master().Clock(), UET_SET_PLUG_VALUE, 0, bits, source);
    h.Run(64, 64);
  };
  set(0.005f);
  EXPECT_EQ(d->Length(), 240);
  set(5.0f);
  // The limit is the length allocated at opening, 480, and not the 240 in use just before.
  EXPECT_EQ(d->Length(), 480);
}

// Noise through delays of each routine kind.
std::vector<std::vector<float>> RenderDelays(int block) {
  GraphHarness h(4096, kRate);
  auto* noise = h.Add<ug_test_noise>();
  auto* wobble = h.Add<ug_test_table>(std::vector<float>{0.1f, 0.3f, 0.2f, 0.45f, 0.05f, 0.33f});
  auto* steps = h.Add<ug_test_steps>();
  steps->initial_steps = {{0, 0.0f}, {50, 0.4f}, {51, 0.0f}, {1234, -0.3f}, {1300, 0.0f}};
  std::vector<ug_probe*> probes;
  // The four mixes are: k = 0, noise with streamed modulation; k = 1, the same with interpolation
  // on Delay2; k = 2, steps with fixed modulation and 6 V feedback; k = 3, steps with streamed
  // modulation and feedback, interpolated. The step times fall inside blocks of 7, 64 and 4096, so
  // events must split a block at the right sample.
  for (int k = 0; k < 4; ++k) {
    auto* d = k % 2 ? static_cast<ug_delay*>(h.Add<ug_delay2>()) : h.Add<ug_delay>();
    h.Connect(k < 2 ? static_cast<ug_base*>(noise) : steps, 0, d, ug_delay::PN_SIGNAL_IN);
    if (k != 2) h.Connect(wobble, 0, d, ug_delay::PN_MODULATION);
    if (k == 3) h.Connect(wobble, 0, d, ug_delay::PN_FEEDBACK);
    SetDefaults(h, d, {ug_delay::PN_SIGNAL_IN});
    h.SetInput(d, ug_delay::PN_DELAY_TIME, "0.004");
    h.SetInput(d, ug_delay::PN_INTERPOLATE, k == 1 || k == 3 ? "1" : "0");
    if (k == 2) h.SetInput(d, ug_delay::PN_FEEDBACK, "6");
    probes.push_back(h.Probe(d, ug_delay::PN_SIGNAL_OUT));
  }
  h.Start();
  h.Run(6000, block);
  std::vector<std::vector<float>> out;
  for (auto* p : probes) out.push_back(p->samples);
  return out;
}

TEST(Delay, OutputDoesNotDependOnHostBlockSize) {
  // Compared for exact equality: the write position, feedback sample and fraction must carry over
  // a block border unchanged. Blocks of 1 put a border at every sample.
  const auto ref = RenderDelays(4096);
  for (int block : {1, 7, 64}) EXPECT_EQ(RenderDelays(block), ref) << block;
}

// ---- feedback delay pair

// The pair as the document builds it: the input half's outputs stand in for
// the output half's.
struct FeedbackPair {
  ug_feedback_delay* in;
  ug_feedback_delay_out* out;
  // Both halves must know each other before the graph starts. The struct holds plain pointers to
  // modules added to `h`, so it must not be used after the harness is gone.
  explicit FeedbackPair(GraphHarness& h) {
    in = h.Add<ug_feedback_delay>();
    out = h.Add<ug_feedback_delay_out>();
    in->SetPartner(out);
    out->SetPartner(in);
    in->GetPlug(1)->SetProxy(out->GetPlug(1));
    in->GetPlug(2)->SetProxy(out->GetPlug(2));
  }
};

TEST(FeedbackDelay, SamplesAndStatesArriveOneSubBlockLater) {
  for (int sub : {32, 128}) {
    GraphHarness h(512, 44100.0);
    h.SetSubBlockSize(sub);
    auto* noise = h.Add<ug_test_noise>();
    FeedbackPair pair(h);
    h.Connect(noise, 0, pair.in, 0);
    auto* audio = h.Probe(pair.in, 1);  // through the proxy
    auto* time = h.Probe(pair.in, 2);
    auto* pin = h.Probe(noise, 0);
    h.Start();
    // Blocks of 100 are no multiple of either sub-block size, so the delay measured is shown to
    // come from the sub-block and not from the host's block.
    h.Run(2000, 100);
    // Starts at `sub`, as earlier outputs have no input sample to match. The comparison is exact
    // because the pair only moves samples.
    for (size_t t = static_cast<size_t>(sub); t < 2000; ++t)
      ASSERT_EQ(audio->samples[t], pin->samples[t - static_cast<size_t>(sub)])
          << sub << " at " << t;
    EXPECT_FLOAT_EQ(time->samples[10], sub / 44100.0f * 100.0f);
    // The probe's own start (static at 0), then the stream one sub-block on.
    EXPECT_EQ(audio->states, (std::vector<StateRecord>{{0, ST_STATIC}, {sub, ST_RUN}}));
  }
  // 128 samples at 44100 Hz: 2.9025 ms.
  EXPECT_NEAR(128 / 44100.0 * 100.0, 0.29025, 1e-5);
}

TEST(FeedbackDelay, ALoopThroughThePairRunsAndEchoesEverySubBlock) {
  GraphHarness h(64, 44100.0);
  h.SetSubBlockSize(64);
  auto* steps = h.Add<ug_test_steps>();
  // The loop has no gain of its own, so the impulse at 10 returns every 64 samples up to 394; the
  // next, at 458, lies past the 400 rendered.
  steps->initial_steps = {{0, 0.0f}, {10, 1.0f}, {11, 0.0f}};
  FeedbackPair pair(h);
  auto* mix = h.Add<ug_test_pass>();
  h.Connect(steps, 0, mix, 0);
  h.Connect(pair.in, 1, mix, 0);  // delayed copy back into the mix
  h.Connect(mix, 1, pair.in, 0);
  auto* p = h.Probe(mix, 1);
  h.Start();
  h.Run(400, 7);
  EXPECT_EQ(NonZero(p->samples), (std::vector<int64_t>{10, 74, 138, 202, 266, 330, 394}));
  // The graph contains a real loop here, and the harness must not have received any message about
  // it.
  EXPECT_TRUE(h.messages.empty());
}

}  // namespace

namespace {

TEST(FeedbackDelay, EachVoiceClonePairsWithItsOwnPartner) {
  GraphHarness h(64, 44100.0);
  FeedbackPair pair(h);
  pair.in->SetPolyphonic(true);
  pair.out->SetPolyphonic(true);
  // The first half is cloned while its partner has no clone in the lookup yet, so the link can
  // only be completed when the second is cloned. Both orders are tried because either half may
  // come first.
  for (bool input_first : {true, false}) {
    CUGLookupList lookup;
    ug_base* first = input_first ? static_cast<ug_base*>(pair.in) : pair.out;
    ug_base* second = input_first ? static_cast<ug_base*>(pair.out) : pair.in;
    ug_base* a = first->Clone(lookup);
    // Must come before the second Clone, which finds its new partner through this entry.
    lookup.Add(first, a);
    ug_base* b = second->Clone(lookup);
    lookup.Add(second, b);
    auto* in = static_cast<ug_feedback_delay*>(input_first ? a : b);
    auto* out = static_cast<ug_feedback_delay_out*>(input_first ? b : a);
    EXPECT_EQ(in->Partner(), out);
    EXPECT_EQ(out->Partner(), in);
    EXPECT_EQ(pair.in->Partner(), pair.out);  // voice 0 keeps its own
    // The clones were never added to the harness, so the test deletes them itself.
    delete a;
    delete b;
  }
}

}  // namespace
