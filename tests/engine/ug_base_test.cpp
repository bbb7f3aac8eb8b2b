// Unit generator base and plugs: run splitting around events, static output,
// suspension, plug states and descriptors.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Records every routine call and every state change it is told of.
class ug_runs : public ug_base {
 public:
  ug_base* Create() override { return new ug_runs(); }
  void DescribePlugs(InterfaceObjectArray& l) override {
    l.emplace_back(nullptr, 0, "In", DR_IN, DT_FSAMPLE, "0", "", 0, "", &in);
    // Nothing in this class assigns out. The engine fills it through the address given here, and
    // Record relies on that.
    l.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out);
  }
  int Open() override {
    SetProcessRoutine(&ug_runs::Record);
    return ug_base::Open();
  }
  void Record(int offset, int count) {
    runs.push_back({offset, count});
    // Each sample holds its own time, so a value seen by the probe tells exactly when it was
    // computed.
    for (int i = 0; i < count; ++i) out[offset + i] = static_cast<float>(SampleClock() + i);
  }
  void OnPlugStateChange(int64_t, connector* c, state_type s) override {
    // The plug's state is read during the call because it can change as soon as the handler
    // returns.
    seen.push_back({s, c->input->State()});
  }
  std::vector<std::pair<int, int>> runs;
  std::vector<std::pair<int, int>> seen;  // announced state, plug state during the call
  float* in = nullptr;
  float* out = nullptr;
};

TEST(UgBase, RunsSplitAtEventsAndEventsAtTheEndWait) {
  GraphHarness h(64);
  auto* m = h.Add<ug_runs>();
  h.Start();
  h.Run(64, 64);  // start-up
  m->runs.clear();
  m->PostEvent(64, UET_UI_NOTIFY, 0, 0);
  m->PostEvent(74, UET_UI_NOTIFY, 0, 0);
  m->PostEvent(128, UET_UI_NOTIFY, 0, 0);
  h.Run(64, 64);
  // The event at 64 falls on the slice start and causes no empty run. The one at 74 splits the
  // slice into 10 and 54 samples, and the one at 128 equals the end, so it stays queued for the
  // next slice.
  EXPECT_EQ(m->runs, (std::vector<std::pair<int, int>>{{0, 10}, {10, 54}}));
  EXPECT_EQ(m->EventCount(), 1);
  m->runs.clear();
  h.Run(64, 64);
  // The waiting event is handled at offset 0, so it does not split this slice.
  EXPECT_EQ(m->runs, (std::vector<std::pair<int, int>>{{0, 64}}));
  EXPECT_EQ(m->EventCount(), 0);
}

TEST(UgBase, StaticChangeReadsStopAfterTheHandler) {
  GraphHarness h(64);
  auto* src = h.Add<ug_test_steps>();
  auto* m = h.Add<ug_runs>();
  h.Connect(src, 0, m, 0);
  h.Start();
  h.Run(10, 10);
  ASSERT_FALSE(m->seen.empty());
  EXPECT_EQ(m->seen[0], (std::pair<int, int>{ST_STATIC, ST_STATIC}));
  // The handler saw static, but afterwards the plug reads as stopped: static marks a single
  // change, not a lasting state.
  EXPECT_EQ(m->GetPlug(0)->State(), ST_STOP);
}

TEST(UgBase, SwitchToStaticOutputRepeatsTheLastSampleThenSleeps) {
  GraphHarness h(64);
  auto* m = h.Add<ug_runs>();
  auto* probe = h.Probe(m, 1);
  h.Start();
  h.Run(100, 100);
  m->SwitchToStaticOutput();
  h.Run(300, 50);
  // sample 100 is the last computed one; then it repeats
  EXPECT_EQ(probe->samples[99], 99.0f);
  EXPECT_EQ(probe->samples[100], 100.0f);
  EXPECT_EQ(probe->samples[101], 100.0f);
  EXPECT_EQ(probe->samples[399], 100.0f);
  EXPECT_FALSE(h.IsAwake(m));
  // The clock stands at 400. Posting an event for 500 puts the module back in the active list at
  // once.
  m->PostEvent(500, UET_UI_NOTIFY, 0, 0);  // wakes; runs the sleep routine again
  EXPECT_TRUE(h.IsAwake(m));
}

