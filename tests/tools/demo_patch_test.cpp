// The demo synth (mv_vst_demo.so) played by mvhost from a Standard MIDI
// File, measured as a listener would: each note sounds at its key's pitch
// and starts within one sub-block of its note-on; a released note falls
// silent once the envelope's release has run; a chord plays its three
// pitches at once. The host sees the demo's programs and exported
// parameters, and both change the sound. The phrase matches its reference
// render (tests/golden/demo_phrase.wav).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio_master.h"
#include "support/audio_analysis.h"
#include "support/golden_audio.h"
#include "support/process_runner.h"
#include "tools/midi_bytes.h"
#include "tools/mvhost/wav_file.h"

namespace {

namespace fs = std::filesystem;
using namespace mvtest;

const std::string kMvhost = std::string(MV_BINARY_DIR) + "/tools/mvhost/mvhost";
const std::string kDemo = std::string(MV_BINARY_DIR) + "/mv_vst_demo.so";

constexpr double kRate = 44100.0;
constexpr int kHostBlock = 512;  // mvhost's default

// The demo's ADSR release input is 4.5 V: a linear fall from full level in
// 2^((0.45 * 12000 - 8000) / 1200) seconds (about 0.22 s).
const double kReleaseSeconds = std::exp2((0.45 * 12000.0 - 8000.0) / 1200.0);

double keyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }
double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

// One note of the phrase; times in milliseconds (one tick each in the file).
struct Note {
  int key;
  int onMs;
  int offMs;
};

std::int64_t frameAt(int ms) { return std::llround(ms * kRate / 1000.0); }

// Format 0, 500 ticks per quarter at the default 120 bpm: a tick is 1 ms.
Bytes phraseFile(const std::vector<Note>& notes) {
  struct Ev {
    int ms;
    Bytes bytes;
  };
  std::vector<Ev> evs;
  for (const auto& n : notes) {
    evs.push_back({n.onMs, {0x90, static_cast<std::uint8_t>(n.key), 100}});
    evs.push_back({n.offMs, {0x80, static_cast<std::uint8_t>(n.key), 0}});
  }
  std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.ms < b.ms; });
  Bytes body;
  int last = 0;
  for (const auto& e : evs) {
    appendVarLen(body, static_cast<std::uint32_t>(e.ms - last));
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    last = e.ms;
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  return concat({header(0, 1, 500), chunk("MTrk", body)});
}

// The interpolated frequency of the strongest bin within `bandCents` of
// `hz`, and that bin's magnitude.
SpectralPeak peakNear(const std::vector<double>& mags, std::size_t fftSize, double hz,
                      double bandCents) {
  const double binHz = kRate / static_cast<double>(fftSize);
  const auto lo = static_cast<std::size_t>(hz * std::exp2(-bandCents / 1200.0) / binHz);
  const auto hi = static_cast<std::size_t>(hz * std::exp2(bandCents / 1200.0) / binHz) + 1;
  std::size_t best = lo;
  for (std::size_t b = lo; b <= hi && b + 1 < mags.size(); ++b) {
    if (mags[b] > mags[best]) best = b;
  }
  double shift = 0.0;
  if (best > 0 && best + 1 < mags.size()) {
    const double a = mags[best - 1], m = mags[best], c = mags[best + 1];
    const double d = a - 2.0 * m + c;
    if (d != 0.0) shift = 0.5 * (a - c) / d;
  }
  return {(static_cast<double>(best) + shift) * binHz, mags[best]};
}

