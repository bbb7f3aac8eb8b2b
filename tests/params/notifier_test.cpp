// Observer broadcasts: order, self-removal, safe broadcasts and going away.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "params/notifier.h"

namespace {

// Each call is logged as id * 100 + code, so listener 2 hearing code 31 logs 231. The action runs
// after the logging and may change the listener list in mid-broadcast.
struct Recorder : Notifiable {
  std::vector<int>* log;
  int id;
  std::function<void(Notifier*, int)> action;
  Recorder(std::vector<int>* l, int i) : log(l), id(i) {}
  void OnNotify(Notifier* from, int code, void*) override {
    log->push_back(id * 100 + code);
    if (action) action(from, code);
  }
};

TEST(Notifier, NotifyCallsInOrderAndSurvivesSelfRemoval) {
  std::vector<int> log;
  Notifier n;
  Recorder a(&log, 1), b(&log, 2), c(&log, 3);
  a.action = [&](Notifier* from, int) { from->RemoveListener(&a); };
  n.AddListener(&a);
  n.AddListener(&b);
  n.AddListener(&c);
  n.Notify(31);
  n.Notify(31);
  // `a` leaves during the first broadcast, yet `b` must not be skipped when the list closes up.
  // The second round starts at 231.
  EXPECT_EQ(log, (std::vector<int>{131, 231, 331, 231, 331}));
}

TEST(Notifier, NotifySafeSkipsRemovedAndNewListeners) {
  std::vector<int> log;
  Notifier n;
  Recorder a(&log, 1), b(&log, 2), c(&log, 3), d(&log, 4);
  a.action = [&](Notifier* from, int) {
    from->RemoveListener(&b);
    from->AddListener(&d);
  };
  n.AddListener(&a);
  n.AddListener(&b);
  n.AddListener(&c);
  n.NotifySafe(9);
  // `b` is removed before its turn and must not be called. `d` joins too late for this broadcast
  // but stays registered for the next.
  EXPECT_EQ(log, (std::vector<int>{109, 309}));
  EXPECT_TRUE(n.Contains(&d));
}

TEST(Notifier, RemoveListenerTakesFirstOfDuplicatesOnly) {
  std::vector<int> log;
  Notifier n;
  Recorder a(&log, 1), b(&log, 2);
  n.RemoveListener(&a);  // absent: nothing
  n.AddListener(&a);
  n.AddListener(&a);
  n.RemoveListener(&a);
  EXPECT_EQ(n.ListenerCount(), 1u);
  n.Notify(7);
  EXPECT_EQ(log, (std::vector<int>{107}));
}

TEST(Notifier, GoingAwayDrainsAndStubbornListenersCannotHangIt) {
  std::vector<int> log;
  Recorder polite(&log, 1), stubborn(&log, 2);
  polite.action = [&](Notifier* from, int) { from->RemoveListener(&polite); };
  {
    Notifier2 n;
    n.AddListener(&polite);
    n.AddListener(&stubborn);
  }
  // Destroying Notifier2 sends code 8 once to each listener, including the one that never removes
  // itself.
  EXPECT_EQ(log, (std::vector<int>{108, 208}));
  log.clear();
  Notifier n;
  n.AddListener(&stubborn);
  // The argument is the code sent, hence 216, and the list is emptied even though the listener
  // stays.
  n.DetachAll(16);
  EXPECT_FALSE(n.HasListeners());
  EXPECT_EQ(log, (std::vector<int>{216}));
  { Notifier2 empty; }  // nothing to call
}

}  // namespace
