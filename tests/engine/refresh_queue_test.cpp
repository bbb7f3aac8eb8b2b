// The refresh queue: at most one entry per object, arrival order, objects
// queued again during a drain handled in the same pass, Clear drops
// entries without refreshing.
#include "engine/queues/refresh_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Recorder : Refreshable {
  Recorder(std::string* log_, char name_) : log(log_), name(name_) {}
  void Refresh() override {
    *log += name;
    if (on_refresh) on_refresh();
  }
  std::string* log;
  char name;
  std::function<void()> on_refresh;
};

}  // namespace

TEST(RefreshQueue, EachObjectOnceInArrivalOrder) {
  std::string log;
  Recorder a(&log, 'a'), b(&log, 'b'), c(&log, 'c');
  RefreshQueue queue;
  queue.Drain();  // nothing to call
  EXPECT_EQ(log, "");
  EXPECT_TRUE(queue.Push(&b));
  EXPECT_TRUE(queue.Push(&a));
  EXPECT_FALSE(queue.Push(&b));  // already queued
  EXPECT_TRUE(queue.Push(&c));
  EXPECT_FALSE(queue.Push(nullptr));
  EXPECT_TRUE(b.IsQueued());
  queue.Drain();
  EXPECT_EQ(log, "bac");
  EXPECT_FALSE(b.IsQueued());
  EXPECT_TRUE(queue.Empty());
  queue.Drain();
  EXPECT_EQ(log, "bac");
}

TEST(RefreshQueue, ObjectsQueuedDuringADrainAreRefreshedInTheSamePass) {
  std::string log;
  Recorder a(&log, 'a'), b(&log, 'b');
  RefreshQueue queue;
  int again = 1;
  // a queues itself once more and b while it refreshes.
  a.on_refresh = [&] {
    if (again-- > 0) queue.Push(&a);
    queue.Push(&b);
  };
  queue.Push(&a);
  queue.Drain();
  EXPECT_EQ(log, "aab");
  EXPECT_TRUE(queue.Empty());
}

TEST(RefreshQueue, ClearDropsEntriesAndAcceptsThemAgain) {
  std::string log;
  Recorder a(&log, 'a'), b(&log, 'b');
  RefreshQueue queue;
  queue.Push(&a);
  queue.Push(&b);
  queue.Clear();
  EXPECT_FALSE(a.IsQueued());
  EXPECT_TRUE(queue.Empty());
  queue.Drain();
  EXPECT_EQ(log, "");
  EXPECT_TRUE(queue.Push(&a));
  queue.Drain();
  EXPECT_EQ(log, "a");
}
