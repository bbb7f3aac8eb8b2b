// "Controllers", "Trigger to MIDI" and "KeyBoard": voltages a listener would
// measure for MIDI in, and MIDI bytes with their sample times for
// voltages or panel keys in.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "modules/control/midi/ug_midi_conversion.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Closed form of a linear ramp that starts at sample `at` from `from` to
// `to` over n samples (the first sample is one step in).
float RampAt(int64_t t, int64_t at, float from, float to, int n) {
  if (t < at) return from;
  const int64_t k = t - at;
  if (k >= n - 1) return to;
  return from + (to - from) * static_cast<float>(k + 1) / static_cast<float>(n);
}

struct ControllersRig {
  explicit ControllersRig(double rate = 44100.0) : h(512, rate) {
    src = h.Add<ug_test_midi_source>();
    mod = h.Add<ug_midi_controllers>();
    h.Connect(src, 0, mod, ug_midi_controllers::PN_MIDI_IN);
    for (int i = 0; i < ug_midi_controllers::kOutputs; ++i)
      probes.push_back(h.Probe(mod, ug_midi_controllers::PN_AFTERTOUCH + i));
  }
  const std::vector<float>& Out(int plug) {
    return probes[plug - ug_midi_controllers::PN_AFTERTOUCH]->samples;
  }
  GraphHarness h;
  ug_test_midi_source* src;
  ug_midi_controllers* mod;
  std::vector<ug_probe*> probes;
};

TEST(Controllers, ChosenControllersAftertouchAndBendRampToTheirValues) {
  for (double rate : {44100.0, 48000.0}) {
    ControllersRig r(rate);
    r.h.SetInput(r.mod, ug_midi_controllers::PN_TYPE1, "1");
    r.h.SetInput(r.mod, ug_midi_controllers::PN_TYPE1 + 1, "40");
    r.h.Start();
    const int n = static_cast<int>(rate) / 60;
    ASSERT_EQ(r.mod->RampLength(), n);
    r.src->Send(100, 0x4001B0);    // controller 1 = 64
    r.src->Send(3000, 0x7F21B0);   // controller 33 (its LSB) = 127
    r.src->Send(200, 0x7F48B0);    // controller 72 = 40 + 32 is no LSB (not below 64)
    r.src->Send(300, 0x40D0);      // aftertouch 64
    r.src->Send(400, 0x000000E3);  // bend fully down, on channel 4
    r.src->Send(500, 0x7F07B0);    // controller 7: not chosen
    r.h.Run(6000, 64);

    const float c1 = 64.0f * 128.0f / 16256.0f;
    const float c1_lsb = c1 + 127.0f / 16256.0f;
    const auto& ctl1 = r.Out(ug_midi_controllers::PN_CONTROLLER1);
    for (int64_t t : {99, 100, 101, 100 + n / 2, 100 + n - 2, 100 + n - 1, 2999})
      EXPECT_NEAR(ctl1[t], RampAt(t, 100, 0.0f, c1, n), 1e-5) << rate << " t " << t;
    EXPECT_NEAR(ctl1[5999], c1_lsb, 1e-6);
    EXPECT_NEAR(ctl1[3000 + n / 2], RampAt(3000 + n / 2, 3000, c1, c1_lsb, n), 1e-5);
    for (float v : r.Out(ug_midi_controllers::PN_CONTROLLER1 + 1)) ASSERT_EQ(v, 0.0f);
    const auto& after = r.Out(ug_midi_controllers::PN_AFTERTOUCH);
    EXPECT_NEAR(after[300 + n / 3], RampAt(300 + n / 3, 300, 0.0f, 64.0f / 127.0f, n), 1e-5);
    EXPECT_NEAR(after[5999], 64.0f / 127.0f, 1e-7);
    EXPECT_NEAR(r.Out(ug_midi_controllers::PN_BENDER)[5999], -1.0f, 1e-7);
  }
}

