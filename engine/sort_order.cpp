// Depth-first walk downstream with an explicit stack (long chains would
// overflow the call stack).
#include "engine/sort_order.h"

#include <algorithm>

#include "engine/mv_exception.h"
#include "engine/ug_base.h"

namespace {
constexpr int32_t kUnset = -1;
constexpr int32_t kInProgress = -2;
constexpr int32_t kRunsEarlyBonus = 200;

struct Frame {
  ug_base* module;
  std::vector<ug_base*> downstream;
  size_t next = 0;
  int32_t highest = -1;  // largest order among the modules it feeds
};

std::vector<ug_base*> Downstream(ug_base* m) {
  std::vector<ug_base*> out;
  for (int i = m->PlugCount() - 1; i >= 0; --i) {
    const UPlug* p = m->GetPlug(i);
    if (p->Direction() != DR_OUT) continue;
    for (const connector* c : p->Connections())
      if (c->output == p && c->input) out.push_back(c->input->UG());
  }
  return out;
}
}  // namespace

void CalcSortOrder(const std::vector<ug_base*>& modules) {
  for (ug_base* m : modules) m->SetSortOrder(kUnset);
  std::vector<Frame> stack;
  for (ug_base* root : modules) {
    if (root->SortOrder() != kUnset) continue;
    root->SetSortOrder(kInProgress);
    stack.push_back({root, Downstream(root)});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.downstream.size()) {
        ug_base* d = f.downstream[f.next++];
        if (d == f.module) throw MvException(MvException::FEEDBACK_PATH, d, d);
        if (d->SortOrder() == kInProgress)
          throw MvException(MvException::FEEDBACK_PATH, d, f.module);
        if (d->SortOrder() == kUnset) {
          d->SetSortOrder(kInProgress);
          stack.push_back({d, Downstream(d)});  // invalidates f
        } else {
          f.highest = std::max(f.highest, d->SortOrder());
        }
        continue;
      }
      int32_t order = f.highest + 1;
      if (f.module->Flags() & UGF_RUNS_EARLY) order += kRunsEarlyBonus;
      f.module->SetSortOrder(order);
      stack.pop_back();
      if (!stack.empty()) stack.back().highest = std::max(stack.back().highest, order);
    }
  }
}
