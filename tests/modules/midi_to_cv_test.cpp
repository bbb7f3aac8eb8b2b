// Midi to CV driven by MIDI through a container: pitch of every note, glide
// timing, mono note priorities, gate retriggering, velocity and aftertouch
// ramps, pitch bend, polyphonic voices heard through oscillators, and
// hostile MIDI bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "engine/dsp_factory.h"
#include "module_test_util.h"
#include "modules/control/midi/ug_midi_to_cv.h"
#include "modules/control/switches/ug_vca.h"
#include "modules/sources/envelopes/ug_envelope.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "modules/sources/oscillators/ug_oscillator2.h"
#include "registry/class_bindings.h"
#include "support/voice_test_modules.h"

using namespace mvtest;
using modtest::SetDefaults;
using M = ug_midi_to_cv;

namespace {

constexpr double kRate = 48000.0;

// MIDI source -> container { Midi to CV } with probes on Gate, Pitch,
// Velocity and Aftertouch (each summed over the voices).
struct Rig {
  explicit Rig(int voices, std::vector<std::pair<int, const char*>> settings = {},
               int host_block = 512)
      : h(host_block, kRate) {
    c = h.AddContainer(voices);
    midi = h.Add<ug_test_midi_source>();
    m2c = h.AddTo<ug_midi_to_cv>(c);
    h.Connect(midi, 0, m2c, M::PN_MIDI_IN);
    SetDefaults(h, m2c);
    for (auto [plug, text] : settings) h.SetInput(m2c, plug, text);
    gate = h.Probe(m2c, M::PN_GATE);
    pitch = h.Probe(m2c, M::PN_PITCH);
    velocity = h.Probe(m2c, M::PN_VELOCITY);
    aftertouch = h.Probe(m2c, M::PN_AFTERTOUCH);
    h.Start();
  }
  void On(int64_t t, int note, int velocity_value = 100) {
    midi->Send(t, NoteOnMsg(note, velocity_value));
  }
  void Off(int64_t t, int note) { midi->Send(t, NoteOffMsg(note)); }

  GraphHarness h;
  ug_container* c;
  ug_test_midi_source* midi;
  ug_midi_to_cv* m2c;
  ug_probe *gate, *pitch, *velocity, *aftertouch;
};

// Samples of a glide at a "Portamento Time" input of `v` (volts / 10).
double GlideSamples(float v) { return M::PortamentoSeconds(v) * kRate; }

}  // namespace

TEST(MidiToCv, RegisteredUnderItsNameAndClass) {
  std::unique_ptr<ug_base> m(CreateDspObjectByName("Midi to CV"));
  ASSERT_NE(dynamic_cast<ug_midi_to_cv*>(m.get()), nullptr);
  DspObjectCreator create = FindDspClass("ug_midi_to_cv");
  ASSERT_NE(create, nullptr);
  std::unique_ptr<ug_base> n(create(nullptr));
  EXPECT_NE(dynamic_cast<ug_midi_to_cv*>(n.get()), nullptr);
  InterfaceObjectArray plugs;
  n->DescribePlugs(plugs);
  const char* names[] = {"MIDI In",   "Channel",         "Bend Range",        "Gate",
                         "Pitch",     "Velocity",        "Aftertouch",        "Mono Mode",
                         "Retrigger", "Portamento Time", "Mono Note Priority"};
  ASSERT_EQ(plugs.size(), std::size(names));
  for (size_t i = 0; i < plugs.size(); ++i) EXPECT_EQ(plugs[i].GetName(), names[i]) << i;
}

TEST(MidiToCv, PitchOfEveryNoteStartsAtItsNoteOn) {
  Rig r(1);
  for (int n = 0; n < 128; ++n) {
    r.On(n * 64 + 10, n);
    r.Off(n * 64 + 50, n);
  }
  r.h.Run(128 * 64 + 64, 64);
  const std::vector<float>& p = r.pitch->samples;
  for (int n = 0; n < 128; ++n) {
    const int64_t t = n * 64 + 10;
    const float expected = static_cast<float>(n - 69) / 120.0f + 0.5f;
    EXPECT_FLOAT_EQ(p[t], expected) << n;
    EXPECT_FLOAT_EQ(p[t + 53], expected) << n;  // held after the note-off
    if (n > 0) {
      EXPECT_NE(p[t - 1], expected) << n;
    }
  }
  EXPECT_FLOAT_EQ(p[69 * 64 + 10], 0.5f);
  EXPECT_FLOAT_EQ(p[81 * 64 + 10], 0.6f);
}