TEST(Controllers, ChannelFilterAndMsbAloneGivesTenVolts) {
  ControllersRig r;
  r.h.SetInput(r.mod, ug_midi_controllers::PN_CHANNEL, "2");  // MIDI channel 3
  r.h.Start();
  r.src->Send(10, 0x7F01B1);  // channel 2: filtered out
  r.src->Send(20, 0x7F01B2);  // channel 3: MSB 127
  r.src->Send(30, 0x7F7FE2);  // bend fully up
  r.h.Run(2048, 100);
  EXPECT_EQ(r.Out(ug_midi_controllers::PN_CONTROLLER1)[20], 127.0f * 128.0f / 16256.0f / 735.0f);
  EXPECT_EQ(r.Out(ug_midi_controllers::PN_CONTROLLER1)[2047], 1.0f);
  EXPECT_NEAR(r.Out(ug_midi_controllers::PN_BENDER)[2047], 8191.0f / 8192.0f, 1e-7);
}

struct TriggerRig {
  TriggerRig() {
    gate = h.Add<ug_test_steps>(smart_output::LINEAR, 1);
    mod = h.Add<ug_cv_midi>();
    h.Connect(gate, 0, mod, ug_cv_midi::PN_GATE);
    gate_probe = h.Probe(gate, 0);
    midi = h.Probe(mod, ug_cv_midi::PN_MIDI_OUT);
  }
  GraphHarness h;
  ug_test_steps* gate;
  ug_cv_midi* mod;
  ug_probe* gate_probe;
  ug_probe* midi;
};

TEST(TriggerToMidi, NotesFromPitchAndVelocity) {
  struct Case {
    const char* pitch;
    const char* velocity;
    const char* scale;
    const char* channel;
    uint32_t on;
  };
  const Case cases[] = {
      {"5", "0", "0", "-1",
       0x014590},  // 5 V: note 69; velocity 0 gives 1; "All" sends on channel 1
      {"6", "10", "0", "3", 0x7F5193},    // one octave up; 10 V is velocity 127; channel 4
      {"0.9", "5", "1", "0", 0x3F5190},   // 1 V/kHz: 900 Hz is note 81 (81.39)
      {"0.93", "5", "1", "0", 0x3F5290},  // 930 Hz is note 82 (81.96): the nearest note
      // Exact note frequencies, whose samples as floats lie a hair below them.
      {"0.44", "5", "1", "0", 0x3F4590},       // 440 Hz: note 69
      {"0.88", "5", "1", "0", 0x3F5190},       // 880 Hz: note 81
      {"0.2616256", "5", "1", "0", 0x3F3C90},  // 261.6 Hz: note 60
      {"-20", "-1", "0", "0", 0x010090},       // limited to note 0 and velocity 1
  };
  for (const Case& c : cases) {
    TriggerRig r;
    r.h.SetInput(r.mod, ug_cv_midi::PN_PITCH, c.pitch);
    r.h.SetInput(r.mod, ug_cv_midi::PN_VELOCITY, c.velocity);
    r.h.SetInput(r.mod, ug_cv_midi::PN_FREQ_SCALE, c.scale);
    r.h.SetInput(r.mod, ug_cv_midi::PN_CHANNEL, c.channel);
    r.h.Start();
    r.gate->Step(300, 0.5f);
    r.gate->Step(900, 0.0f);
    r.h.Run(2048, 128);
    const uint32_t off = (c.on & 0xFF00) | 0x400000 | (0x80 | (c.on & 0x0F));
    EXPECT_EQ(r.midi->midi, (std::vector<MidiRecord>{{300, c.on}, {900, off}})) << c.pitch;
  }
}

