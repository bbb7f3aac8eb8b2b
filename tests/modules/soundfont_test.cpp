// SoundFont banks and sample playback: preset tables, zone choice by key
// and velocity, damaged tables, and what a listener hears from the
// playback step (pitch, loops, sample ends).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "engine/lookup_tables.h"
#include "module_test_util.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "modules/sources/samples/soundfont_bank.h"
#include "modules/sources/samples/soundfont_bank_source.h"
#include "modules/sources/samples/ug_osc_sf.h"
#include "modules/sources/samples/ug_sample_player2.h"
#include "modules/sources/samples/ug_soundfont_user.h"
#include "platform/mfc/file.h"
#include "support/fluidsynth_render.h"
#include "support/graph_harness.h"
#include "support/sf2_writer.h"
#include "support/voice_test_modules.h"

namespace {

using namespace sf2test;

constexpr const char* kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct LoadedBank {
  SoundfontBank* bank = new SoundfontBank;
  int result = 1;
  explicit LoadedBank(const Bytes& bytes) {
    bank->AddRef();
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    result = bank->Load(file);
  }
  ~LoadedBank() { bank->Release(); }
  SoundfontBank* operator->() const { return bank; }
};

std::vector<int16_t> Sine(int length, double period, double amplitude = 20000.0) {
  std::vector<int16_t> s(length);
  for (int i = 0; i < length; ++i) {
    s[i] =
        static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * std::numbers::pi * i / period)));
  }
  return s;
}

// A looped sine with a whole number of periods in the loop.
Sample LoopedSine(double period = 100.0, int periods = 40) {
  Sample s;
  const int length = static_cast<int>(period * periods);
  s.data = Sine(length, period);
  s.loop_start = static_cast<uint32_t>(period * 10);
  s.loop_end = static_cast<uint32_t>(length);
  return s;
}

uint16_t Range(int low, int high) { return static_cast<uint16_t>(low | high << 8); }

// Frequency from rising zero crossings, interpolated between samples.
double Frequency(const std::vector<float>& x, double rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0)
        first = t;
      else
        ++crossings;
      last = t;
    }
  }
  return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}
double Cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// Plays `key` on channel 0 of the bank for `count` samples (or until the
// sample ends) at `engine_rate`.
struct Player {
  LookupTableRegistry tables;
  ug_soundfont_user user;
  explicit Player(SoundfontBank* bank) {
    user.SetInterpolationTable(InitInterpolationTable(tables));
    user.HoldBank(bank);
  }
  std::vector<float> Play(int key, int count, double engine_rate = 44100.0, bool released = false,
                          int velocity = 100) {
    std::vector<float> out;
    if (user.SelectZone(0, key, velocity) != ug_soundfont_user::Zone::kRam) return out;
    user.StartPlayback(ug_soundfont_user::IncrementFor(user.SemitonesFor(key),
                                                       user.Span().sample_rate, engine_rate));
    float m = 0, p = 0;
    while (static_cast<int>(out.size()) < count && user.Step(released, m, p)) out.push_back(m);
    return out;
  }
};

TEST(SoundfontBank, ListsPresetsAndBuildsZonesByKeyAndVelocity) {
  Bank b;
  b.samples = {LoopedSine(), LoopedSine(50.0)};
  b.instruments.push_back({"low", {{{43, Range(0, 64)}, {53, 0}}}});
  // A global zone (no sample) gives its velocity range to the zones after it.
  b.instruments.push_back(
      {"two", {{{44, Range(0, 63)}}, {{53, 0}}, {{44, Range(64, 127)}, {53, 1}}}});
  b.presets.push_back({"Narrow", 3, 0, {{{43, Range(60, 72)}, {41, 0}}}});
  b.presets.push_back({"Split", 5, 8, {{{41, 1}}}});
  b.presets.push_back({"Layered", 7, 0, {{{41, 0}}, {{41, 1}}}});
  LoadedBank bank(Write(b));
  ASSERT_EQ(bank.result, 0) << bank->Error();

  ASSERT_EQ(bank->PresetCount(), 3);
  EXPECT_EQ(bank->PresetName(1), "Split");
  EXPECT_EQ(bank->PresetBank(1), 8);
  EXPECT_EQ(bank->PresetProgram(1), 5);
  EXPECT_EQ(bank->GetPresetName(0, 7), "Layered");
  EXPECT_EQ(bank->GetPresetName(0, 5), "");
  EXPECT_EQ(bank->GetPresetStatus(8, 5), 0);
  EXPECT_EQ(bank->GetPresetStatus(0, 9), 1);

  // Preset range 60-72 over instrument range 0-64 plays 60-64.
  bank->SetProgram(0, 3);
  EXPECT_EQ(bank->ZoneCount(0), 0) << "bank 255 until a bank is chosen";
  bank->SetBank(0, 0);
  for (auto [key, plays] :
       std::vector<std::pair<int, bool>>{{59, false}, {60, true}, {64, true}, {65, false}}) {
    EXPECT_EQ(bank->FindZone(0, key, 100) != nullptr, plays) << key;
  }
  // Velocity split, and the channel keeps its own zones.
  bank->SetBank(1, 8);
  bank->SetProgram(1, 5);
  ASSERT_NE(bank->FindZone(1, 30, 10), nullptr);
  EXPECT_EQ(bank->FindZone(1, 30, 10)->GetGen(53), 0);
  EXPECT_EQ(bank->FindZone(1, 30, 100)->GetGen(53), 1);
  EXPECT_EQ(bank->FindZone(0, 30, 100), nullptr);
  // Overlapping zones: the later preset zone wins.
  bank->SetProgram(0, 7);
  ASSERT_NE(bank->FindZone(0, 30, 100), nullptr);
  EXPECT_EQ(bank->FindZone(0, 30, 100)->GetGen(53), 1);
  EXPECT_EQ(bank->FindZone(0, 30, 100)->tag, 0);
  // A program with no preset leaves the channel silent.
  bank->SetProgram(0, 99);
  EXPECT_EQ(bank->FindZone(0, 30, 100), nullptr);
}