TEST(MidiToCv, LegatoGlideIsLinearAndLandsOnItsTargetInAnyBlockSize) {
  const float portamento = 0.5f;  // 5 V
  const double length = GlideSamples(portamento);
  ASSERT_GT(length, 1000.0);
  std::vector<float> reference;
  for (int block : {1, 7, 64, 4096}) {
    Rig r(1, {{M::PN_PORTAMENTO, "5"}}, block == 4096 ? 4096 : 512);
    r.On(100, 60);
    r.On(1000, 72);  // legato: glides up an octave
    r.h.Run(8192, block);
    const std::vector<float>& p = r.pitch->samples;
    const float from = M::NotePitch(60), to = M::NotePitch(72);
    EXPECT_FLOAT_EQ(p[100], from);  // the first note jumps
    EXPECT_FLOAT_EQ(p[999], from);
    int64_t landed = -1;
    for (int64_t t = 1000; t < 8192; ++t) {
      ASSERT_GE(p[t], p[t - 1]) << t;
      if (landed < 0 && p[t] == to) landed = t;
    }
    ASSERT_GT(landed, 0);
    EXPECT_LE(std::fabs(static_cast<double>(landed - 1000) - length), 1.0) << block;
    for (int64_t t = landed; t < 8192; ++t) ASSERT_EQ(p[t], to) << t;
    // The glide's end is announced the sample after it lands (the probe
    // hears it through the voices' sum as the output going still).
    std::vector<int64_t> stops;
    for (const StateRecord& s : r.pitch->states)
      if (s.time > 1000 && s.state < ST_RUN) stops.push_back(s.time);
    EXPECT_EQ(stops, std::vector<int64_t>{landed + 1}) << block;
    // Linear: equal steps (to float rounding) all the way.
    const double step = (to - from) / length;
    for (int64_t t = 1001; t < landed - 1; ++t) ASSERT_NEAR(p[t] - p[t - 1], step, 1e-6) << t;
    if (reference.empty())
      reference = p;
    else
      EXPECT_EQ(p, reference) << "host block " << block;
  }
}

TEST(MidiToCv, PortamentoZeroJumpsAndASeparateNoteDoesNotGlide) {
  Rig legato(1);
  legato.On(10, 60);
  legato.On(200, 72);
  Rig apart(1, {{M::PN_PORTAMENTO, "5"}});
  apart.On(10, 60);
  apart.Off(100, 60);
  apart.On(200, 72);
  legato.h.Run(512, 64);
  apart.h.Run(512, 64);
  EXPECT_FLOAT_EQ(legato.pitch->samples[200], M::NotePitch(72));
  EXPECT_FLOAT_EQ(apart.pitch->samples[200], M::NotePitch(72));
}

TEST(MidiToCv, MonoPriorities) {
  struct Step {
    int64_t time;
    int note;  // negative: release of -note
  };
  struct Check {
    int64_t time;
    int note;  // pitch of this note; -1: gate closed
  };
  struct Case {
    const char* priority;
    std::vector<Step> steps;
    std::vector<Check> checks;
  };
  const Case cases[] = {
      // Last: the most recent key still held takes over, legato.
      {"3",
       {{100, 60}, {200, 64}, {300, 67}, {400, -67}, {500, -64}, {600, -60}},
       {{150, 60}, {250, 64}, {350, 67}, {450, 64}, {550, 60}, {700, -1}}},
      // Low: a higher key waits while a lower one is held.
      {"1",
       {{100, 60}, {200, 64}, {300, -60}, {400, -64}},
       {{150, 60}, {250, 60}, {350, 64}, {500, -1}}},
      // High: a lower key waits while a higher one is held.
      {"2",
       {{100, 64}, {200, 60}, {300, -64}, {400, -60}},
       {{150, 64}, {250, 64}, {350, 60}, {500, -1}}},
      // Off: every key plays; releasing it ends the note.
      {"0", {{100, 60}, {200, 64}, {300, -64}}, {{150, 60}, {250, 64}, {350, -1}}},
  };
  for (const Case& c : cases) {
    Rig r(4, {{M::PN_MONO_MODE, "1"}, {M::PN_RETRIGGER, "0"}, {M::PN_MONO_PRIORITY, c.priority}});
    for (const Step& s : c.steps) s.note >= 0 ? r.On(s.time, s.note) : r.Off(s.time, -s.note);
    r.h.Run(1024, 64);
    for (const Check& k : c.checks) {
      if (k.note < 0) {
        EXPECT_EQ(r.gate->samples[k.time], 0.0f) << c.priority << " @" << k.time;
      } else {
        EXPECT_EQ(r.gate->samples[k.time], 1.0f) << c.priority << " @" << k.time;
        EXPECT_FLOAT_EQ(r.pitch->samples[k.time], M::NotePitch(k.note))
            << c.priority << " @" << k.time;
      }
    }
    // Without retrigger the gate never dips between the first key and the
    // last release.
    const int64_t last = c.checks.back().time - 100;
    for (int64_t t = 103; t < last; ++t) ASSERT_EQ(r.gate->samples[t], 1.0f) << c.priority << t;
  }
}

