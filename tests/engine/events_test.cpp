// Event queue: ordering, clock moves, pruning, ownership.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio_master.h"
#include "engine/event_processor.h"
#include "engine/uplug.h"

namespace {

// Posts events to an EventProcessor and walks its linked list from FirstEvent to see what order,
// stamps and records remain. The queue is sorted by time stamp, and moving the sample clock,
// pruning or removing events must keep both that order and the separately held NextEventTime
// right. Records come from the master's pool when there is a master, so the last cases count the
// records in use to see that each one goes back.
std::vector<int64_t> Times(const EventProcessor& p) {
  std::vector<int64_t> out;
  for (const ug_event* e = p.FirstEvent(); e; e = e->next) out.push_back(e->time_stamp);
  return out;
}

std::vector<int32_t> Parm1s(const EventProcessor& p) {
  std::vector<int32_t> out;
  for (const ug_event* e = p.FirstEvent(); e; e = e->next) out.push_back(e->parm1);
  return out;
}

TEST(EventQueue, OrdersByTimeAndKeepsArrivalOrderForEqualStamps) {
  MvAudioMaster master;
  EventProcessor p(&master);
  // parm1 numbers the events in posting order, which is what tells the ones stamped 50 apart
  // afterwards.
  p.PostEvent(50, UET_UI_NOTIFY, 1, 0, nullptr, nullptr, false);
  p.PostEvent(50, UET_UI_NOTIFY, 2, 0, nullptr, nullptr, false);
  p.PostEvent(70, UET_UI_NOTIFY, 3, 0, nullptr, nullptr, false);
  p.PostEvent(10, UET_UI_NOTIFY, 4, 0, nullptr, nullptr, false);  // before all: head
  p.PostEvent(50, UET_UI_NOTIFY, 5, 0, nullptr, nullptr, false);  // after the other 50s
  p.PostEvent(99, UET_UI_NOTIFY, 6, 0, nullptr, nullptr, false);  // after all: tail
  EXPECT_EQ(Times(p), (std::vector<int64_t>{10, 50, 50, 50, 70, 99}));
  EXPECT_EQ(Parm1s(p), (std::vector<int32_t>{4, 1, 2, 5, 3, 6}));
}

TEST(EventQueue, SetSampleClockMovesOlderEventsUp) {
  MvAudioMaster master;
  EventProcessor p(&master);
  // parm1 repeats the original stamp, so after the move it shows that 90 still comes before 95
  // although both are now stamped 100.
  for (int t : {90, 95, 120}) p.PostEvent(t, UET_UI_NOTIFY, t, 0, nullptr, nullptr, false);
  p.SetSampleClock(100);
  EXPECT_EQ(Times(p), (std::vector<int64_t>{100, 100, 120}));
  EXPECT_EQ(Parm1s(p), (std::vector<int32_t>{90, 95, 120}));
  EXPECT_EQ(p.SampleClock(), 100);
}

TEST(EventQueue, LateEventIsDueNow) {
  MvAudioMaster master;
  EventProcessor p(&master);
  p.SetSampleClock(500);
  // The clock stands at 500, so a stamp of 20 is raised to 500 on posting; the queue holds nothing
  // older than its clock.
  p.PostEvent(20, UET_UI_NOTIFY, 0, 0, nullptr, nullptr, false);
  EXPECT_EQ(Times(p), (std::vector<int64_t>{500}));
}

TEST(EventQueue, PruneKeepsNewestStaleStateEventPerConnector) {
  MvAudioMaster master;
  master.SetSubBlockSize(64);
  master.Open(nullptr);
  master.Process(200);  // grid point 192
  EventProcessor p(&master);
  // No connector lives at these addresses. They serve as identities to compare, so the calls used
  // here must not read through them.
  connector* a = reinterpret_cast<connector*>(0x1000);
  connector* b = reinterpret_cast<connector*>(0x2000);
  p.PostEvent(10, UET_STAT_CHANGE, ST_STATIC, 1, a, nullptr, false);
  p.PostEvent(20, UET_STAT_CHANGE, ST_RUN, 2, a, nullptr, false);
  p.PostEvent(25, UET_STAT_CHANGE, ST_STATIC, 3, b, nullptr, false);
  p.PostEvent(30, UET_STAT_CHANGE, ST_STATIC, 4, a, nullptr, false);
  p.PostEvent(300, UET_STAT_CHANGE, ST_STATIC, 5, a, nullptr, false);  // not stale
  // Stale means before the grid point 192. For a those are 10, 20 and 30, of which only the
  // newest, parm2 4, stays. The event at 25 is stale too but belongs to b, which this call leaves
  // alone.
  p.PruneStateEvents(a);
  std::vector<int32_t> kept;
  for (const ug_event* e = p.FirstEvent(); e; e = e->next) kept.push_back(e->parm2);
  EXPECT_EQ(kept, (std::vector<int32_t>{3, 4, 5}));
}

// The stamp kept for the scheduler follows the head through every change.
TEST(EventQueue, NextEventTimeFollowsTheHead) {
  MvAudioMaster master;
  master.SetSubBlockSize(64);
  master.Open(nullptr);
  master.Process(200);  // grid point 192
  EventProcessor p(&master);
  // Reads the stamp from the list itself, as an independent value to hold against the stored
  // NextEventTime.
  auto head = [&p] {
    return p.FirstEvent() ? p.FirstEvent()->time_stamp : EventProcessor::kNoEvent;
  };
  connector* a = reinterpret_cast<connector*>(0x1000);
  connector* b = reinterpret_cast<connector*>(0x2000);
  EXPECT_EQ(p.NextEventTime(), EventProcessor::kNoEvent);
  p.PostEvent(300, UET_STAT_CHANGE, ST_STATIC, 0, a, nullptr, false);  // into an empty queue
  EXPECT_EQ(p.NextEventTime(), 300);
  p.PostEvent(400, UET_UI_NOTIFY, 0, 0, nullptr, nullptr, false);  // appended
  p.PostEvent(350, UET_UI_NOTIFY, 0, 0, nullptr, nullptr, false);  // in the middle
  EXPECT_EQ(p.NextEventTime(), 300);
  p.PostEvent(20, UET_STAT_CHANGE, ST_RUN, 0, b, nullptr, false);  // a new head
  EXPECT_EQ(p.NextEventTime(), 20);
  p.PostEvent(10, UET_STAT_CHANGE, ST_RUN, 0, a, nullptr, false);
  p.PostEvent(30, UET_STAT_CHANGE, ST_RUN, 0, a, nullptr, false);
  // Of a's stale events at 10 and 30 the later one stays, so b's event at 20 becomes the head.
  p.PruneStateEvents(a);  // drops the stale one at 10
  EXPECT_EQ(p.NextEventTime(), head());
  EXPECT_EQ(p.NextEventTime(), 20);
  p.RemoveStateEvents(b);  // the head goes
  EXPECT_EQ(p.NextEventTime(), 30);
  p.SetSampleClock(40);  // moves the head up
  EXPECT_EQ(p.NextEventTime(), 40);
  p.SetSampleClock(40);
  EXPECT_EQ(p.NextEventTime(), head());
  // Takes out both of a's events, the one moved up to 40 and the one at 300, and leaves the two UI
  // events at 350 and 400.
  p.RemoveStateEvents(a);
  EXPECT_EQ(p.NextEventTime(), 350);
  p.ClearEvents();
  EXPECT_EQ(p.NextEventTime(), EventProcessor::kNoEvent);
}

TEST(EventQueue, DestroyingFreesEventsAndTheirData) {
  MvAudioMaster master;
  // Counted first because the master may already hold events of its own; only the difference
  // matters.
  const int before = master.Events().InUse();
  {
    EventProcessor p(&master);
    for (int i = 0; i < 5; ++i)
      p.PostEvent(i, UET_UI_NOTIFY, 0, 0, nullptr, std::malloc(32), false);
    EXPECT_EQ(master.Events().InUse(), before + 5);
  }
  EXPECT_EQ(master.Events().InUse(), before);  // the data blocks: LeakSanitizer
}

TEST(EventQueue, HeapEventsWithoutAMaster) {
  // With a null master there is no master pool to draw on, yet posting and clearing must still
  // work and free the data block.
  EventProcessor p(nullptr);
  p.PostEvent(3, UET_UI_NOTIFY, 0, 0, nullptr, std::malloc(8), false);
  p.ClearEvents();
  EXPECT_FALSE(p.HasEvents());
}

TEST(EventPool, SteadyTrafficReusesRecords) {
  EventPool pool(4);
  for (int round = 0; round < 1000; ++round) {
    // Two records are live at a time, 2000 are acquired in all, and the capacity stays at 4, so
    // released records must be handed out again.
    ug_event* a = pool.Acquire(round, 0, 0, 0, nullptr, nullptr);
    ug_event* b = pool.Acquire(round, 0, 0, 0, nullptr, nullptr);
    ReleaseEvent(a);
    ReleaseEvent(b);
  }
  EXPECT_EQ(pool.Capacity(), 4);
  EXPECT_EQ(pool.InUse(), 0);
}

}  // namespace