class DemoPatch : public ::testing::Test {
 protected:
  // Renders the phrase once for every test: both channels, left checked
  // equal to right, left kept.
  static void SetUpTestSuite() {
    char name[] = "/tmp/demo_patch_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    const std::string mid = (dir_ / "phrase.mid").string();
    const std::string wav = (dir_ / "phrase.wav").string();
    mvhost::writeFileBytes(mid, phraseFile(kPhrase));
    auto r = runProcess({kMvhost, kDemo, "--midi", mid, "--seconds", "6", "--out", wav, "--stats"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("channels: 2\n"), std::string::npos) << r.out;
    auto audio = mvhost::readWav(mvhost::readFileBytes(wav, 1u << 30));
    ASSERT_EQ(audio.sampleRate, 44100);
    ASSERT_EQ(audio.channels, 2);
    left_ = channelOf(audio.samples, 2, 0);
    const auto right = channelOf(audio.samples, 2, 1);
    ASSERT_EQ(left_, right);
    ASSERT_EQ(left_.size(), static_cast<std::size_t>(6 * 44100));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  void SetUp() override {
    if (left_.empty()) GTEST_SKIP() << "the phrase did not render";
  }

  static std::span<const float> span(std::int64_t from, std::int64_t to) {
    return std::span<const float>(left_).subspan(static_cast<std::size_t>(from),
                                                 static_cast<std::size_t>(to - from));
  }

  // Four single notes a fifth or so apart, then a C major triad.
  static inline const std::vector<Note> kPhrase = {
      {57, 100, 700},   {64, 1200, 1800}, {69, 2300, 2900}, {76, 3400, 4000},
      {60, 4500, 5300}, {64, 4500, 5300}, {67, 4500, 5300}};
  static constexpr std::size_t kSingles = 4;

  static inline fs::path dir_;
  static inline std::vector<float> left_;
};

TEST_F(DemoPatch, EachNotePlaysItsKeysPitch) {
  for (std::size_t i = 0; i < kSingles; ++i) {
    const Note& n = kPhrase[i];
    // From the end of the attack to the note-off.
    auto tone = span(frameAt(n.onMs + 100), frameAt(n.offMs));
    EXPECT_GT(peakLevel(tone), 0.05) << "key " << n.key;
    const double hz = spectralPeak(tone, kRate, 100.0).frequency;
    EXPECT_NEAR(cents(hz, keyHz(n.key)), 0.0, 3.0) << "key " << n.key << ": " << hz << " Hz";
  }
}

TEST_F(DemoPatch, EachNoteStartsWithinOneSubBlockOfItsNoteOn) {
  const int subBlock = MvAudioMaster::ChooseSubBlockSize(kHostBlock);
  for (std::size_t i = 0; i < kSingles; ++i) {
    const Note& n = kPhrase[i];
    const std::int64_t on = frameAt(n.onMs);
    // Exactly silent up to the note-on; the first sound comes with the gate,
    // which MIDI to CV raises three samples after the note-on ...
    std::int64_t sound = on - 2205;
    while (left_[static_cast<std::size_t>(sound)] == 0.0f) ++sound;
    EXPECT_EQ(sound - on, 3) << "key " << n.key;
    // ... and rises above -60 dBFS within one sub-block of it.
    std::int64_t first = on;
    while (first < frameAt(n.offMs) && std::fabs(left_[static_cast<std::size_t>(first)]) < 1e-3f)
      ++first;
    EXPECT_GE(first - on, 0) << "key " << n.key;
    EXPECT_LT(first - on, subBlock) << "key " << n.key;
  }
}

TEST_F(DemoPatch, ReleasedNotesFallSilent) {
  for (std::size_t i = 0; i < kPhrase.size(); ++i) {
    const Note& n = kPhrase[i];
    const std::int64_t quietFrom =
        frameAt(n.offMs) + std::llround((kReleaseSeconds + 0.03) * kRate);
    const std::int64_t until = i + 1 < kPhrase.size() && kPhrase[i + 1].onMs != n.onMs
                                   ? frameAt(kPhrase[i + 1].onMs)
                                   : static_cast<std::int64_t>(left_.size());
    if (i + 1 < kPhrase.size() && kPhrase[i + 1].onMs == n.onMs) continue;  // inside the chord
    auto quiet = span(quietFrom, until);
    // The envelope ends at 0 and the VCA's output with it: exactly silent
    // (so below -90 dBFS), whether or not the voice is suspended yet.
    EXPECT_EQ(peakLevel(quiet), 0.0) << "key " << n.key;
  }
}

TEST_F(DemoPatch, ChordPlaysThreePitchesAtOnce) {
  const Note& c = kPhrase[kSingles];
  auto tone = span(frameAt(c.onMs + 100), frameAt(c.offMs));
  constexpr std::size_t kFft = 65536;
  const auto mags = magnitudeSpectrum(tone, kFft);
  const double strongest = *std::max_element(mags.begin(), mags.end());
  for (std::size_t i = kSingles; i < kPhrase.size(); ++i) {
    const double hz = keyHz(kPhrase[i].key);
    const SpectralPeak p = peakNear(mags, kFft, hz, 40.0);
    EXPECT_GT(p.magnitude, 0.3 * strongest) << "key " << kPhrase[i].key;
    EXPECT_NEAR(cents(p.frequency, hz), 0.0, 3.0)
        << "key " << kPhrase[i].key << ": " << p.frequency << " Hz";
  }
}

// The phrase as the demo played it when its reference was taken: a change in
// any module's arithmetic, in a voice's timing or in the patch shows here.
TEST_F(DemoPatch, MatchesItsReferenceRender) {
  EXPECT_TRUE(testsupport::MatchesGoldenAudio(left_, static_cast<int>(kRate), "demo_phrase"));
}

// One note (A4 for half a second) rendered with extra mvhost options; the
// left channel.
std::vector<float> renderNote(const std::vector<std::string>& options) {
  char name[] = "/tmp/demo_note_XXXXXX";
  if (mkdtemp(name) == nullptr) return {};
  const fs::path dir = name;
  const std::string wav = (dir / "note.wav").string();
  std::vector<std::string> args = {kMvhost,     kDemo, "--notes", "69:0:0.5",
                                   "--seconds", "0.6", "--out",   wav};
  args.insert(args.end(), options.begin(), options.end());
  auto r = runProcess(args);
  std::vector<float> left;
  if (r.exitCode == 0)
    left = channelOf(mvhost::readWav(mvhost::readFileBytes(wav, 1u << 28)).samples, 2, 0);
  fs::remove_all(dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return left;
}

// The share of the spectrum's energy above `hz`.
double energyAbove(std::span<const float> samples, double hz) {
  constexpr std::size_t kFft = 8192;
  const auto mags = magnitudeSpectrum(samples, kFft);
  const auto cut = static_cast<std::size_t>(hz / (kRate / kFft));
  double above = 0.0, all = 0.0;
  for (std::size_t b = 1; b < mags.size(); ++b) {
    all += mags[b] * mags[b];
    if (b >= cut) above += mags[b] * mags[b];
  }
  return all > 0.0 ? above / all : 0.0;
}

TEST(DemoPatchHost, ListsItsProgramsAndExportedParameters) {
  auto r = runProcess({kMvhost, kDemo, "--list-programs", "--list-params"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line : {"0\tInit Saw\n", "1\tSoft Pad\n", "2\tPluck\n", "3\tBright Lead\n",
                           "0\tAttack\t", "1\tBrightness\t", "2\tRelease\t", "3\tResonance\t"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
}

TEST(DemoPatchHost, SaysSoWhenAskedForNothing) {
  auto r = runProcess({kMvhost, kDemo});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("nothing rendered"), std::string::npos) << r.err;
  r = runProcess({kMvhost, kDemo, "--notes", "60:0:0.1", "--seconds", "0.2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// After any program, a host write of any other program's values takes
// effect: the value the host reads is the one in force, never a stale one
// that would make the write look redundant.
TEST(DemoPatchHost, HostWritesAfterAProgramChangeTakeEffect) {
  // Per exported parameter (host order): its range and its value in each
  // program.
  struct Param {
    const char* name;
    float max;
    float values[4];
  };
  const Param params[] = {{"Attack", 10.0f, {1.5f, 6.5f, 0.0f, 1.0f}},
                          {"Brightness", 10.0f, {6.0f, 5.0f, 4.5f, 7.0f}},
                          {"Release", 10.0f, {4.5f, 6.5f, 3.5f, 4.0f}},
                          {"Resonance", 8.0f, {3.0f, 2.0f, 5.0f, 6.0f}}};
  const auto display = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, v < 0.1f ? "%.4f" : "%.2f", v);
    return std::string(text);
  };
  for (int from = 0; from < 4; ++from) {
    for (int to = 0; to < 4; ++to) {
      if (to == from) continue;
      std::vector<std::string> args = {kMvhost, kDemo, "--program", std::to_string(from)};
      for (int i = 0; i < 4; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%d=%.6f", i, params[i].values[to] / params[i].max);
        args.insert(args.end(), {"--set-param", value});
      }
      args.push_back("--list-params");
      auto r = runProcess(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      for (int i = 0; i < 4; ++i) {
        const std::string line =
            std::to_string(i) + "\t" + params[i].name + "\t" + display(params[i].values[to]) + "\t";
        EXPECT_NE(r.out.find(line), std::string::npos)
            << "program " << from << " then the values of " << to << ": " << line << " in\n"
            << r.out;
      }
    }
  }
}

// Every voice of the demo at once, at full velocity and 96 kHz (where the
// resonant filter peaks highest), in each program: the output stays below
// full scale.
TEST(DemoPatchHost, AFullChordStaysBelowFullScale) {
  for (int program = 0; program < 4; ++program) {
    for (int base : {24, 30, 36, 48, 60, 72, 84}) {
      std::string notes;
      for (int k = 0; k < 8; ++k) notes += std::to_string(base + k) + ":0.1:0.8:127,";
      notes.pop_back();
      auto r = runProcess({kMvhost, kDemo, "--rate", "96000", "--program", std::to_string(program),
                           "--notes", notes, "--seconds", "1", "--stats"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const auto at = r.out.find('(');
      ASSERT_NE(at, std::string::npos) << r.out;
      const double peak = std::stod(r.out.substr(at + 1));
      EXPECT_GT(peak, 0.1) << "program " << program << " chord from " << base;
      EXPECT_LT(peak, 1.0) << "program " << program << " chord from " << base;
    }
  }
}

TEST(DemoPatchHost, ProgramsChangeTheSound) {
  const auto init = renderNote({});
  const auto pad = renderNote({"--program", "1"});
  ASSERT_EQ(init.size(), pad.size());
  ASSERT_FALSE(init.empty());
  // "Soft Pad" rises over most of a second where "Init Saw" takes 40 ms.
  const std::span<const float> a(init), b(pad);
  const auto early = [](std::span<const float> x) {
    return rmsLevel(x.subspan(frameAt(40), frameAt(40)));
  };
  EXPECT_LT(early(b), 0.25 * early(a));
}

TEST(DemoPatchHost, TheBrightnessParameterOpensTheFilter) {
  const auto normal = renderNote({});
  const auto bright = renderNote({"--set-param", "1=0.9"});
  ASSERT_EQ(normal.size(), bright.size());
  ASSERT_FALSE(normal.empty());
  const auto sustain = [](const std::vector<float>& x) {
    return std::span<const float>(x).subspan(frameAt(250), frameAt(200));
  };
  EXPECT_GT(energyAbove(sustain(bright), 3000.0), 2.0 * energyAbove(sustain(normal), 3000.0));
}

}  // namespace