TEST(MidiToCv, GateDipsForThreeSamplesOnRetriggerAndAtNoteStart) {
  for (const char* retrigger : {"1", "0"}) {
    Rig r(1, {{M::PN_MONO_MODE, "1"}, {M::PN_RETRIGGER, retrigger}});
    r.On(100, 60);
    r.On(300, 64);  // legato
    r.Off(500, 64);
    r.Off(510, 60);
    r.h.Run(1024, 64);
    const std::vector<float>& g = r.gate->samples;
    EXPECT_EQ(g[102], 0.0f);
    EXPECT_EQ(g[103], 1.0f);  // a new note opens three samples late
    if (std::string(retrigger) == "1") {
      EXPECT_EQ(g[299], 1.0f);
      EXPECT_EQ(g[300], 0.0f);
      EXPECT_EQ(g[302], 0.0f);
      EXPECT_EQ(g[303], 1.0f);
    } else {
      for (int64_t t = 103; t < 510; ++t) ASSERT_EQ(g[t], 1.0f) << t;
    }
    EXPECT_EQ(g[510], 0.0f);  // the last release closes at once
    EXPECT_EQ(g[1000], 0.0f);
  }
}

TEST(MidiToCv, VelocityJumpsInPolyModeAndGlidesInMonoMode) {
  Rig poly(1);
  poly.On(100, 60, 127);
  poly.Off(200, 60);
  poly.On(300, 62, 64);
  poly.h.Run(512, 64);
  EXPECT_EQ(poly.velocity->samples[99], 0.0f);
  EXPECT_FLOAT_EQ(poly.velocity->samples[100], 1.0f);
  EXPECT_FLOAT_EQ(poly.velocity->samples[300], 64.0f / 127.0f);

  Rig mono(1, {{M::PN_MONO_MODE, "1"}});
  mono.On(100, 60, 127);  // from 0: (1 + 1) * 60 = 120 samples
  mono.h.Run(512, 64);
  const std::vector<float>& v = mono.velocity->samples;
  EXPECT_LT(v[150], 1.0f);
  for (int64_t t = 101; t < 220; ++t) ASSERT_GE(v[t], v[t - 1]) << t;
  EXPECT_LT(v[218], 1.0f);
  EXPECT_FLOAT_EQ(v[219], 1.0f);
  EXPECT_FLOAT_EQ(v[400], 1.0f);
}

TEST(MidiToCv, BendReachesItsTargetInOneSixtiethOfASecond) {
  Rig r(1);  // "Bend Range" 12
  r.On(100, 69);
  r.midi->Send(1000, Midi(0xE0, 0x7F, 0x7F));  // full up: 8191 / 8192
  r.h.Run(4096, 64);
  const std::vector<float>& p = r.pitch->samples;
  const int n = static_cast<int>(kRate / 60.0);  // 800
  const float target = 0.5f + 0.1f * 8191.0f / 8192.0f;
  EXPECT_FLOAT_EQ(p[999], 0.5f);
  EXPECT_NEAR(p[1000 + n / 2 - 1], 0.5f + (target - 0.5f) / 2.0f, 1e-4);
  EXPECT_LT(p[1000 + n - 2], target);
  EXPECT_FLOAT_EQ(p[1000 + n - 1], target);
  EXPECT_FLOAT_EQ(p[4000], target);
  // A note started later on that channel starts bent.
  r.Off(4100, 69);
  r.On(4200, 57);
  r.h.Run(512, 64);
  EXPECT_FLOAT_EQ(p[4300], M::NotePitch(57) + 0.1f * 8191.0f / 8192.0f);
}

TEST(MidiToCv, AftertouchRampsOverFourSamples) {
  Rig r(1);
  r.On(100, 60);
  r.midi->Send(200, Midi(0xD0, 127, 0));
  r.h.Run(512, 64);
  const std::vector<float>& a = r.aftertouch->samples;
  EXPECT_EQ(a[199], 0.0f);
  EXPECT_FLOAT_EQ(a[200], 0.25f);
  EXPECT_FLOAT_EQ(a[202], 0.75f);
  EXPECT_FLOAT_EQ(a[203], 1.0f);
  EXPECT_FLOAT_EQ(a[500], 1.0f);
}