TEST(UgBase, StaticOutputAtOffsetZeroRepeatsTheLastSampleOfTheBuffer) {
  GraphHarness h(64);
  auto* m = h.Add<ug_runs>();
  auto* probe = h.Probe(m, 1);
  h.Start();
  h.Run(128, 64);  // the buffer ends with 127
  // Sets up by hand what SwitchToStaticOutput would start, so that the static routine begins
  // exactly at offset 0. There is no earlier sample in the slice to repeat, and the value must
  // come from the end of the buffer, 127.
  m->ResetSleepCountdown();
  m->SetProcessRoutine(&ug_base::StaticOutputRoutine);
  h.Run(64, 64);
  EXPECT_EQ(probe->samples[128], 127.0f);
  EXPECT_EQ(probe->samples[191], 127.0f);
}

TEST(UgBase, SuspendAndResume) {
  GraphHarness h(64);
  auto* never = h.Add<ug_runs>();
  never->SetFlag(UGF_NEVER_SUSPEND);
  auto* m = h.Add<ug_runs>();
  h.Start();
  h.Run(64, 64);
  never->Suspend();
  // With the never-suspend flag, Suspend does nothing at all: the module stays in the active list
  // and is not marked suspended.
  EXPECT_TRUE(h.IsAwake(never));
  EXPECT_FALSE(never->Flags() & UGF_SUSPENDED);
  m->Resume();  // not suspended: nothing
  EXPECT_TRUE(h.IsAwake(m));
  m->Suspend();
  EXPECT_FALSE(h.IsAwake(m));
  m->Resume();
  EXPECT_TRUE(h.IsAwake(m));
  EXPECT_FALSE(m->Flags() & UGF_SUSPENDED);
}

TEST(UgBase, SuspendedSleepingModuleIsNotWokenByEvents) {
  GraphHarness h(64);
  auto* src = h.Add<ug_test_steps>();
  auto* pass = h.Add<ug_test_pass>();
  h.Connect(src, 0, pass, 0);
  h.Start();
  h.Run(300, 64);
  ASSERT_FALSE(h.IsAwake(pass));
  pass->Suspend();
  src->Step(400, 0.5f);
  src->Step(600, 0.25f);
  src->Step(700, 0.125f);
  // The clock runs from 300 to 800 and passes all three steps. Their events queue up at pass,
  // which must neither run nor let the queue grow with each one.
  h.Run(500, 64);  // the changes reach pass while suspended
  EXPECT_FALSE(h.IsAwake(pass));
  // Of the stale events only the newest stays, beside the current one.
  ASSERT_EQ(pass->EventCount(), 2);
  // The change at 400 is gone, leaving those at 600 and 700.
  EXPECT_EQ(pass->FirstEvent()->time_stamp, 600);
  pass->Resume();
  EXPECT_TRUE(h.IsAwake(pass));
}

TEST(UgBase, GetPlugOutOfRangeThrows) {
  GraphHarness h(64);
  auto* m = h.Add<ug_runs>();
  EXPECT_THROW(m->GetPlug(-1), std::out_of_range);
  // The module has two plugs, so 2 is the first index past the end.
  EXPECT_THROW(m->GetPlug(2), std::out_of_range);
  EXPECT_EQ(m->FindPlug("Out"), m->GetPlug(1));
  // An unknown name gives null, unlike a bad index, which throws.
  EXPECT_EQ(m->FindPlug("Nope"), nullptr);
}

