// Voices as a player hears them: which voice a note takes, when a silent
// voice leaves the schedule, and that the voices' mix is the sum of the
// voices played alone. Also where the build puts adders and voice monitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "engine/ug_container.h"
#include "modules/control/math_logic/ug_adder.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "support/graph_harness.h"
#include "support/voice_test_modules.h"

using namespace mvtest;

namespace {

std::vector<NoteRecord> Sorted(std::vector<NoteRecord> v) {
  std::sort(v.begin(), v.end(), [](const NoteRecord& a, const NoteRecord& b) {
    return std::tie(a.time, a.voice, a.kind) < std::tie(b.time, b.voice, b.kind);
  });
  return v;
}

template <typename T>
std::vector<T*> ModulesOf(const Voice& v) {
  std::vector<T*> out;
  for (ug_base* m : v.Modules())
    if (auto* t = dynamic_cast<T*>(m)) out.push_back(t);
  return out;
}

// Float Adders that the build inserted (not the combiner or monitors).
std::vector<ug_adder*> PlainAdders(const Voice& v) {
  std::vector<ug_adder*> out;
  for (ug_adder* a : ModulesOf<ug_adder>(v))
    if (!dynamic_cast<ug_voice_combiner*>(a) && !dynamic_cast<ug_voice_monitor*>(a))
      out.push_back(a);
  return out;
}

}  // namespace

TEST(Voices, MidiSequenceChoosesReusesAndStealsVoices) {
  PolySynth s(4);
  ASSERT_EQ(s.c->VoiceCount(), 4);
  s.Send(100, NoteOnMsg(60, 100));  // voice 0 is used while its note is 0
  s.Send(200, NoteOnMsg(62, 100));  // idle voices tie at release 0: the last wins
  s.Send(300, NoteOnMsg(64, 100));
  s.Send(400, NoteOnMsg(65, 100));
  s.Send(500, NoteOnMsg(67, 100));  // all held: the earliest start (voice 0) is stolen
  s.Send(600, NoteOffMsg(64));
  s.Send(700, NoteOffMsg(62));
  s.Send(800, NoteOnMsg(69, 100));  // the voice released first
  s.Send(900, NoteOnMsg(65, 100));  // held again: retrigger, then another voice
  s.Send(1000, ControllerMsg(64, 127));
  s.Send(1100, NoteOffMsg(69));         // held by the pedal
  s.Send(1150, NoteOnMsg(69, 0));       // velocity 0 is a note-off: still held
  s.Send(1200, ControllerMsg(64, 0));   // pedal up releases it now
  s.Send(1300, ControllerMsg(123, 0));  // all notes off
  s.h.Run(1400, 64);

  const std::vector<NoteRecord> expected = {
      {100, 0, '+', 0, 60, 100}, {200, 3, '+', 0, 62, 100}, {300, 2, '+', 0, 64, 100},
      {400, 1, '+', 0, 65, 100}, {500, 0, '+', 0, 67, 100}, {600, 2, '-', 0, 64, 0},
      {700, 3, '-', 0, 62, 0},   {800, 2, '+', 0, 69, 100}, {900, 1, 'r', 0, 65, 64},
      {900, 3, '+', 0, 65, 100}, {1200, 2, '-', 0, 69, 0},  {1300, 0, '-', 0, -1, 0},
      {1300, 1, '-', 0, -1, 0},  {1300, 2, '-', 0, -1, 0},  {1300, 3, '-', 0, -1, 0},
  };
  EXPECT_EQ(Sorted(s.log.notes), expected);
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(s.c->GetVoiceAt(v)->IsHeld()) << v;
}

TEST(Voices, VoiceListChoiceRules) {
  // The list alone, without modules: times and indexes only.
  VoiceList list;
  list.SetMaxVoices(3);
  EXPECT_EQ(list.NoteOn(10, 0, 60, 100, -1), 0);
  EXPECT_EQ(list.VoiceCount(), 1);
  EXPECT_EQ(list.NoteOn(20, 0, 62, 100, -1), 1);  // fewer than the maximum: a new voice
  EXPECT_EQ(list.NoteOn(30, 0, 64, 100, -1), 2);
  EXPECT_EQ(list.NoteOff(40, 0, 62, 0), 1);
  EXPECT_EQ(list.NoteOff(50, 0, 60, 0), 0);
  EXPECT_EQ(list.NoteOn(60, 0, 65, 100, -1), 1);  // two released: the one released earlier
  EXPECT_EQ(list.NoteOn(70, 0, 67, 100, 7), 0);   // a given voice past the last becomes 0
  EXPECT_EQ(list.NoteOff(80, 0, 99, 0), -1);      // nobody holds it
  EXPECT_EQ(list.HoldNote(90, 0, 64), 2);
  EXPECT_TRUE(list.GetVoiceAt(2)->IsHeldByPedal());
  EXPECT_EQ(list.FindHeldVoice(0, 64), -1);  // a pedal-held voice is not "held"
  list.ReleaseHeldNotes(95, 0);
  EXPECT_EQ(list.GetVoiceAt(2)->ReleaseTime(), 95);
  EXPECT_EQ(list.NoteOff(100, 0, VoiceList::kAllNotes, 64), 0);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(list.GetVoiceAt(v)->ReleaseTime(), 100);
}