// Damaged banks: each is refused with a message, or loads and plays what
// its tables allow without reading outside them.
TEST(SoundfontBank, DamagedBanksAreRefusedOrClamped) {
  // igen: sample mode 1, sample 0, terminator.
  const Bytes good = Write(OneSampleBank(LoopedSine(), {{54, 1}}));
  auto patched = [&](const char* id, size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    const auto it = std::search(b.begin(), b.end(), id, id + 4);
    size_t pos = (it - b.begin()) + 8 + at;
    for (uint8_t v : bytes) b.at(pos++) = v;
    return b;
  };
  // A "pdta" table grown by `extra` bytes (even), its parents' sizes kept
  // right.
  auto grown = [&](const char* id, uint32_t extra) {
    Bytes b = good;
    auto add = [&](size_t size_at, uint32_t n) {
      uint32_t v = b[size_at] | b[size_at + 1] << 8 | b[size_at + 2] << 16 |
                   static_cast<uint32_t>(b[size_at + 3]) << 24;
      v += n;
      for (int k = 0; k < 4; ++k) b[size_at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    const size_t chunk = std::search(b.begin(), b.end(), id, id + 4) - b.begin();
    const size_t pdta = std::search(b.begin(), b.end(), "pdta", "pdta" + 4) - b.begin();
    const uint32_t size = b[chunk + 4] | b[chunk + 5] << 8;
    add(chunk + 4, extra);
    add(pdta - 4, extra);
    add(4, extra);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(chunk + 8 + size), extra, 0);
    return b;
  };
  auto renamed = [&](const char* id) {
    Bytes b = good;
    const auto it = std::search(b.begin(), b.end(), id, id + 4);
    it[3] = 'x';
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    bool loads;
    bool plays;
    std::string error = {};  // when refused
  };
  Bytes wrong_form = good;
  std::copy_n("sfbx", 4, wrong_form.begin() + 8);
  const std::vector<Case> cases = {
      {"empty", {}, false, false, "not a RIFF file"},
      {"truncated header", Bytes(good.begin(), good.begin() + 6), false, false, "not a RIFF file"},
      {"wrong form", wrong_form, false, false,
       "not a SoundFont 2 bank: the form type is not \"sfbk\""},
      {"cut inside the samples", Bytes(good.begin(), good.begin() + 200), false, false,
       "the file is truncated or damaged: a chunk runs past its end"},
      {"cut inside the tables", Bytes(good.begin(), good.end() - 30), false, false,
       "the file is truncated or damaged: a chunk runs past its end"},
      {"chunk size past the end", patched("shdr", -4, {0xFF, 0xFF, 0xFF, 0x7F}), false, false,
       "the file is truncated or damaged: a chunk runs past its end"},
      // Structurally broken tables are refused, with the reason.
      {"no phdr", renamed("phdr"), false, false, "no \"phdr\" chunk"},
      {"no shdr", renamed("shdr"), false, false, "no \"shdr\" chunk"},
      {"no igen", renamed("igen"), false, false, "no \"igen\" chunk"},
      {"phdr of part records", grown("phdr", 2), false, false,
       "the \"phdr\" chunk does not hold whole records"},
      {"shdr of part records", grown("shdr", 6), false, false,
       "the \"shdr\" chunk does not hold whole records"},
      {"preset bag past pbag", patched("phdr", 24, {0xFF, 0x7F}), false, false,
       "a preset's zones lie outside \"pbag\""},
      {"instrument past inst", patched("pgen", 2, {0x40, 0}), false, false,
       "a preset names instrument 64, which is not in \"inst\""},
      {"bag generators past igen", patched("ibag", 0, {0xFF, 0xFF}), false, false,
       "an instrument zone's generators lie outside \"igen\""},
      {"sample past shdr", patched("igen", 6, {0x10, 0}), false, false,
       "an instrument names sample 16, which is not in \"shdr\""},
      {"sample start past the data", patched("shdr", 20, {0xFF, 0xFF, 0xFF, 0xFF}), false, false,
       "sample 0 lies outside the sample data"},
      {"sample end past the data", patched("shdr", 24, {0xFF, 0xFF, 0, 0}), false, false,
       "sample 0 lies outside the sample data"},
      // Damage inside a sound is clamped.
      {"zero-length sample", patched("shdr", 24, {0, 0, 0, 0}), true, false},
      {"loop past the data", patched("shdr", 32, {0xFF, 0xFF, 0xFF, 0x0F}), true, true},
      {"loop reversed", patched("shdr", 28, {0xFF, 0xFF, 0, 0}), true, true},
      {"generator number out of range", patched("igen", 4, {0xFF, 0x7F}), true, false},
      {"sample rate 0", patched("shdr", 36, {0, 0, 0, 0}), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedBank bank(c.bytes);
    EXPECT_EQ(bank.result == 0, c.loads);
    if (!c.loads) {
      EXPECT_EQ(bank->Error(), c.error);
      EXPECT_EQ(bank->PresetCount(), 0);
      continue;
    }
    bank->SetBank(0, 0);
    bank->SetProgram(0, 0);
    Player player(bank.bank);
    const auto out = player.Play(60, 20000);
    EXPECT_EQ(!out.empty(), c.plays);
  }
}

TEST(SoundfontPlayback, LoopedSampleAtItsRootKeyAndTuned) {
  struct Case {
    const char* what;
    Gens gens;
    int key;
    int8_t correction;
    double semitones;  // expected from the recorded pitch
  };
  const std::vector<Case> cases = {
      {"root key", {}, 60, 0, 0.0},
      {"nine keys up", {}, 69, 0, 9.0},
      {"coarse -12", {{51, static_cast<uint16_t>(-12)}}, 60, 0, -12.0},
      {"fine +37 and correction -7", {{52, 37}}, 60, -7, 0.30},
      {"overriding root 48", {{58, 48}}, 60, 0, 12.0},
      {"scale tuning 50", {{56, 50}}, 72, 0, 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sample s = LoopedSine(100.0);  // 441 Hz recorded at 44100
    s.correction = c.correction;
    Gens gens = c.gens;
    gens.push_back({54, 1});
    LoadedBank bank(Write(OneSampleBank(s, gens)));
    ASSERT_EQ(bank.result, 0);
    bank->SetBank(0, 0);
    bank->SetProgram(0, 0);
    for (double rate : {44100.0, 48000.0}) {
      Player player(bank.bank);
      const auto out = player.Play(c.key, static_cast<int>(rate), rate);
      ASSERT_EQ(out.size(), static_cast<size_t>(rate)) << "a looped sample keeps playing";
      EXPECT_NEAR(Cents(Frequency(out, rate), 441.0 * std::exp2(c.semitones / 12)), 0.0, 1.0)
          << rate;
    }
  }
}

TEST(SoundfontPlayback, LoopIsSeamlessAndStartsOnTheFirstSample) {
  // Loop points at a whole period: the output's step never exceeds the
  // waveform's own largest step.
  Sample s = LoopedSine(64.0, 20);
  s.data[0] = 12345;  // marks the start
  LoadedBank bank(Write(OneSampleBank(s, {{54, 1}})));
  bank->SetBank(0, 0);
  bank->SetProgram(0, 0);
  Player player(bank.bank);
  const auto out = player.Play(60, 44100);
  ASSERT_EQ(out.size(), 44100u);
  EXPECT_NEAR(out[0], 12345 / 32768.0 * 0.25, 1e-4) << "the first step lands on the start sample";
  const double own_step = 20000.0 / 32768.0 * 0.25 * 2 * std::numbers::pi / 64.0;
  double worst = 0;
  for (size_t i = 1 + 64 * 20; i < out.size(); ++i)
    worst = std::max<double>(worst, std::fabs(out[i] - out[i - 1]));
  EXPECT_LE(worst, own_step * 1.02);
  EXPECT_GT(worst, own_step * 0.9);
}

TEST(SoundfontPlayback, OneShotEndsAndModeThreeLeavesTheLoopOnRelease) {
  Sample s = LoopedSine(100.0, 40);
  for (auto [mode, released, length] : std::vector<std::tuple<int, bool, size_t>>{
           {0, false, 4000}, {1, true, 20000}, {3, false, 20000}, {3, true, 4000}}) {
    SCOPED_TRACE(mode);
    LoadedBank bank(Write(OneSampleBank(s, {{54, static_cast<uint16_t>(mode)}})));
    bank->SetBank(0, 0);
    bank->SetProgram(0, 0);
    Player player(bank.bank);
    EXPECT_EQ(player.Play(60, 20000, 44100.0, released).size(), length);
  }
}

TEST(SoundfontPlayback, StereoPairPlaysRightAsMainWhicheverSideTheZoneNames) {
  for (uint16_t named : {0, 1}) {
    SCOPED_TRACE(named);
    Bank b;
    Sample right = LoopedSine(100.0);  // 441 Hz
    right.type = 2;
    right.link = 1;
    Sample left = LoopedSine(50.0, 80);  // 882 Hz
    left.type = 4;
    left.link = 0;
    b.samples = {right, left};
    b.instruments.push_back({"pair", {{{54, 1}, {53, named}}}});
    b.presets.push_back({"p", 0, 0, {{{41, 0}}}});
    LoadedBank bank(Write(b));
    bank->SetBank(0, 0);
    bank->SetProgram(0, 0);
    Player player(bank.bank);
    ASSERT_EQ(player.user.SelectZone(0, 60, 100), ug_soundfont_user::Zone::kRam);
    ASSERT_TRUE(player.user.Span().stereo);
    player.user.StartPlayback(ug_soundfont_user::IncrementFor(0.0, 44100.0, 44100.0));
    std::vector<float> main_out, partner_out;
    float m = 0, p = 0;
    for (int i = 0; i < 20000 && player.user.Step(false, m, p); ++i) {
      main_out.push_back(m);
      partner_out.push_back(p);
    }
    ASSERT_EQ(main_out.size(), 20000u);
    EXPECT_NEAR(Cents(Frequency(main_out, 44100.0), 441.0), 0.0, 1.0);
    EXPECT_NEAR(Cents(Frequency(partner_out, 44100.0), 882.0), 0.0, 1.0);
  }
}

TEST(SoundfontBank, RomSamplesAreReportedAndNotPlayed) {
  Sample rom = LoopedSine();
  rom.type = 0x8001;
  LoadedBank bank(Write(OneSampleBank(rom)));
  EXPECT_EQ(bank->GetPresetStatus(0, 0), 2);
  EXPECT_TRUE(bank->IsRomBank(0));
  bank->SetBank(0, 0);
  bank->SetProgram(0, 0);
  Player player(bank.bank);
  EXPECT_EQ(player.user.SelectZone(0, 60, 100), ug_soundfont_user::Zone::kRom);
  EXPECT_FALSE(player.user.HasZone());
}

TEST(SoundfontBank, TimGm6mbPresetsMatchTheFilesOwnTable) {
  CFile file;
  ASSERT_TRUE(file.Open(kTimGm, CFile::modeRead)) << kTimGm << " (installed by scripts/setup.sh)";
  auto* bank = new SoundfontBank;
  bank->AddRef();
  ASSERT_EQ(bank->Load(file), 0) << bank->Error();
  // The preset table read by an independent reader.
  const std::string cmd =
      "/usr/bin/python3 -c \"import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "i=d.index(b'phdr');n=struct.unpack('<I',d[i+4:i+8])[0]//38\n"
      "for k in range(n-1):\n"
      " r=d[i+8+38*k:i+46+38*k];print(r[:20].split(b'\\\\0')[0].decode('latin-1'),*struct.unpack('<"
      "HH',r[20:24]),sep='|')\" " +
      std::string(kTimGm);
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> expected;
  char line[256];
  while (fgets(line, sizeof line, pipe)) expected.emplace_back(line, strcspn(line, "\n"));
  pclose(pipe);
  ASSERT_GT(expected.size(), 100u);
  ASSERT_EQ(static_cast<size_t>(bank->PresetCount()), expected.size());
  for (int i = 0; i < bank->PresetCount(); ++i) {
    EXPECT_EQ(bank->PresetName(i) + "|" + std::to_string(bank->PresetProgram(i)) + "|" +
                  std::to_string(bank->PresetBank(i)),
              expected[i]);
  }
  // Every General MIDI program of bank 0 has a zone for middle C.
  for (int program = 0; program < 128; ++program) {
    bank->SetBank(0, 0);
    bank->SetProgram(0, program);
    EXPECT_NE(bank->FindZone(0, 60, 100), nullptr) << program;
  }
  bank->Release();
}

// The panel half as the module sees it: the loaded bank and the channel
// choices.
class FakeBankPanel : public DspDocumentTwin, public SoundfontBankSource {
 public:
  explicit FakeBankPanel(SoundfontBank* bank) : bank_(bank) {}
  std::string GetTitle() const override { return "soundfont"; }
  void RequestRefresh() override {}
  SoundfontBank* SharedBank() override { return bank_; }
  int CurrentChannel() const override { return 0; }
  SoundfontBank::ChannelSelection ChannelChoice(int channel) const override {
    return choices[channel & 15];
  }
  SoundfontBank::ChannelSelection choices[16] = {};

 private:
  SoundfontBank* bank_;
};

struct OscRun {
  std::vector<float> left, right;
  std::vector<mvtest::StateRecord> states;
};

// Runs a "Soundfont Oscillator" on `bank` with Gate and Pitch steps (time,
// signal value) for `samples` samples.
OscRun RunOscillator(SoundfontBank* bank, std::vector<std::pair<int64_t, float>> gate,
                     std::vector<std::pair<int64_t, float>> pitch, int64_t samples,
                     double rate = 44100.0) {
  mvtest::GraphHarness h(512, rate);
  FakeBankPanel panel(bank);
  auto* osc = h.Add<ug_osc_sf>();
  osc->SetDocumentModule(&panel);
  auto* gate_steps = h.Add<mvtest::ug_test_steps>();
  gate_steps->initial_steps = std::move(gate);
  h.Connect(gate_steps, 0, osc, ug_osc_sf::PN_GATE);
  auto* pitch_steps = h.Add<mvtest::ug_test_steps>();
  pitch_steps->initial_steps = std::move(pitch);
  h.Connect(pitch_steps, 0, osc, ug_osc_sf::PN_PITCH);
  mvtest::SetDefaults(h, osc);
  auto* left = h.Probe(osc, ug_osc_sf::PN_LEFT);
  auto* right = h.Probe(osc, ug_osc_sf::PN_RIGHT);
  h.Start();
  h.Run(samples, 441);
  return {left->samples, right->samples, left->states};
}

// Signal value of the voltage of `key` (1 V per octave, 5 V = key 69).
float KeyPitch(int key) { return static_cast<float>((key - 69) / 120.0 + 0.5); }

// The oscillator plays the key nearest its Pitch at the zone's tuning and
// follows Pitch while the gate is held, measured by FFT.
TEST(SoundfontOscillator, PlaysTheKeyOfItsPitchAndFollowsPitch) {
  Sample s = LoopedSine(100.0);  // 441 Hz at root key 60
  LoadedBank bank(
      Write(OneSampleBank(s, {{54, 1}, {51, static_cast<uint16_t>(-1)}})));  // coarse -1
  ASSERT_EQ(bank.result, 0);
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    // 5 V: key 69, 9 keys above the root, one semitone down by the zone.
    // Then 5.5 V while held: six semitones higher, without a new note.
    const int64_t bend_at = static_cast<int64_t>(rate);
    const OscRun out = RunOscillator(bank.bank, {{0, 0.0f}, {100, 1.0f}},
                                     {{0, 0.5f}, {bend_at, 0.55f}}, 2 * bend_at, rate);
    const auto held = std::span<const float>(out.left).subspan(2000, 16384);
    const auto bent =
        std::span<const float>(out.left).subspan(static_cast<size_t>(bend_at) + 1000, 16384);
    EXPECT_NEAR(Cents(mvtest::MeasureFrequency(held, rate, 8192), 441.0 * std::exp2(8.0 / 12)), 0.0,
                1.0);
    EXPECT_NEAR(Cents(mvtest::MeasureFrequency(bent, rate, 8192), 441.0 * std::exp2(14.0 / 12)),
                0.0, 1.0);
    EXPECT_EQ(out.left, out.right) << "a mono zone plays on both outputs";
  }
}

// A gate rise starts the sample on that very sample with its first sample;
// a one-shot sample at its recorded pitch ends exactly its length later and
// the outputs stop; a second rise plays it again; no zone leaves silence.
TEST(SoundfontOscillator, GateStartsAndTheSampleEndsToTheSample) {
  Sample s;
  s.data = Sine(1000, 100.0);
  for (int16_t& v : s.data) v = static_cast<int16_t>(v / 2 + 12000);  // never 0
  LoadedBank bank(Write(OneSampleBank(s, {{43, Range(0, 100)}})));
  ASSERT_EQ(bank.result, 0);
  const OscRun out = RunOscillator(bank.bank, {{0, 0.0f}, {1003, 1.0f}, {1500, 0.0f}, {4321, 0.2f}},
                                   {{0, KeyPitch(60)}}, 8000);
  const float first = 12000.0f / 131072.0f;
  for (int64_t n = 0; n < 1003; ++n) ASSERT_EQ(out.left[n], 0.0f) << n;
  EXPECT_NEAR(out.left[1003], first, 1e-4f);
  for (int64_t n = 1003; n < 2003; ++n)
    ASSERT_GT(out.left[n], 0.0f) << n;  // the fall does not stop it
  for (int64_t n = 2003; n < 4321; ++n) ASSERT_EQ(out.left[n], 0.0f) << n;
  EXPECT_NEAR(out.left[4321], first, 1e-4f);
  for (int64_t n = 4321; n < 5321; ++n) ASSERT_GT(out.left[n], 0.0f) << n;
  const std::vector<mvtest::StateRecord> expected = {
      {1003, ST_RUN}, {2003, ST_STOP}, {4321, ST_RUN}, {5321, ST_STOP}};
  std::vector<mvtest::StateRecord> seen;
  for (const auto& r : out.states) {
    if (r.time > 0) seen.push_back(r);
  }
  EXPECT_EQ(seen, expected);

  // Key 110 is outside the zone's keys: a rise finds no zone.
  const OscRun none =
      RunOscillator(bank.bank, {{0, 0.0f}, {100, 1.0f}}, {{0, KeyPitch(110)}}, 2000);
  for (float v : none.left) ASSERT_EQ(v, 0.0f);
}

// Loop mode 1 keeps looping after the gate falls; mode 3 leaves the loop
// and plays to the end once the gate is low.
TEST(SoundfontOscillator, LoopModeDecidesWhatTheGateFallDoes) {
  for (uint16_t mode : {1, 3}) {
    SCOPED_TRACE(mode);
    Sample s = LoopedSine(100.0, 40);
    s.loop_end = 3000;  // 1000 samples after the loop
    LoadedBank bank(Write(OneSampleBank(s, {{54, mode}})));
    ASSERT_EQ(bank.result, 0);
    const OscRun out = RunOscillator(bank.bank, {{0, 0.0f}, {10, 1.0f}, {20000, 0.0f}},
                                     {{0, KeyPitch(60)}}, 40000);
    double tail = 0;
    for (size_t n = 30000; n < 40000; ++n)
      tail = std::max(tail, std::fabs(static_cast<double>(out.left[n])));
    if (mode == 1) {
      EXPECT_GT(tail, 0.1);
    } else {
      EXPECT_EQ(tail, 0.0);
      ASSERT_FALSE(out.states.empty());
      EXPECT_EQ(out.states.back().state, ST_STOP);
      EXPECT_LE(out.states.back().time, 20000 + 3000);
    }
  }
}

struct PlayerRun {
  std::vector<float> left, right;
};

// Plays MIDI messages (time, message) through a "Soundfont Player" in a
// container of `voices` voices; the voices are mixed.
PlayerRun RunPlayer(SoundfontBank* bank, const std::vector<std::pair<int64_t, uint32_t>>& midi_in,
                    int64_t samples, int voices = 4) {
  mvtest::GraphHarness h(512, 44100.0);
  FakeBankPanel panel(bank);
  ug_container* c = h.AddContainer(voices);
  auto* midi = h.Add<mvtest::ug_test_midi_source>();
  auto* player = h.AddTo<ug_sample_player2>(c);
  player->SetDocumentModule(&panel);
  auto* mix_left = h.AddTo<ug_voice_combiner>(c);
  auto* mix_right = h.AddTo<ug_voice_combiner>(c);
  h.Connect(midi, 0, player, ug_sample_player2::PN_MIDI_IN);
  h.Connect(player, ug_sample_player2::PN_LEFT, mix_left, 1);
  h.Connect(player, ug_sample_player2::PN_RIGHT, mix_right, 1);
  mvtest::SetDefaults(h, player);
  auto* left = h.Probe(mix_left, 0);
  auto* right = h.Probe(mix_right, 0);
  h.Start();
  for (const auto& [time, message] : midi_in) midi->Send(time, message);
  h.Run(samples, 64);
  return {left->samples, right->samples};
}

// Amplitude of the partial at `hz` in x (Hann window).
double PartialLevel(std::span<const float> x, double hz) {
  return std::abs(mvtest::HannDft(x, hz / 44100.0)) / (static_cast<double>(x.size()) / 4.0);
}

// Two presets: program 0 plays a 441 Hz sine, program 1 an 882 Hz one (at
// their root key 60), both looped, with a release of 0.1 s.
Bank TwoPresetBank() {
  Bank b;
  const Gens envelope = {{38, static_cast<uint16_t>(-3986)}, {54, 1}};
  for (int i = 0; i < 2; ++i) {
    Sample s = LoopedSine(i == 0 ? 100.0 : 50.0, i == 0 ? 40 : 80);
    s.name = i == 0 ? "low" : "high";
    b.samples.push_back(s);
    Gens zone = envelope;
    zone.push_back({53, static_cast<uint16_t>(i)});
    b.instruments.push_back({s.name, {zone}});
    b.presets.push_back({s.name, static_cast<uint16_t>(i), 0, {{{41, static_cast<uint16_t>(i)}}}});
  }
  return b;
}

// Each channel plays its own preset: after a bank select and a program
// change to 1, key 67 on channel 1 sounds a fifth above program 1's 882 Hz
// while key 60 on channel 0 plays program 0's 441 Hz; the voices mix.
TEST(SoundfontPlayer, EachChannelPlaysItsOwnPreset) {
  LoadedBank bank(Write(TwoPresetBank()));
  ASSERT_EQ(bank.result, 0);
  using mvtest::Midi;
  using mvtest::NoteOnMsg;
  const PlayerRun out = RunPlayer(bank.bank,
                                  {{5, Midi(0xB1, 0, 0)},  // bank select 0
                                   {10, Midi(0xC1, 1, 0)},
                                   {100, NoteOnMsg(60, 100, 0)},
                                   {100, NoteOnMsg(67, 100, 1)}},
                                  30000);
  const auto x = std::span<const float>(out.left).subspan(4096, 16384);
  const double low = 441.0, high = 882.0 * std::exp2(7.0 / 12);
  EXPECT_NEAR(PartialLevel(x, low), 0.25 * 20000 / 32768, 0.01);
  EXPECT_NEAR(PartialLevel(x, high), 0.25 * 20000 / 32768, 0.01);
  EXPECT_LT(PartialLevel(x, 882.0), 0.005) << "channel 1 plays program 1 only";
  EXPECT_LT(PartialLevel(x, 441.0 * std::exp2(7.0 / 12)), 0.005);
  EXPECT_EQ(out.left, out.right);

  // Channel 0 alone, at a key measured by FFT within a cent.
  const PlayerRun one = RunPlayer(bank.bank, {{100, NoteOnMsg(64, 100, 0)}}, 30000);
  EXPECT_NEAR(
      Cents(mvtest::MeasureFrequency(std::span<const float>(one.left).subspan(4096), 44100.0, 8192),
            441.0 * std::exp2(4.0 / 12)),
      0.0, 1.0);
}

// The note reaches full level within the 1 ms default attack of its onset
// sample, holds it, and after note-off falls linearly to silence over the
// zone's release (0.1 s).
TEST(SoundfontPlayer, NoteOnHoldsAndNoteOffReleasesWithTheZonesRelease) {
  LoadedBank bank(Write(TwoPresetBank()));
  ASSERT_EQ(bank.result, 0);
  const int64_t on = 1000, off = 11000;
  const PlayerRun out = RunPlayer(
      bank.bank, {{on, mvtest::NoteOnMsg(60, 100, 0)}, {off, mvtest::NoteOffMsg(60, 0)}}, 30000);
  auto peak = [&](int64_t from, int64_t to) {
    double p = 0;
    for (int64_t n = from; n < to; ++n)
      p = std::max(p, std::fabs(static_cast<double>(out.left[n])));
    return p;
  };
  const double full = 0.25 * 20000 / 32768;
  for (int64_t n = 0; n < on; ++n) ASSERT_EQ(out.left[n], 0.0f) << n;
  EXPECT_NE(out.left[on + 1], 0.0f) << "sounds from the note's sample";
  EXPECT_NEAR(peak(on + 100, on + 300), full, 0.01);          // attack over (44 samples)
  EXPECT_NEAR(peak(off - 300, off), full, 0.01);              // held
  EXPECT_NEAR(peak(off + 2105, off + 2305), full / 2, 0.01);  // half way through the release
  const int64_t release = 4410;
  EXPECT_GT(peak(off + release - 300, off + release - 100), 0.0);
  EXPECT_EQ(peak(off + release + 2, 30000), 0.0) << "silent once released";
}

// Pitch bend follows the channel's range (2 semitones) while the note plays.
TEST(SoundfontPlayer, PitchBendRetunesThePlayingNote) {
  LoadedBank bank(Write(TwoPresetBank()));
  ASSERT_EQ(bank.result, 0);
  const int64_t bend_at = 20000;
  const PlayerRun out = RunPlayer(
      bank.bank, {{100, mvtest::NoteOnMsg(60, 100, 0)}, {bend_at, mvtest::Midi(0xE0, 0x7F, 0x7F)}},
      40000);
  const auto before = std::span<const float>(out.left).subspan(2000, 16384);
  const auto after = std::span<const float>(out.left).subspan(bend_at + 100, 16384);
  EXPECT_NEAR(Cents(mvtest::MeasureFrequency(before, 44100.0, 8192), 441.0), 0.0, 1.0);
  EXPECT_NEAR(Cents(mvtest::MeasureFrequency(after, 44100.0, 8192), 441.0), 200.0 * 8191 / 8192,
              1.0);
}

// ---- the same notes through FluidSynth

using mvtest::MidiFileAt44k;
using mvtest::RenderWithFluidSynth;

// A held note: the first sample above 1% of its peak, its RMS over 4096
// samples from `held_from`, and the RMS of the 1024 samples before `at`.
struct NoteShape {
  int64_t onset = -1, last = -1;
  double held = 0, held_peak = 0;
};
NoteShape ShapeOf(std::span<const float> x, int64_t from, int64_t held_from, int64_t to) {
  NoteShape s;
  double peak = 0;
  for (int64_t n = from; n < to; ++n) peak = std::max(peak, std::fabs(double{x[n]}));
  for (int64_t n = from; n < to; ++n) {
    if (std::fabs(double{x[n]}) > peak * 0.01 && s.onset < 0) s.onset = n;
    if (x[n] != 0.0f) s.last = n;
  }
  s.held = mvtest::rmsLevel(x.subspan(held_from, 4096));
  for (int64_t n = held_from; n < held_from + 4096; ++n)
    s.held_peak = std::max(s.held_peak, std::fabs(double{x[n]}));
  return s;
}
double RmsBefore(std::span<const float> x, int64_t at) {
  return mvtest::rmsLevel(x.subspan(at - 1024, 1024));
}

// Two notes of a sustained, looped General MIDI preset of TimGM6mb played
// through FluidSynth and through the player. Stated limits: the same pitch
// within a cent; onsets within two 64-sample blocks (FluidSynth applies
// MIDI file events on its 64-sample block grid, and the file's ticks are
// 0.5 ms); both hold their level (95%) up to the note-off and have fallen
// below 80% once the zone's release time has passed (the release here is
// linear in amplitude and ends silent exactly then, FluidSynth's is linear
// in decibels); the level of one note relative to the other within 1 dB
// (the absolute scales differ: full scale is 2.5 V here, and FluidSynth
// applies its own velocity curve).
TEST(SoundfontPlayer, TheSameNotesAsFluidSynth) {
  if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "fluidsynth is not installed (scripts/setup.sh installs it)";
  FILE* probe = std::fopen(kTimGm, "rb");
  if (probe == nullptr) GTEST_SKIP() << kTimGm << " is not installed";
  std::fclose(probe);
  constexpr int kProgram = 19;  // Church Organ: looped, full sustain
  struct Note {
    int key;
    int64_t on, off;
  };
  // Far enough apart for the first note's release to end before the second.
  const Note notes[] = {{60, 4410, 26460}, {67, 88200, 110250}};
  constexpr int64_t kLength = 176400;
  std::vector<std::pair<int64_t, uint32_t>> events = {{0, mvtest::Midi(0xB0, 0, 0)},
                                                      {0, mvtest::Midi(0xC0, kProgram, 0)}};
  for (const Note& n : notes) {
    events.push_back({n.on, mvtest::NoteOnMsg(n.key, 100, 0)});
    events.push_back({n.off, mvtest::NoteOffMsg(n.key, 0)});
  }
  const std::vector<float> theirs = RenderWithFluidSynth(MidiFileAt44k(events), kTimGm);
  ASSERT_GE(theirs.size(), static_cast<size_t>(kLength));

  CFile file;
  ASSERT_TRUE(file.Open(kTimGm, CFile::modeRead));
  auto* bank = new SoundfontBank;
  bank->AddRef();
  ASSERT_EQ(bank->Load(file), 0) << bank->Error();
  const PlayerRun ours = RunPlayer(bank, events, kLength);
  bank->Release();

  double level_ratio[2] = {};
  for (int i = 0; i < 2; ++i) {
    const Note& n = notes[i];
    SCOPED_TRACE(n.key);
    const int64_t from = n.on - 2000, to = n.on + 80000;
    const NoteShape a = ShapeOf(ours.left, from, n.on + 2000, to);
    const NoteShape b = ShapeOf(theirs, from, n.on + 2000, to);
    ASSERT_GE(a.onset, 0);
    ASSERT_GE(b.onset, 0);
    EXPECT_NEAR(static_cast<double>(a.onset), static_cast<double>(b.onset), 128.0);
    EXPECT_GT(RmsBefore(ours.left, n.off), 0.95 * a.held);
    EXPECT_GT(RmsBefore(theirs, n.off), 0.95 * b.held);
    const int64_t released = a.last + 1;  // the zone's release time after the note-off
    EXPECT_GT(released, n.off + 1000);
    EXPECT_LT(RmsBefore(theirs, released), 0.8 * b.held);
    const auto held = [&](const std::vector<float>& x) {
      return mvtest::MeasureFrequency(std::span<const float>(x).subspan(n.on + 2000, 16384),
                                      44100.0, 8192);
    };
    EXPECT_NEAR(Cents(held(ours.left), held(theirs)), 0.0, 1.0);
    level_ratio[i] = a.held_peak / b.held_peak;
  }
  EXPECT_NEAR(20 * std::log10(level_ratio[0] / level_ratio[1]), 0.0, 1.0);
}

}  // namespace
