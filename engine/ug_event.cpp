// Event records and their per-scheduler pool.
#include "engine/ug_event.h"

#include <cstdlib>

const char* EventTypeName(int32_t type) {
  switch (type) {
    case UET_STAT_CHANGE:
      return "UET_STAT_CHANGE";
    case UET_SUSPEND:
      return "UET_SUSPEND";
    case UET_MIDI:
      return "UET_MIDI";
    case UET_RUN_FUNCTION:
      return "UET_RUN_FUNCTION";
    case UET_IO_FUNC:
      return "UET_IO_FUNC";
    case UET_UI_NOTIFY:
      return "UET_UI_NOTIFY";
    case UET_PROG_CHANGE:
      return "UET_PROG_CHANGE";
    default:
      return "";
  }
}

EventPool::EventPool(int initial) {
  if (initial > 0) Grow(initial);
}

EventPool::~EventPool() {
  for (ug_event* chunk : chunks_) delete[] chunk;
}

// The chunk is linked back to front, so a chunk of 4 is handed out as records 0, 1, 2, 3, followed
// by those that were free before. Chunks are added but not moved, so pointers to records in use
// stay valid.
void EventPool::Grow(int count) {
  auto* chunk = new ug_event[count];
  chunks_.push_back(chunk);
  for (int i = count - 1; i >= 0; --i) {
    chunk[i].next = free_;
    free_ = &chunk[i];
  }
  capacity_ += count;
}

void EventPool::Reserve(int count) {
  // count is what must be free on top of the records in use: with 256 made, 200 out and 100 asked
  // for, 56 are free and 44 are added.
  if (capacity_ - in_use_ < count) Grow(count - (capacity_ - in_use_));
}

ug_event* EventPool::Acquire(int64_t time, int32_t type, int32_t parm1, int32_t parm2,
                             void* pointer, void* data) {
  if (!free_) Grow(capacity_ < 256 ? 256 : capacity_);  // not real-time safe: only when dry
  ug_event* e = free_;
  // The link is read before the record is overwritten. The overwrite also clears pool, so it is
  // set again below; without it ReleaseEvent would delete a record that lies inside a chunk.
  free_ = e->next;
  *e = ug_event(time, type, parm1, parm2, pointer, data);
  e->pool = this;
  ++in_use_;
  return e;
}

void EventPool::Give(ug_event* e) {
  e->next = free_;
  free_ = e;
  --in_use_;
}

void ReleaseEvent(ug_event* e) {
  // Freed before the record goes back, since the next Acquire overwrites the pointer.
  if (e->data) {
    std::free(e->data);
    e->data = nullptr;
  }
  if (e->pool)
    e->pool->Give(e);
  else
    delete e;
}

ug_event* NewEvent(EventPool* pool, int64_t time, int32_t type, int32_t parm1, int32_t parm2,
                   void* pointer, void* data) {
  if (pool) return pool->Acquire(time, type, parm1, parm2, pointer, data);
  return new ug_event(time, type, parm1, parm2, pointer, data);
}
