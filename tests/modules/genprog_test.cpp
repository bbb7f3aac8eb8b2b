// GenProg: two identical synths compare equal, a detuned clone compares
// worse, band levels of a known tone match a float64 model of the analysis,
// and the trigger's notes leave at their samples.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "module_test_util.h"
#include "modules/control/analysis/ug_genprog.h"

using namespace mvtest;

namespace {

// A MIDI-played sine: from each note-on (at its sample) a sine at the
// note's pitch times `detune`, amplitude velocity / 254; silence after the
// note-off.
class ug_test_synth : public ug_base {
 public:
  explicit ug_test_synth(double detune = 1.0) : detune_(detune) {}
  ug_base* Create() override { return new ug_test_synth(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr);
    list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  }
  int Open() override {
    SetProcessRoutine(&ug_test_synth::Run);
    ug_base::Open();
    GetPlug(1)->TransmitState(SampleClock(), ST_RUN);
    return 0;
  }
  void ReceiveMidi(int64_t time, uint32_t message, midi_input*) override {
    const uint32_t status = message & 0xF0;
    if (status == 0x90) {
      freq_ =
          440.0 * std::pow(2.0, (static_cast<int>((message >> 8) & 0x7F) - 69) / 12.0) * detune_;
      amp_ = ((message >> 16) & 0x7F) / 254.0;
      start_ = time;
      notes.push_back(time);
    } else if (status == 0x80) {
      amp_ = 0;
      notes.push_back(-time);
    }
  }
  void Run(int start, int count) {
    for (int i = 0; i < count; ++i) out_[start + i] = static_cast<float>(At(SampleClock() + i));
  }
  double At(int64_t t) const {
    return amp_ *
           std::sin(2 * std::numbers::pi * freq_ * static_cast<double>(t - start_) / 44100.0);
  }
  std::vector<int64_t> notes;  // note-on times, note-off times negated

 private:
  double detune_;
  double freq_ = 0, amp_ = 0;
  int64_t start_ = 0;
  midi_input midi_in_;
  float* out_ = nullptr;
};

struct GenProgRun {
  std::vector<float> original, clone;
  std::vector<int64_t> original_notes, clone_notes;
  bool halted;
};

GenProgRun RunGenProg(double clone_detune, const char* mode = "1") {
  GraphHarness h(64);
  auto* trigger = h.Add<ug_genprog_trigger>();
  auto* a = h.Add<ug_test_synth>(1.0);
  auto* b = h.Add<ug_test_synth>(clone_detune);
  auto* g = h.Add<ug_genprog>();
  h.Connect(trigger, 0, a, 0);
  h.Connect(trigger, 1, b, 0);
  h.Connect(a, 1, g, ug_genprog::PN_ORIGINAL);
  h.Connect(b, 1, g, ug_genprog::PN_CLONE);
  h.SetInput(g, ug_genprog::PN_MODE, mode);
  GenProgRun r;
  r.original.assign(ug_genprog::kFrames * ug_genprog::kBands, -1.0f);
  r.clone.assign(ug_genprog::kFrames * ug_genprog::kBands, -1.0f);
  g->SetMaps(r.clone.data(), r.original.data());
  h.Start();
  h.Run(2 * 101 * 512 + 1024, 64);
  r.original_notes = a->notes;
  r.clone_notes = b->notes;
  r.halted = h.Master().IsHalted();
  return r;
}

double Difference(const GenProgRun& r) {
  double d = 0;
  for (size_t i = 0; i < r.original.size(); ++i) d += std::fabs(r.original[i] - r.clone[i]);
  return d;
}

}  // namespace

TEST(GenProg, IdenticalSynthsCompareEqualAndADetunedCloneWorse) {
  const GenProgRun same = RunGenProg(1.0);
  EXPECT_TRUE(same.halted);  // "Compare" halts after the clone's pass
  EXPECT_EQ(Difference(same), 0.0);
  EXPECT_GT(*std::max_element(same.original.begin(), same.original.end()), 0.5f);
  const double slight = Difference(RunGenProg(1.01));
  const double far = Difference(RunGenProg(1.5));
  EXPECT_GT(slight, 10.0);
  EXPECT_GT(far, slight);
}

TEST(GenProg, TheTriggerPlaysEachPassesNoteAtItsSample) {
  const GenProgRun r = RunGenProg(1.0);
  // The original's note at 0 (off 10000 samples later), then the clone's
  // when the original's 100 frames are done (100 hops after its note), at
  // the next sub-block: the synths have run this one already.
  EXPECT_EQ(r.original_notes, (std::vector<int64_t>{0, -10000}));
  ASSERT_GE(r.clone_notes.size(), 2u);
  EXPECT_EQ(r.clone_notes[0], 51264);
  EXPECT_EQ(r.clone_notes[1], -61264);
}

TEST(GenProg, BandLevelsMatchADoubleModel) {
  GraphHarness h(64);
  auto* g = h.Add<ug_genprog>();
  h.Add<ug_genprog_trigger>();
  h.Start();
  // Bins below 40 Hz belong to no band (bin 1 is 43 Hz); at 44100 Hz bands
  // 0..255 are used.
  EXPECT_EQ(g->BandOf(0), -1);
  EXPECT_EQ(g->BandOf(1), 2);
  EXPECT_EQ(g->BandOf(511), 255);

  const GenProgRun r = RunGenProg(1.0);
  ug_test_synth model;
  model.ReceiveMidi(0, 0x90 | 38 << 8 | 100 << 16, nullptr);
  for (int frame : {0, 1, 10, 18}) {  // while the note sounds
    // The frame analysed at (frame + 1) * 512: the 1024 samples before it.
    const int64_t end = (frame + 1) * 512;
    std::vector<std::complex<double>> x(1024);
    for (int i = 0; i < 1024; ++i) {
      const int64_t t = end - 1024 + i;
      const double w = std::pow(std::sin(i * std::numbers::pi / 1024), 2);
      x[static_cast<size_t>(i)] =
          t >= 0 ? w * static_cast<double>(static_cast<float>(model.At(t))) : 0.0;
    }
    std::vector<double> bands(256, 0.0);
    int last = -1;
    for (int k = 0; k < 512; ++k) {
      std::complex<double> sum;
      for (int i = 0; i < 1024; ++i)
        sum += x[static_cast<size_t>(i)] * std::polar(1.0, -2 * std::numbers::pi * k * i / 1024);
      const double p = std::norm(sum / 1024.0);
      const int b = g->BandOf(k);
      if (b < 0) continue;
      if (b > last) {
        for (int j = last + 1; j <= b; ++j) bands[static_cast<size_t>(j)] = p / (b - last);
        last = b;
      } else {
        bands[static_cast<size_t>(last)] += p;
      }
    }
    for (int j = 0; j < 256; j += 5) {
      const double v = bands[static_cast<size_t>(j)];
      const double level =
          std::max(0.0, (10 * std::log10(16 * std::max(std::sqrt(v), 1e-11)) + 40) * 0.025);
      EXPECT_NEAR(r.original[static_cast<size_t>(frame * 256 + j)], level, 2e-3)
          << "frame " << frame << " band " << j;
    }
  }
}

TEST(GenProg, WithoutATriggerItSaysSoAndHalts) {
  GraphHarness h(64);
  h.Add<ug_genprog>();
  h.Start();
  h.Run(256, 64);
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_TRUE(
      h.messages[0].ends_with(" : You need a 'GenProg Trigger unit' to trigger the two synths"));
  EXPECT_TRUE(h.Master().IsHalted());
}