TEST(MidiToCv, PolyphonicVoicesEachSoundTheirNote) {
  // container { Midi to CV -> sine oscillator -> VCA (gate) -> combiner }.
  GraphHarness h(512, kRate);
  ug_container* c = h.AddContainer(4);
  auto* midi = h.Add<ug_test_midi_source>();
  auto* m2c = h.AddTo<ug_midi_to_cv>(c);
  auto* osc = h.AddTo<ug_oscillator2>(c);
  auto* vca = h.AddTo<ug_vca>(c);
  auto* mix = h.AddTo<ug_voice_combiner>(c);
  h.Connect(midi, 0, m2c, M::PN_MIDI_IN);
  h.Connect(m2c, M::PN_PITCH, osc, ug_oscillator2::PN_PITCH);
  h.Connect(osc, ug_oscillator2::PN_OUT, vca, ug_vca::PN_SIGNAL);
  h.Connect(m2c, M::PN_GATE, vca, ug_vca::PN_VOLUME);
  h.Connect(vca, ug_vca::PN_OUTPUT, mix, 1);
  SetDefaults(h, m2c);
  SetDefaults(h, osc);
  SetDefaults(h, vca);
  h.SetInput(osc, ug_oscillator2::PN_WAVEFORM, "0");  // sine
  h.SetInput(vca, ug_vca::PN_CURVE, "2");             // linear
  auto* out = h.Probe(mix, 0);
  h.Start();
  const int notes[] = {57, 64, 69, 76};
  for (int i = 0; i < 4; ++i) midi->Send(100 + 50 * i, NoteOnMsg(notes[i], 100));
  midi->Send(300, NoteOffMsg(64));  // released: silent from here
  h.Run(8192 + 1024, 64);
  const std::span<const float> x(out->samples.data() + 1024, 8192);
  auto level = [&](int note) {
    const double f = 440.0 * std::exp2((note - 69) / 12.0) / kRate;
    return std::abs(HannDft(x, f)) / (static_cast<double>(x.size()) / 4.0);  // sine amplitude
  };
  EXPECT_NEAR(level(57), 0.5, 0.05);
  EXPECT_NEAR(level(69), 0.5, 0.05);
  EXPECT_NEAR(level(76), 0.5, 0.05);
  EXPECT_LT(level(64), 0.01);
  EXPECT_LT(level(60), 0.01);
}

TEST(MidiToCv, SameNoteStruckAgainReleasesTheOldVoiceEnvelope) {
  // container { Midi to CV -> ADSR } with a probe on the summed envelopes.
  GraphHarness h(512, kRate);
  ug_container* c = h.AddContainer(2);
  auto* midi = h.Add<ug_test_midi_source>();
  auto* m2c = h.AddTo<ug_midi_to_cv>(c);
  auto* adsr = h.AddTo<ug_adsr>(c);
  h.Connect(midi, 0, m2c, M::PN_MIDI_IN);
  h.Connect(m2c, M::PN_GATE, adsr, 0);
  SetDefaults(h, m2c);
  SetDefaults(h, adsr);
  h.SetInput(adsr, 3, "10");  // sustain at full level
  auto* out = h.Probe(adsr, 6);
  h.Start();
  midi->Send(100, NoteOnMsg(60, 100));
  midi->Send(5000, NoteOnMsg(60, 100));  // a second voice; the first quick-releases
  h.Run(12000, 64);
  EXPECT_NEAR(out->samples[4900], 1.0f, 1e-3);
  EXPECT_NEAR(out->samples[11000], 1.0f, 1e-3);  // one envelope, not two
}

TEST(MidiToCv, HostileDataBytesStayWithinTheTables) {
  Rig r(2);
  // Top bits set in every data byte: read as 7-bit values.
  r.midi->Send(10, 0xFFFF90u);  // note 127, velocity 127
  r.midi->Send(20, 0x80FFB0u);  // controller 127
  r.midi->Send(30, 0xFFFFD0u);  // pressure
  r.midi->Send(40, 0xFFFFE0u);  // bend
  r.midi->Send(50, 0xFFFFF0u);  // system: ignored
  r.midi->Send(60, 0x00FF80u);  // note-off 127
  r.h.Run(512, 64);
  EXPECT_FALSE(r.m2c->IsHeld(127));
  EXPECT_EQ(r.gate->samples[100], 0.0f);
  EXPECT_NEAR(r.pitch->samples[50], M::NotePitch(127), 0.11f);
}