TEST(Plug, TransmitStateDropsRepeats) {
  GraphHarness h(64);
  auto* a = h.Add<ug_runs>();
  auto* b = h.Add<ug_runs>();
  h.Connect(a, 1, b, 0);
  UPlug* out = a->GetPlug(1);
  // Starts from a known state, so that the first run message counts as a change and only its
  // repeat is dropped.
  out->SetState(ST_STOP);
  out->TransmitState(5, ST_RUN);
  out->TransmitState(5, ST_RUN);
  EXPECT_EQ(b->EventCount(), 1);
  out->TransmitState(6, ST_STATIC);
  out->TransmitState(6, ST_STATIC);  // second static of an audio plug at one sample
  EXPECT_EQ(b->EventCount(), 2);
  // Sending static leaves the plug stopped, so comparing with the stored state would not catch the
  // repeat at sample 6.
  EXPECT_EQ(out->State(), ST_STOP);

  struct ug_float : ug_base {
    ug_base* Create() override { return new ug_float(); }
    void DescribePlugs(InterfaceObjectArray& l) override {
      l.emplace_back(&v, 0, "Out", DR_OUT, DT_FLOAT, "0", "", 0, "", nullptr);
      l.emplace_back(&w, 0, "In", DR_IN, DT_FLOAT, "0", "", 0, "", nullptr);
    }
    float v = 0, w = 0;
  };
  auto* f = h.Add<ug_float>();
  auto* g = h.Add<ug_float>();
  // This module lists its output first, so the input is plug 1, the reverse of ug_runs.
  h.Connect(f, 0, g, 1);
  f->GetPlug(0)->TransmitState(6, ST_STATIC);
  f->GetPlug(0)->TransmitState(6, ST_STATIC);  // float plugs send both
  EXPECT_EQ(g->EventCount(), 2);
}

TEST(Plug, DeletingAConnectorDropsItsQueuedStateEvents) {
  GraphHarness h(64);
  auto* a = h.Add<ug_runs>();
  auto* b = h.Add<ug_runs>();
  connector* c = h.Connect(a, 1, b, 0);
  a->GetPlug(1)->TransmitState(5, ST_RUN);
  ASSERT_EQ(b->EventCount(), 1);
  // State events are handed to the module together with their connector, so one left in b's queue
  // would point to freed memory. Deleting also detaches the connector from the plugs at both ends.
  delete c;
  EXPECT_EQ(b->EventCount(), 0);
  EXPECT_FALSE(a->GetPlug(1)->IsConnected());
  EXPECT_FALSE(b->GetPlug(0)->IsConnected());
}

TEST(Descriptor, AudioInputFlagsAndRanges) {
  InterfaceObject in(nullptr, 0, "In", DR_IN, DT_FSAMPLE, "0", "", 0, "", nullptr);
  InterfaceObject novoice(nullptr, 0, "In", DR_IN, DT_FSAMPLE, "0", "", 0x200, "", nullptr);
  InterfaceObject out(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", nullptr);
  EXPECT_EQ(in.GetFlags(), 0x1u);
  // The descriptor's 0x200 replaces the 0x1 that a plain audio input gets by itself, and an output
  // gets neither.
  EXPECT_EQ(novoice.GetFlags(), 0x200u);
  EXPECT_FALSE(novoice.CarriesVoice());
  EXPECT_EQ(out.GetFlags(), 0u);

  struct {
    const char* text;
    double want[4];
  } cases[] = {{"1 2", {100, 0, 10, 0}},
               {"5 1 3 2", {5, 1, 3, 2}},
               {"5,-5,5,-5", {5, -5, 5, -5}},
               {"1 2 3 4 5", {100, 0, 10, 0}}};
  // Only a text with exactly four numbers is used, separated by spaces or commas. With two or five
  // numbers the whole range falls back to 100, 0, 10, 0.
  for (auto& c : cases) {
    InterfaceObject d(nullptr, 0, "x", DR_IN, DT_FSAMPLE, "", c.text, 0, "", nullptr);
    double r[4];
    d.GetRange(r);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.want[i]) << c.text;
  }
  // Values outside the known ones give a fixed text instead of null, so callers can print the
  // result directly.
  EXPECT_STREQ(GetStatString(7), "GetStatString ERROR");
  EXPECT_STREQ(DirectionName(9), "unknowen");
}

}  // namespace
