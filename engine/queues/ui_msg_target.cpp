#include "engine/queues/ui_msg_target.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/queues/msg_queue.h"

namespace {
std::atomic<uint32_t> g_next_handle{1};

struct TargetTable {
  std::mutex lock;
  std::unordered_map<uint32_t, ui_msg_target*> targets;
};
// Not a plain static: targets may outlive static destruction. The reaper
// frees the table when the library unloads (or the process ends) with no
// target left, so a host that loads and unloads the plug-in leaks nothing.
TargetTable*& TablePointer() {
  static TargetTable* table = new TargetTable;
  return table;
}
TargetTable& Table() {
  TargetTable*& t = TablePointer();
  if (t == nullptr) t = new TargetTable;  // a target made after the reaper ran
  return *t;
}
struct TableReaper {
  ~TableReaper() {
    TargetTable*& t = TablePointer();
    if (t != nullptr && t->targets.empty()) {
      delete t;
      t = nullptr;
    }
  }
} g_table_reaper;
}  // namespace

uint32_t AllocateUiHandle() {
  uint32_t h = g_next_handle.fetch_add(1, std::memory_order_relaxed);
  if (h == 0) h = g_next_handle.fetch_add(1, std::memory_order_relaxed);  // after wrap-around
  return h;
}

ui_msg_target::ui_msg_target() : handle_(AllocateUiHandle()) {
  TargetTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  t.targets[handle_] = this;
}

ui_msg_target::~ui_msg_target() {
  TargetTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  t.targets.erase(handle_);
}

ui_msg_target* ui_msg_target::FromHandle(uint32_t handle) {
  TargetTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.targets.find(handle);
  return it == t.targets.end() ? nullptr : it->second;
}

bool DispatchUiMessage(lock_free_fifo& queue) {
  if (!queue.BeginRead()) return false;
  my_msg_que_input_stream s(&queue);
  const uint32_t handle = s.ReadUInt32();
  const uint32_t id = s.ReadUInt32();
  if (!s.Failed())
    if (ui_msg_target* target = ui_msg_target::FromHandle(handle)) target->OnMessage(id, &s);
  queue.EndRead();
  return true;
}
