// The pattern sequencers' engine: bars of MIDI at the ticks and samples a
// host would see, on its own tempo and on an incoming MIDI clock, song mode,
// and transposition by the last note-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/control/sequencers/ug_step_sequencer.h"
#include "support/graph_harness.h"

using namespace mvtest;
using S = ug_step_sequencer;

namespace {

constexpr uint32_t kClock = 0xF8, kStart = 0xFA, kStop = 0xFC;

// Pattern p: note 60 + p on at tick 0 and off at tick 3, then note 72 + p on
// at tick 6, off at tick 9; the bar lasts `length` ticks.
class FakePatterns : public PatternSource {
 public:
  bool IsSongMode() const override { return song_mode; }
  int SongEntry(int bar) const override { return song[bar]; }
  int CurrentPattern() const override { return current; }
  void FillBar(int pattern, MidiBar& bar) override {
    ++fills;
    if (pattern < 0) {
      bar.SetLength(6);
      return;
    }
    const uint32_t a = static_cast<uint32_t>(60 + pattern), b = a + 12;
    bar.Add(0, 0x90 | a << 8 | 100u << 16);
    bar.Add(3, 0x80 | a << 8);
    bar.Add(3, 0x90 | b << 8 | 90u << 16);
    bar.Add(3, 0x80 | b << 8);
    bar.SetLength(length);
  }
  bool song_mode = false;
  int song[PatternSource::kSongBars];
  int current = 1;
  int length = 96;
  int fills = 0;
  FakePatterns() {
    for (int& e : song) e = -1;
  }
};

struct Rig {
  explicit Rig(const char* sync = "0", double rate = 44100.0) : h(512, rate) {
    src = h.Add<ug_test_midi_source>();
    seq = h.Add<S>();
    h.Connect(src, 0, seq, S::PN_MIDI_IN);
    h.SetInput(seq, S::PN_CLOCK_SYNC, sync);
    h.SetInput(seq, S::PN_CHANNEL, "-1");
    seq->SetPatternSource(&patterns);
    out = h.Probe(seq, S::PN_MIDI_OUT);
  }
  // Notes (channel messages) as (tick, message), the tick read back from the
  // sample time at the engine's tick length.
  std::vector<std::pair<int64_t, uint32_t>> NotesByTick(double samples_per_tick) const {
    std::vector<std::pair<int64_t, uint32_t>> v;
    for (const auto& m : out->midi)
      if ((m.message & 0xF0) < 0xF0)
        v.push_back({std::llround(std::ceil(m.time / samples_per_tick - 1e-9)), m.message});
    return v;
  }
  std::vector<int64_t> TimesOf(uint32_t message) const {
    std::vector<int64_t> v;
    for (const auto& m : out->midi)
      if (m.message == message) v.push_back(m.time);
    return v;
  }
  FakePatterns patterns;
  GraphHarness h;
  ug_test_midi_source* src;
  S* seq;
  ug_probe* out;
};

int64_t SampleOfTick(int64_t tick, double samples_per_tick) {
  return static_cast<int64_t>(std::floor(static_cast<double>(tick) * samples_per_tick + 1e-9));
}

TEST(StepSequencer, BarsFollowEachOtherAtTheirTicksOnItsOwnTempo) {
  for (double rate : {44100.0, 48000.0}) {
    Rig r("0", rate);
    r.h.Start();
    const double spt = rate / 48.0;  // 120 bpm
    r.h.Run(static_cast<int64_t>(spt * 200), 333);
    EXPECT_EQ(r.TimesOf(kStart), std::vector<int64_t>{0});
    const auto clocks = r.TimesOf(kClock);
    ASSERT_GE(clocks.size(), 199u);
    for (size_t k = 0; k < 199; ++k)
      EXPECT_EQ(clocks[k], SampleOfTick(static_cast<int64_t>(k), spt)) << k;
    // A bar of 96 ticks: the next starts on tick 96.
    const std::vector<std::pair<int64_t, uint32_t>> want = {
        {0, 0x643D90},   {3, 0x3D80},   {6, 0x5A4990},   {9, 0x4980},
        {96, 0x643D90},  {99, 0x3D80},  {102, 0x5A4990}, {105, 0x4980},
        {192, 0x643D90}, {195, 0x3D80}, {198, 0x5A4990}};
    // Each note sits on the sample of a clock.
    for (const auto& m : r.out->midi)
      if ((m.message & 0xF0) < 0xF0) {
        EXPECT_EQ(std::count(clocks.begin(), clocks.end(), m.time), 1) << m.time;
      }
    EXPECT_EQ(r.NotesByTick(spt), want) << rate;
    EXPECT_EQ(r.patterns.fills, 1);  // the same pattern again is not refilled
  }
}

TEST(StepSequencer, PatternChangesAndReloadsTakeEffectAtTheNextBar) {
  Rig r;
  r.patterns.length = 12;
  r.h.Start();
  const double spt = 44100.0 / 48.0;
  r.h.Run(SampleOfTick(5, spt), 64);
  r.patterns.current = 3;  // mid-bar: the bar plays on
  r.h.Run(SampleOfTick(30, spt) - SampleOfTick(5, spt), 64);
  r.seq->RequestReload();
  r.h.Run(SampleOfTick(40, spt) - SampleOfTick(30, spt), 64);
  const auto notes = r.NotesByTick(spt);
  std::vector<std::pair<int64_t, uint32_t>> ons;
  for (auto n : notes)
    if ((n.second & 0xF0) == 0x90) ons.push_back(n);
  ASSERT_GE(ons.size(), 7u);
  EXPECT_EQ(ons[0], (std::pair<int64_t, uint32_t>{0, 0x643D90}));
  EXPECT_EQ(ons[1], (std::pair<int64_t, uint32_t>{6, 0x5A4990}));
  EXPECT_EQ(ons[2], (std::pair<int64_t, uint32_t>{12, 0x643F90}));  // pattern 3 from the next bar
  EXPECT_EQ(r.patterns.fills, 3);  // pattern 1, pattern 3, the reload at tick 36
  EXPECT_FALSE(r.seq->Reloading());
}

TEST(StepSequencer, TranspositionByTheLastNoteOn) {
  Rig r;
  r.patterns.length = 12;
  r.h.Start();
  const double spt = 44100.0 / 48.0;
  // Note 64 arrives between the first note-on (tick 0) and its note-off
  // (tick 3): that note ends untransposed, the next ones are 4 up.
  r.src->Send(SampleOfTick(1, spt) + 5, 0x014090);
  r.h.Run(SampleOfTick(13, spt), 64);
  const auto notes = r.NotesByTick(spt);
  const std::vector<std::pair<int64_t, uint32_t>> want = {
      {0, 0x643D90}, {3, 0x3D80}, {6, 0x5A4D90}, {9, 0x4D80}, {12, 0x644190}};
  EXPECT_EQ(notes, want);
}

TEST(StepSequencer, FollowsAnIncomingMidiClock) {
  Rig r("1");
  r.patterns.length = 12;
  r.h.Start();
  for (int i = 0; i < 10; ++i) r.src->Send(100 + 10 * i, kClock);  // not started: nothing plays
  r.src->Send(300, kStart);
  for (int i = 0; i < 5; ++i) r.src->Send(400 + 10 * i, kClock);  // ticks 0..4
  r.src->Send(500, kStop);  // note 60 + 1 + 12 is not sounding yet; 61 ended at tick 3
  r.src->Send(600, kStart);
  r.src->Send(700, kClock);
  r.src->Send(710, kClock);
  r.src->Send(720, kStop);  // silences the sounding note
  r.h.Run(1024, 100);
  std::vector<MidiRecord> want = {{300, kStart}, {400, kClock}, {400, 0x643D90}, {410, kClock},
                                  {420, kClock}, {430, kClock}, {430, 0x3D80},   {440, kClock},
                                  {500, kStop},  {600, kStart}, {700, kClock},   {700, 0x643D90},
                                  {710, kClock}, {720, kStop},  {720, 0x3D80}};
  EXPECT_EQ(r.out->midi, want);
}

TEST(StepSequencer, SongModePlaysTheEntriesThenAnEmptyBar) {
  Rig r;
  r.patterns.length = 12;
  r.patterns.song_mode = true;
  r.patterns.current = 7;
  // Entry 0 is shown before the start; the first bar plays entry 1.
  const int entries[] = {9, 1, 2, 3, -1};
  for (int i = 0; i < 5; ++i) r.patterns.song[i] = entries[i];
  r.h.Start();
  const double spt = 44100.0 / 48.0;
  r.h.Run(SampleOfTick(12 * 3 + 6 + 12 + 1, spt), 64);
  std::vector<std::pair<int64_t, uint32_t>> ons;
  for (auto n : r.NotesByTick(spt))
    if ((n.second & 0xF0) == 0x90 && ((n.second >> 8) & 0xFF) < 72) ons.push_back(n);
  // Patterns 1, 2, 3, then the empty 6-tick bar, then the current pattern.
  const std::vector<std::pair<int64_t, uint32_t>> want = {
      {0, 0x643D90}, {12, 0x643E90}, {24, 0x643F90}, {42, 0x644390}, {54, 0x644390}};
  EXPECT_EQ(ons, want);
  EXPECT_TRUE(r.seq->SongEnded());
  EXPECT_EQ(r.seq->SongPosition(), 3);
}

}  // namespace