TEST(Voices, NoteZeroIsANoteLikeAnyOther) {
  // MIDI note 0 held on voice 0: the next note takes a free voice and note 0
  // sounds on; its note-off finds it.
  PolySynth s(4);
  s.Send(100, NoteOnMsg(0, 100));
  s.Send(200, NoteOnMsg(60, 100));
  s.Send(300, NoteOffMsg(0));
  s.h.Run(400, 64);
  const std::vector<NoteRecord> expected = {
      {100, 0, '+', 0, 0, 100}, {200, 3, '+', 0, 60, 100}, {300, 0, '-', 0, 0, 0}};
  EXPECT_EQ(Sorted(s.log.notes), expected);
  EXPECT_TRUE(s.c->GetVoiceAt(3)->IsHeld());

  VoiceList list;
  list.SetMaxVoices(3);
  EXPECT_EQ(list.NoteOn(10, 0, 0, 100, -1), 0);
  EXPECT_EQ(list.NoteOn(20, 0, 60, 100, -1), 1);
  EXPECT_TRUE(list.GetVoiceAt(0)->IsHeld());
}

TEST(Voices, QuietReleasedVoiceIsSuspendedAfterAFixedQuietTime) {
  // Quiet from 300, the voice is due 256 samples later, at 556, whatever
  // the sub-block (it was one sub-block, so the moment moved with the
  // host's block size); the monitor asks at the end of that sub-block and
  // the note source suspends it at the start of the next one.
  for (int sub : {16, 64}) {
    PolySynth s(4, sub);
    s.Send(10, NoteOnMsg(60, 100));
    s.Send(300, NoteOffMsg(60));
    int64_t suspended_by = -1;
    for (int64_t t = 0; t < 1024 && suspended_by < 0; t += sub) {
      s.h.Run(sub, sub);
      if (s.osc->Flags() & UGF_SUSPENDED) suspended_by = t + sub;
    }
    EXPECT_EQ(suspended_by, sub == 16 ? 576 : 640) << sub;
    EXPECT_TRUE(s.c->GetVoiceAt(0)->IsSuspended()) << sub;
  }
  PolySynth s(4);  // sub-block 64
  s.Send(10, NoteOnMsg(60, 100));
  s.Send(300, NoteOffMsg(60));
  ug_base* monitor = ModulesOf<ug_voice_monitor>(*s.c->GetVoiceAt(0)).at(0);
  s.h.Run(640, 64);
  EXPECT_TRUE(s.c->GetVoiceAt(0)->IsSuspended());
  EXPECT_EQ(s.c->GetVoiceAt(0)->ReleaseTime(), 0);
  const auto active = s.h.ActiveList();
  EXPECT_EQ(std::count(active.begin(), active.end(), s.osc), 0);
  EXPECT_EQ(std::count(active.begin(), active.end(), monitor), 0);
  EXPECT_EQ(std::count(active.begin(), active.end(), s.ns), 1);  // note sources stay
  // The next note resumes a voice (all are suspended: the last one) and it
  // plays again.
  s.Send(1100, NoteOnMsg(64, 100));
  s.h.Run(1280 - s.h.Master().Clock(), 64);
  EXPECT_EQ(s.log.notes.back(), (NoteRecord{1100, 3, '+', 0, 64, 100}));
  EXPECT_FALSE(s.c->GetVoiceAt(3)->IsSuspended());
  EXPECT_FALSE(s.InVoice(s.osc, 3)->Flags() & UGF_SUSPENDED);
  EXPECT_NE(s.probe->samples.at(1150), 0.0f);
}

TEST(Voices, ReleaseWithinThirtySamplesIsNeverSuspended) {
  // The voice went quiet long before its note-off; only the 30-sample rule
  // holds the suspension back. Table: release time, first block end (of 64)
  // after which the voice is suspended.
  const std::pair<int64_t, int64_t> cases[] = {{280, 384}, {289, 384}, {290, 448}, {300, 448}};
  for (auto [release, expected] : cases) {
    PolySynth s(2);
    s.log.decay_after_on[60] = 40;
    s.Send(10, NoteOnMsg(60, 100));
    s.Send(release, NoteOffMsg(60));
    int64_t suspended_by = -1;
    for (int64_t t = 0; t < 1024 && suspended_by < 0; t += 64) {
      s.h.Run(64, 64);
      if (s.c->GetVoiceAt(0)->IsSuspended()) suspended_by = t + 64;
    }
    EXPECT_EQ(suspended_by, expected) << release;
  }
}