TEST(TriggerToMidi, StreamingGateSendsAtItsCrossingSamples) {
  for (int block : {4096, 64, 7}) {
    TriggerRig r;
    r.h.SetInput(r.mod, ug_cv_midi::PN_PITCH, "5");
    r.h.SetInput(r.mod, ug_cv_midi::PN_VELOCITY, "5");
    r.h.Start();
    // Ramps through 0 both ways, inside one sub-block and across several.
    r.gate->Step(10, -0.3f, 1);
    r.gate->Step(100, 0.3f, 37);
    r.gate->Step(150, -0.2f, 20);
    r.gate->Step(400, 0.8f, 1000);
    r.gate->Step(1500, -0.8f, 333);
    r.h.Run(4096, block);
    std::vector<int64_t> crossings;
    bool high = false;
    const auto& g = r.gate_probe->samples;
    for (size_t t = 0; t < g.size(); ++t) {
      if ((g[t] > 0.0f) != high) {
        high = !high;
        crossings.push_back(static_cast<int64_t>(t));
      }
    }
    ASSERT_EQ(crossings.size(), 4u);
    std::vector<MidiRecord> want;
    for (size_t i = 0; i < crossings.size(); ++i)
      want.push_back({crossings[i], i % 2 == 0 ? 0x3F4590u : 0x404580u});
    EXPECT_EQ(r.midi->midi, want) << "block " << block;
  }
}

TEST(KeyBoard, PanelKeysLeaveAsNotesAtTheNextBlock) {
  GraphHarness h(256);
  auto* kb = h.Add<ug_midi_keyboard>();
  auto* probe = h.Probe(kb, ug_midi_keyboard::PN_MIDI_OUT);
  h.SetInput(kb, ug_midi_keyboard::PN_CHANNEL, "9");
  h.Start();
  h.Run(1000, 250);
  // Press and release within one block: both leave at the next block start.
  h.Master().SendNotify(kb, ug_midi_keyboard::kKeyDown, 60);
  h.Master().SendNotify(kb, ug_midi_keyboard::kKeyUp, 60 + 128);  // 7 bits of the note
  h.Master().SendNotify(kb, 77, 1);                               // another code: not a key
  h.Run(500, 250);
  EXPECT_EQ(probe->midi, (std::vector<MidiRecord>{{1000, 0x5A3C99}, {1000, 0x403C89}}));
  EXPECT_FALSE(h.IsAwake(kb));
}

TEST(KeyBoard, ManyKeysAtOnceLeaveEveryNoteOff) {
  // Hold latching 70 keys, then hold off: 70 note-offs in one block. Then
  // every key down and up within one block (256 messages), and more: keys
  // pressed past the list's room are dropped, but every release leaves.
  GraphHarness h(256);
  auto* kb = h.Add<ug_midi_keyboard>();
  auto* probe = h.Probe(kb, ug_midi_keyboard::PN_MIDI_OUT);
  h.Start();
  h.Run(256, 256);
  for (int k = 0; k < 70; ++k) h.Master().SendNotify(kb, ug_midi_keyboard::kKeyDown, 30 + k);
  h.Run(256, 256);
  for (int k = 0; k < 70; ++k) h.Master().SendNotify(kb, ug_midi_keyboard::kKeyUp, 30 + k);
  h.Run(256, 256);
  auto count = [&](uint32_t status, int64_t time) {
    return std::count_if(probe->midi.begin(), probe->midi.end(), [&](const MidiRecord& m) {
      return (m.message & 0xFF) == status && m.time == time;
    });
  };
  EXPECT_EQ(count(0x90, 256), 70);
  EXPECT_EQ(count(0x80, 512), 70);

  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 128; ++k) h.Master().SendNotify(kb, ug_midi_keyboard::kKeyDown, k);
    for (int k = 0; k < 128; ++k) h.Master().SendNotify(kb, ug_midi_keyboard::kKeyUp, k);
  }
  h.Run(256, 256);
  EXPECT_EQ(count(0x90, 768), 128);
  EXPECT_EQ(count(0x80, 768), 256);
  EXPECT_EQ(kb->Dropped(), 128);
  // The releases of each key come after its press.
  std::vector<int> last_on(128, -1), last_off(128, -1);
  for (size_t i = 0; i < probe->midi.size(); ++i) {
    const MidiRecord& m = probe->midi[i];
    if (m.time != 768) continue;
    ((m.message & 0xF0) == 0x90 ? last_on : last_off)[(m.message >> 8) & 0x7F] =
        static_cast<int>(i);
  }
  for (int k = 0; k < 128; ++k) EXPECT_GT(last_off[k], last_on[k]) << k;
  EXPECT_FALSE(h.IsAwake(kb));
}

}  // namespace
