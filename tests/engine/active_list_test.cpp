// The active list stays in execution order (descending sort order, equal
// orders in insertion order) whatever order modules are inserted and removed.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/audio_master.h"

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