TEST(Voices, HeldAndStreamingVoicesAreNotSuspended) {
  PolySynth s(2);
  s.log.release_tail[62] = 100000;  // keeps sounding after its note-off
  s.Send(10, NoteOnMsg(60, 100));   // held throughout (voice 0)
  s.Send(20, NoteOnMsg(62, 100));   // voice 1
  s.Send(100, NoteOffMsg(62));
  s.h.Run(4000, 64);
  EXPECT_FALSE(s.c->GetVoiceAt(0)->IsSuspended());
  EXPECT_FALSE(s.c->GetVoiceAt(1)->IsSuspended());
}

TEST(Voices, SuspendedVoiceIsReusedFirst) {
  PolySynth s(4);
  s.log.release_tail[65] = 100000;
  s.Send(10, NoteOnMsg(60, 100));  // voice 0
  s.Send(20, NoteOnMsg(62, 100));  // voice 3
  s.Send(30, NoteOnMsg(64, 100));  // voice 2
  s.Send(40, NoteOnMsg(65, 100));  // voice 1
  s.Send(1000, NoteOffMsg(65));    // released first, but still sounding
  s.Send(1100, NoteOffMsg(62));    // released later, quiet: suspended
  s.h.Run(1500, 64);
  ASSERT_TRUE(s.c->GetVoiceAt(3)->IsSuspended());
  ASSERT_FALSE(s.c->GetVoiceAt(1)->IsSuspended());
  s.Send(1500, NoteOnMsg(70, 100));
  s.h.Run(64, 64);
  EXPECT_EQ(s.log.notes.back(), (NoteRecord{1500, 3, '+', 0, 70, 100}));
}

TEST(Voices, CombinerMixEqualsVoicesRenderedAlone) {
  struct Note {
    int64_t on, off;
    int note, velocity;
  };
  const std::vector<Note> notes = {
      {100, 5000, 60, 100}, {150, 900, 64, 80}, {400, 5000, 67, 127}, {1000, 5000, 72, 60}};
  constexpr int kLength = 3000;
  auto render = [&](const std::vector<Note>& play) {
    PolySynth s(4);
    for (const Note& n : play) {
      s.Send(n.on, NoteOnMsg(n.note, n.velocity));
      if (n.off < kLength) s.Send(n.off, NoteOffMsg(n.note));
    }
    s.h.Run(kLength, 100);
    return s.probe->samples;
  };
  const std::vector<float> mix = render(notes);
  std::vector<double> sum(kLength, 0.0);
  for (const Note& n : notes) {
    const std::vector<float> alone = render({n});
    for (int t = 0; t < kLength; ++t) sum[t] += alone[t];
  }
  ASSERT_EQ(mix.size(), static_cast<size_t>(kLength));
  double peak = 0.0;
  for (int t = 0; t < kLength; ++t) {
    ASSERT_NEAR(mix[t], sum[t], 1e-6) << t;
    peak = std::max(peak, std::abs(sum[t]));
  }
  EXPECT_GT(peak, 1.0);  // several voices really sound together
}

TEST(Voices, CombinerTakesEveryVoiceWithoutAdderAndEachVoiceGetsAMonitor) {
  PolySynth s(4);
  EXPECT_TRUE(PlainAdders(*s.c->GetVoiceAt(0)).empty());
  EXPECT_EQ(s.mix->Inputs().Count(), 4);
  EXPECT_FALSE(s.mix->Flags() & UGF_POLYPHONIC);
  for (int v = 0; v < 4; ++v) {
    const auto monitors = ModulesOf<ug_voice_monitor>(*s.c->GetVoiceAt(v));
    ASSERT_EQ(monitors.size(), 1u) << v;
    EXPECT_EQ(monitors[0]->MonitoredVoice(), s.c->GetVoiceAt(v));
    EXPECT_EQ(ModulesOf<ug_test_voice_osc>(*s.c->GetVoiceAt(v)).size(), 1u);
  }
}

