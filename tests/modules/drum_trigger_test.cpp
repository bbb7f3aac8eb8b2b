// "Drum Trigger": which drum each General MIDI note plays, the trigger and
// velocity a drum's envelope sees to the sample, the hi-hat decay, and the
// voice of its own that every wired drum gets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "module_test_util.h"
#include "modules/control/midi/ug_drum_trigger.h"
#include "modules/control/switches/ug_vca.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "modules/sources/oscillators/ug_oscillator2.h"

using namespace mvtest;
using D = ug_drum_trigger;

namespace {

constexpr double kRate = 44100.0;
constexpr int kMinTrigger = 882;  // 20 ms

uint32_t On(int note, int velocity, int channel = 9) {
  return static_cast<uint32_t>(0x90 | channel | note << 8 | velocity << 16);
}
uint32_t Off(int note, int channel = 9) {
  return static_cast<uint32_t>(0x80 | channel | note << 8);
}

enum Slot { KICK = 0, SNARE, HIHAT, COWBELL, TOM1, TOM2, TOM3, CLAP, CRASH, TAMB, RIDE, USER1 };

// MIDI source -> container { Drum Trigger } with probes on the trigger and
// velocity outputs of the wired drums (a probe counts as wiring).
struct Rig {
  explicit Rig(std::vector<int> wired, std::vector<std::pair<int, const char*>> settings = {})
      : h(512, kRate) {
    c = h.AddContainer(1);
    midi = h.Add<ug_test_midi_source>();
    drums = h.AddTo<D>(c);
    h.Connect(midi, 0, drums, D::PN_MIDI_IN);
    SetDefaults(h, drums);
    for (auto [plug, text] : settings) h.SetInput(drums, plug, text);
    for (int slot : wired) {
      trig[slot] = h.Probe(drums, D::TriggerPlug(slot));
      vel[slot] = h.Probe(drums, D::TriggerPlug(slot) + 1);
    }
    decay = h.Probe(drums, D::PN_HH_DECAY);
    h.Start();
  }
  // The first sample at or after `from` where the drum's trigger goes high.
  int64_t Rise(int slot, int64_t from) const {
    const auto& s = trig[slot]->samples;
    for (size_t t = static_cast<size_t>(from); t < s.size(); ++t)
      if (s[t] > 0.5f && (t == 0 || s[t - 1] < 0.5f)) return static_cast<int64_t>(t);
    return -1;
  }
  int64_t Fall(int slot, int64_t from) const {
    const auto& s = trig[slot]->samples;
    for (size_t t = static_cast<size_t>(from); t + 1 < s.size(); ++t)
      if (s[t] > 0.5f && s[t + 1] < 0.5f) return static_cast<int64_t>(t + 1);
    return -1;
  }
  GraphHarness h;
  ug_container* c;
  ug_test_midi_source* midi;
  D* drums;
  ug_probe* trig[15] = {};
  ug_probe* vel[15] = {};
  ug_probe* decay;
};

TEST(DrumTrigger, GeneralMidiNotesPlayTheirDrums) {
  Rig r({KICK, SNARE, HIHAT, TOM1, CRASH, USER1});
  struct Case {
    int note;
    int slot;  // -1: no drum
  };
  const Case cases[] = {{36, KICK},  {35, KICK}, {40, SNARE}, {38, SNARE}, {42, HIHAT}, {44, HIHAT},
                        {46, HIHAT}, {41, TOM1}, {43, TOM1},  {45, TOM1},  {57, CRASH}, {62, USER1},
                        {0, USER1},  {56, -1},   {58, -1},    {100, -1}};
  for (const Case& c : cases) {
    const int canonical = r.drums->CanonicalNote(c.note);
    if (c.slot < 0) {
      // Not a wired drum: never sounds.
      const int64_t t = r.h.Master().Clock() + 10;
      r.midi->Send(t, On(c.note, 100));
      r.h.Run(2000, 256);
      for (int s : {KICK, SNARE, HIHAT, TOM1, CRASH, USER1}) EXPECT_EQ(r.Rise(s, t), -1) << c.note;
      continue;
    }
    EXPECT_GE(canonical, 0) << c.note;
    const int64_t t = r.h.Master().Clock() + 17;
    r.midi->Send(t, On(c.note, 127));
    r.midi->Send(t + 100, Off(c.note));
    r.h.Run(2000, 256);
    EXPECT_EQ(r.Rise(c.slot, t), t + D::kLowSamples) << c.note;
    for (int s : {KICK, SNARE, HIHAT, TOM1, CRASH, USER1})
      if (s != c.slot) {
        EXPECT_EQ(r.Rise(s, t), -1) << c.note << " also hit slot " << s;
      }
  }
}

TEST(DrumTrigger, HitShapeVelocityAndMinimumLength) {
  for (int block : {512, 7}) {
    Rig r({KICK});
    r.midi->Send(1000, On(36, 127));
    r.midi->Send(1044, Off(36));  // 1 ms later: the trigger stays high 20 ms from the hit
    r.midi->Send(3000, On(36, 64));
    r.midi->Send(3100, On(36, 100));  // a second hit within 20 ms
    r.midi->Send(3120, Off(36));      // the first hit's note-off ...
    r.midi->Send(3150, Off(36));      // ... and the second's
    r.h.Run(8000, block);
    const auto& t = r.trig[KICK]->samples;
    EXPECT_EQ(t[999], 0.0f);
    EXPECT_EQ(t[1002], 0.0f);  // low for 3 samples
    EXPECT_EQ(t[1003], 1.0f);
    EXPECT_EQ(r.Fall(KICK, 1003), 1000 + kMinTrigger) << block;
    const auto& v = r.vel[KICK]->samples;
    EXPECT_FLOAT_EQ(v[1003], 1.0f);  // 127 / 127 after a 4-sample ramp
    EXPECT_FLOAT_EQ(v[1001], 0.5f);
    EXPECT_EQ(r.Rise(KICK, 3000), 3003);
    EXPECT_EQ(r.Rise(KICK, 3004), 3103);  // the second hit dips and rises again
    EXPECT_EQ(r.Fall(KICK, 3103), 3100 + kMinTrigger) << "not cut by the first note-off";
    EXPECT_FLOAT_EQ(v[3103 + 4], 100.0f / 127.0f);
  }
}

TEST(DrumTrigger, HiHatNotesSetTheDecayFromTheirInputs) {
  Rig r({HIHAT},
        {{D::PN_OPEN_HH_DECAY, "5"}, {D::PN_PEDAL_HH_DECAY, "3.5"}, {D::PN_CLOSE_HH_DECAY, "2.5"}});
  r.midi->Send(100, On(46, 100));   // open
  r.midi->Send(2000, On(44, 100));  // pedal
  r.midi->Send(4000, On(42, 100));  // closed
  r.h.Run(6000, 64);
  const auto& d = r.decay->samples;
  EXPECT_FLOAT_EQ(d[150], 0.5f);
  EXPECT_FLOAT_EQ(d[2050], 0.35f);
  EXPECT_FLOAT_EQ(d[5999], 0.25f);
  EXPECT_EQ(r.Rise(HIHAT, 3990), 4003);
}

TEST(DrumTrigger, UserNoteTakesPrecedenceAndOtherMessagesDoNothing) {
  Rig r({SNARE, USER1}, {{D::PN_USER1_NOTE, "38"}});
  r.midi->Send(100, On(38, 100));
  r.midi->Send(200, 0x7F40B9);  // sustain
  r.midi->Send(300, 0x7F7FE9);  // pitch bend
  r.midi->Send(400, Off(38));
  r.h.Run(4000, 128);
  EXPECT_EQ(r.Rise(USER1, 0), 103);
  EXPECT_EQ(r.Fall(USER1, 103), 100 + kMinTrigger);  // sustain does not hold it
  EXPECT_EQ(r.Rise(SNARE, 0), -1);
}

TEST(DrumTrigger, EachWiredDrumSoundsInItsOwnVoice) {
  // container { Drum Trigger -> kick VCA(osc) / snare VCA(osc) -> combiner }:
  // each drum's chain is its own voice; both sound at once.
  GraphHarness h(512, kRate);
  ug_container* c = h.AddContainer(1);
  auto* midi = h.Add<ug_test_midi_source>();
  auto* drums = h.AddTo<D>(c);
  h.Connect(midi, 0, drums, D::PN_MIDI_IN);
  SetDefaults(h, drums);
  auto* mix = h.AddTo<ug_voice_combiner>(c);
  std::vector<ug_vca*> vcas;
  for (int slot : {KICK, SNARE}) {
    auto* osc = h.AddTo<ug_oscillator2>(c);
    auto* vca = h.AddTo<ug_vca>(c);
    SetDefaults(h, osc);
    SetDefaults(h, vca);
    h.SetInput(osc, ug_oscillator2::PN_WAVEFORM, "0");
    h.SetInput(osc, ug_oscillator2::PN_PITCH, slot == KICK ? "4" : "6");  // 220 Hz, 880 Hz
    h.SetInput(vca, ug_vca::PN_CURVE, "2");
    h.Connect(osc, ug_oscillator2::PN_OUT, vca, ug_vca::PN_SIGNAL);
    h.Connect(drums, D::TriggerPlug(slot), vca, ug_vca::PN_VOLUME);
    h.Connect(vca, ug_vca::PN_OUTPUT, mix, 1);
    vcas.push_back(vca);
  }
  auto* out = h.Probe(mix, 0);
  h.Start();
  EXPECT_EQ(drums->SlotVoice(KICK), 1);
  EXPECT_EQ(drums->SlotVoice(SNARE), 2);
  EXPECT_EQ(drums->SlotVoice(HIHAT), -1);
  EXPECT_EQ(vcas[0]->VoiceNumber(), 1);
  EXPECT_EQ(vcas[1]->VoiceNumber(), 2);
  EXPECT_GE(c->VoiceCount(), 3);
  midi->Send(100, On(36, 100));
  midi->Send(150, On(38, 100));
  h.Run(4096 + 1024, 64);
  const std::span<const float> x(out->samples.data() + 1024, 4096);
  auto level = [&](double hz) {
    return std::abs(HannDft(x, hz / kRate)) / (static_cast<double>(x.size()) / 4.0);
  };
  EXPECT_GT(level(220.0), 0.2);
  EXPECT_GT(level(880.0), 0.2);
}

}  // namespace
