// The active list stays in execution order (descending sort order, equal
// orders in insertion order) whatever order modules are inserted and removed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "engine/audio_master.h"
#include "engine/ug_base.h"

namespace {
struct Node : EventProcessor {
  int serial = 0;
};
}  // namespace

TEST(ActiveList, KeepsExecutionOrderUnderRandomInsertAndRemove) {
  MvAudioMaster master;
  master.Open(nullptr);
  std::vector<Node> nodes(300);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> order(0, 20), pick(0, 299);
  int serial = 0;
  for (Node& n : nodes) n.SetSortOrder(order(rng));
  for (int step = 0; step < 5000; ++step) {
    Node& n = nodes[pick(rng)];
    if (n.IsActive()) {
      master.RemoveActive(&n);
    } else {
      n.serial = ++serial;
      master.InsertActive(&n);
    }
    if (step % 97 != 0) continue;
    const Node* prev = nullptr;
    for (EventProcessor* p = master.ActiveHead(); p; p = p->next_active()) {
      const auto* cur = static_cast<const Node*>(p);
      if (prev) {
        ASSERT_GE(prev->SortOrder(), cur->SortOrder()) << step;
        if (prev->SortOrder() == cur->SortOrder()) {
          ASSERT_LT(prev->serial, cur->serial) << step;
        }
      }
      prev = cur;
    }
  }
  for (Node& n : nodes) master.RemoveActive(&n);
}

namespace {
// Copies of one module whose routine has a group form; every run, alone or
// in a group, adds its length to the copy's count.
class GroupedCounter : public ug_base {
 public:
  struct GroupRecord {
    std::vector<GroupedCounter*> members;
  };

  GroupedCounter(GroupedCounter* original, std::vector<GroupRecord>* groups) : groups_(groups) {
    if (original) original_ = original;
    UseGroupForm();
  }
  ug_base* Create() override { return nullptr; }
  void HandleEvent(ug_event*) override { ++events; }
  void UseGroupForm() { SetProcessRoutine(&GroupedCounter::Count, &GroupedCounter::CountGroup); }
  void UsePlainForm() { SetProcessRoutine(&GroupedCounter::Count); }
  bool HasGroupForm() const { return GroupFunction() != nullptr; }

  void Count(int, int count) { samples_run += count; }
  static void CountGroup(EventProcessor* const* group, int n, int, int count) {
    auto* first = static_cast<GroupedCounter*>(group[0]);
    GroupRecord record;
    for (int i = 0; i < n; ++i) {
      auto* c = static_cast<GroupedCounter*>(group[i]);
      c->samples_run += count;
      record.members.push_back(c);
    }
    first->groups_->push_back(std::move(record));
  }

  int64_t samples_run = 0;
  int events = 0;

 private:
  std::vector<GroupRecord>* groups_;
};
}  // namespace

// Group runs stay right while the list changes under them: copies come and
// go, leave and take the group form again, and get events in the middle of
// slices. Every active copy runs each sample once, and a group holds only
// copies that may run together.
TEST(ActiveList, GroupRunsFollowEveryChangeOfTheList) {
  MvAudioMaster master;
  master.SetSubBlockSize(16);
  master.Open(nullptr);
  std::vector<GroupedCounter::GroupRecord> groups;
  std::vector<std::unique_ptr<GroupedCounter>> copies;
  constexpr int kCopies = 40;
  for (int i = 0; i < kCopies; ++i) {
    // Two modules, A (sort order 2) and B (order 1), twenty copies each.
    GroupedCounter* original = i < 2 ? nullptr : copies[i % 2].get();
    copies.push_back(std::make_unique<GroupedCounter>(original, &groups));
    GroupedCounter& c = *copies.back();
    c.SetAudioMaster(&master);
    c.SetSortOrder(i % 2 == 0 ? 2 : 1);
    c.UseGroupForm();  // the key is the original's, now that it is known
    master.InsertActive(&c);
  }
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, kCopies - 1), action(0, 9), block(1, 40);
  std::vector<int64_t> expected(kCopies, 0);
  int64_t grouped = 0;
  for (int step = 0; step < 3000; ++step) {
    for (int k = action(rng) / 3; k > 0; --k) {
      const int i = pick(rng);
      GroupedCounter& c = *copies[i];
      switch (action(rng) % 5) {
        case 0:
          if (c.IsActive())
            master.RemoveActive(&c);
          else
            master.InsertActive(&c);
          break;
        case 1:
          c.UsePlainForm();
          break;
        case 2:
          c.UseGroupForm();
          break;
        default:
          if (c.IsActive()) c.PostEvent(master.Clock() + block(rng) / 2, UET_RUN_FUNCTION, 0, 0);
          break;
      }
    }
    const int n = block(rng);
    groups.clear();
    for (int i = 0; i < kCopies; ++i)
      if (copies[i]->IsActive()) expected[i] += n;
    ASSERT_TRUE(master.Process(n));
    for (int i = 0; i < kCopies; ++i) {
      ASSERT_EQ(copies[i]->samples_run, expected[i]) << "copy " << i << ", step " << step;
      if (copies[i]->IsActive()) {
        ASSERT_EQ(copies[i]->SampleClock(), master.Clock());
      }
    }
    for (const auto& g : groups) {
      grouped += static_cast<int64_t>(g.members.size());
      for (GroupedCounter* c : g.members) {
        EXPECT_TRUE(c->HasGroupForm());
        EXPECT_EQ(c->SortOrder(), g.members[0]->SortOrder());
        EXPECT_EQ(c->GetOriginal(), g.members[0]->GetOriginal());
      }
    }
  }
  EXPECT_GT(grouped, 3000 * 10);  // groups formed most of the time
  int events = 0;
  for (auto& c : copies) {
    events += c->events;
    master.RemoveActive(c.get());
  }
  EXPECT_GT(events, 100);
}