TEST(Voices, SharedModuleGetsOneAdderFedByEveryVoice) {
  GraphHarness h;
  VoiceTestLog log;
  ug_container* c = h.AddContainer(3);
  auto* midi = h.Add<ug_test_midi_source>();
  auto* ns = h.AddTo<ug_test_notesource>(c, &log);
  auto* osc = h.AddTo<ug_test_voice_osc>(c);
  auto* shared = h.AddTo<ug_test_shared_sink>(c);
  h.Connect(midi, 0, ns, 0);
  h.Connect(ns, 2, osc, 0);
  h.Connect(ns, 3, osc, 1);
  h.Connect(osc, 2, shared, 0);
  h.Start();
  const auto adders = PlainAdders(*c->GetVoiceAt(0));
  ASSERT_EQ(adders.size(), 1u);
  EXPECT_EQ(adders[0]->Inputs().Count(), 3);
  EXPECT_TRUE(adders[0]->Flags() & UGF_NO_PROPAGATION);
  EXPECT_EQ(shared->GetPlug(0)->Connections().front()->output, adders[0]->GetPlug(0));
  for (int v = 0; v < 3; ++v)
    EXPECT_EQ(ModulesOf<ug_voice_monitor>(*c->GetVoiceAt(v)).size(), 1u) << v;
  // Two notes: the shared module hears both.
  midi->Send(10, NoteOnMsg(60, 127));
  midi->Send(10, NoteOnMsg(72, 127));
  h.Run(512, 64);
  float peak = 0.0f;
  for (float x : shared->samples) peak = std::max(peak, std::abs(x));
  EXPECT_GT(peak, 1.2f);
}

TEST(Voices, SecondNoteSourceInOneContainerHaltsTheEngine) {
  GraphHarness h;
  ug_container* c = h.AddContainer(2);
  h.AddTo<ug_notesource>(c);
  EXPECT_TRUE(h.messages.empty());
  h.AddTo<ug_notesource>(c);
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_NE(h.messages[0].find(" : You have several 'MidiToCv', 'Soundfont Player', or 'Drum "
                               "Trigger' modules together. Put each in it's own container."),
            std::string::npos);
  EXPECT_TRUE(h.Master().IsHalted());
}

TEST(Voices, NoteOnWithTwoHundredVoicesAllocatesNoVoice) {
  // Voices exist from the build on; playing never adds one.
  PolySynth s(200);
  EXPECT_EQ(s.c->VoiceCount(), 200);
  for (int i = 0; i < 300; ++i) s.Send(10 + i, NoteOnMsg(i % 128, 100));
  s.h.Run(512, 256);
  EXPECT_EQ(s.c->VoiceCount(), 200);
  EXPECT_EQ(std::count_if(s.log.notes.begin(), s.log.notes.end(),
                          [](const NoteRecord& r) { return r.kind == '+'; }),
            300);
}

namespace {
// A drum-style note source: one voice per output group instead of clones.
class ug_drum_source : public ug_test_notesource {
 public:
  ug_base* Create() override { return new ug_drum_source(); }
  bool WantsClonedVoices() const override { return false; }
  void AssignDrumVoices() override {
    for (int plug = 2, voice = 1; plug <= 3; ++plug, ++voice)
      for (connector* c : GetPlug(plug)->Connections())
        if (c->output == GetPlug(plug)) c->input->UG()->PropagateVoiceDown(voice);
  }
};
}  // namespace

TEST(Voices, DrumSourceGivesEachOutputGroupItsOwnVoice) {
  GraphHarness h;
  ug_container* c = h.AddContainer(8);
  auto* ns = h.AddTo<ug_drum_source>(c);
  auto* kick = h.AddTo<ug_test_pass>(c);
  auto* snare = h.AddTo<ug_test_pass>(c);
  auto* kick_tail = h.AddTo<ug_test_pass>(c);
  auto* shared = h.AddTo<ug_test_shared_sink>(c);
  h.Connect(ns, 2, kick, 0);
  h.Connect(kick, 1, kick_tail, 0);
  h.Connect(ns, 3, snare, 0);
  h.Connect(kick_tail, 1, shared, 0);
  h.Connect(snare, 1, shared, 0);
  h.Build();
  ASSERT_EQ(c->VoiceCount(), 3);  // no clones: one voice per drum
  EXPECT_EQ(kick->VoiceNumber(), 1);
  EXPECT_EQ(kick_tail->VoiceNumber(), 1);
  EXPECT_EQ(snare->VoiceNumber(), 2);
  EXPECT_EQ(shared->VoiceNumber(), -1);  // no propagation through it
  for (int v = 1; v <= 2; ++v) {
    const Voice& voice = *c->GetVoiceAt(v);
    EXPECT_EQ(voice.NoteSource(), ns);
    EXPECT_EQ(voice.Note(), v);
    EXPECT_EQ(ModulesOf<ug_voice_monitor>(voice).size(), 1u) << v;
  }
  const auto& v1 = c->GetVoiceAt(1)->Modules();
  EXPECT_NE(std::find(v1.begin(), v1.end(), kick), v1.end());
  EXPECT_NE(std::find(v1.begin(), v1.end(), kick_tail), v1.end());
  EXPECT_TRUE(kick->Flags() & UGF_POLYPHONIC);
  EXPECT_FALSE(shared->Flags() & UGF_POLYPHONIC);
}
