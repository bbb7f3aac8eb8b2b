// The refresh queue between an audio thread that requests refreshes and
// the GUI thread that drains: every request is followed by a refresh, no
// object is refreshed more often than requested, and nothing races (this
// folder also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/queues/refresh_queue.h"

namespace {

struct Counter : Refreshable {
  void Refresh() override {
    refreshed.fetch_add(1, std::memory_order_relaxed);
    seen = published.load(std::memory_order_acquire);
  }
  std::atomic<int> refreshed{0};
  std::atomic<int> published{0};
  int seen = 0;  // GUI thread only
};

}  // namespace

TEST(ThreadedRefreshQueue, EveryRequestIsFollowedByARefresh) {
  constexpr int kObjects = 8;
  constexpr int kRounds = 20000;
  std::vector<Counter> objects(kObjects);
  RefreshQueue queue;
  std::atomic<bool> done{false};
  std::atomic<int> accepted{0};

  std::thread audio([&] {
    for (int round = 1; round <= kRounds; ++round) {
      Counter& c = objects[static_cast<std::size_t>(round % kObjects)];
      c.published.store(round, std::memory_order_release);
      if (queue.Push(&c)) accepted.fetch_add(1, std::memory_order_relaxed);
    }
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) queue.Drain();
  audio.join();
  queue.Drain();

  int refreshed = 0;
  for (Counter& c : objects) {
    refreshed += c.refreshed.load();
    EXPECT_FALSE(c.IsQueued());
    // The last refresh saw the last value published before it was asked.
    EXPECT_EQ(c.seen, c.published.load());
  }
  EXPECT_EQ(refreshed, accepted.load());
  EXPECT_LE(refreshed, kRounds);
}
