// Timed events: one record per change that must land at a given sample
// (plug state, MIDI, notification, program change, deferred call). Events come
// from a pool owned by the scheduler instance, so posting and applying them
// never touches the heap once the pool is warm. Audio thread only (and the GUI
// thread while the engine is not processing).
#pragma once

#include <cstdint>
#include <vector>

enum ug_event_type : int32_t {
  UET_STAT_CHANGE = 0,
  UET_SUSPEND = 1,
  UET_MIDI = 2,
  UET_RUN_FUNCTION = 3,
  UET_IO_FUNC = 4,
  UET_UI_NOTIFY = 5,
  UET_PROG_CHANGE = 6,
  UET_NOTE_ON = 7,
  UET_NOTE_OFF = 8,
  UET_NOTE_RETRIGGER = 9,
  UET_MIDI_CONTROLLER = 15,
  UET_SET_PLUG_VALUE = 20,
  UET_CALL_MEMBER = 21,
};

// Diagnostic name of types 0 to 6; "" for the others.
const char* EventTypeName(int32_t type);

class EventPool;

struct ug_event {
  ug_event() = default;
  ug_event(int64_t time, int32_t type, int32_t p1, int32_t p2, void* pointer, void* extra)
      : time_stamp(time), event_type(type), parm1(p1), ptr(pointer), parm2(p2), data(extra) {}

  int64_t time_stamp = 0;  // sample clock at which the event takes effect
  int32_t event_type = 0;
  int32_t parm1 = 0;
  void* ptr = nullptr;   // connector, voice, input, member routine, ...
  int32_t parm2 = 0;     // for floats: the bit pattern
  void* data = nullptr;  // owned block (std::malloc), freed with the event
  // UET_CALL_MEMBER: the member routine (a member pointer is two words here,
  // too wide for the pointer field).
  alignas(8) unsigned char routine[16] = {};

  ug_event* next = nullptr;   // queue link
  EventPool* pool = nullptr;  // where the record goes back to; null: heap
};

// Hands out event records from chunks and takes them back. The free list only
// grows (in chunks) when it runs dry, so steady-state traffic allocates nothing.
class EventPool {
 public:
  explicit EventPool(int initial = 0);
  ~EventPool();
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  ug_event* Acquire(int64_t time, int32_t type, int32_t parm1, int32_t parm2, void* pointer,
                    void* data);
  void Reserve(int count);
  int Capacity() const { return capacity_; }
  int InUse() const { return in_use_; }

 private:
  friend void ReleaseEvent(ug_event* e);
  void Give(ug_event* e);
  void Grow(int count);

  ug_event* free_ = nullptr;
  std::vector<ug_event*> chunks_;
  int capacity_ = 0;
  int in_use_ = 0;
};

// Frees the event's data block and returns the record to its pool (or the heap).
void ReleaseEvent(ug_event* e);

// A new event from the pool, or from the heap when there is none.
ug_event* NewEvent(EventPool* pool, int64_t time, int32_t type, int32_t parm1, int32_t parm2,
                   void* pointer = nullptr, void* data = nullptr);
