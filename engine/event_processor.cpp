// Event queue of every scheduled object.
#include "engine/event_processor.h"

#include "engine/audio_master.h"
#include "engine/uplug.h"

namespace {
// Keeps a linked list of events sorted by time stamp, with a head, a tail and a cached first stamp
// that must agree. AddEvent places events by stamp; PopEvent and RemoveIf take them out, and what
// they unlink here goes to ReleaseEvent. When a grouped object's head or clock changes, the master
// is told.
constexpr uint32_t kSuspendedFlag = 0x80;
}

EventProcessor::EventProcessor(MvAudioMaster* master) : audio_master_(master) {}

EventProcessor::~EventProcessor() { ClearEvents(); }

void EventProcessor::Wake() {
  if (asleep_ && audio_master_) audio_master_->WakeModule(this);
  asleep_ = false;
}

ug_event* EventProcessor::MakeEvent(int64_t time, int32_t type, int32_t parm1, int32_t parm2,
                                    void* pointer, void* data) {
  return NewEvent(audio_master_ ? &audio_master_->Events() : nullptr, time, type, parm1, parm2,
                  pointer, data);
}

void EventProcessor::PostEvent(int64_t time, int32_t type, int32_t parm1, int32_t parm2,
                               void* pointer, void* data, bool wake) {
  AddEvent(MakeEvent(time, type, parm1, parm2, pointer, data), wake);
}

void EventProcessor::AddEvent(ug_event* e, bool wake) {
  // Waking comes before the late check, which skips sleeping objects. A suspended object stays
  // asleep and its event keeps its stamp.
  if (wake && asleep_ && !(flags_ & kSuspendedFlag)) Wake();
  // A late event would otherwise give a negative run; it is due now. A sleeping
  // object's clock is stale (moved up when it wakes), so it is left alone.
  if (!asleep_ && e->time_stamp < sample_clock_) e->time_stamp = sample_clock_;
  e->next = nullptr;
  if (!events_head_) {
    events_head_ = events_tail_ = e;
    next_event_time_ = e->time_stamp;
    if (grouped_) NoteScheduleChange();
    return;
  }
  if (events_tail_->time_stamp <= e->time_stamp) {  // the common case: append
    events_tail_->next = e;
    events_tail_ = e;
    return;
  }
  // Strictly earlier only: a stamp equal to the head's goes on to the walk, behind the events
  // already queued with it.
  if (e->time_stamp < events_head_->time_stamp) {
    e->next = events_head_;
    events_head_ = e;
    next_event_time_ = e->time_stamp;
    if (grouped_) NoteScheduleChange();
    return;
  }
  // Stops at the last event not later than e: with 10, 20, 30 queued, a new 20 lands between 20
  // and 30.
  ug_event* p = events_head_;
  while (p->next && p->next->time_stamp <= e->time_stamp) p = p->next;
  e->next = p->next;
  p->next = e;
  if (!e->next) events_tail_ = e;
}

void EventProcessor::ClearEvents() {
  while (events_head_) ReleaseEvent(PopEvent());
}

int EventProcessor::EventCount() const {
  int n = 0;
  for (const ug_event* e = events_head_; e; e = e->next) ++n;
  return n;
}

void EventProcessor::SetSampleClock(int64_t t) {
  // Raising the leading stamps to t keeps the order: 5, 8, 20 with t = 10 become 10, 10, 20. An
  // empty queue holds kNoEvent and skips this.
  if (next_event_time_ < t) {
    for (ug_event* e = events_head_; e && e->time_stamp < t; e = e->next) e->time_stamp = t;
    next_event_time_ = t;
  }
  sample_clock_ = t;
  if (grouped_) NoteScheduleChange();
}

void EventProcessor::NoteScheduleChange() {
  if (audio_master_) audio_master_->ScheduleChanged();
}

namespace {
// Unlinks every event for which drop(e) holds and releases it.
template <typename Pred>
void RemoveIf(ug_event*& head, ug_event*& tail, Pred drop) {
  // prev stays put after a removal, so neighbouring matches unlink correctly. The cached first
  // stamp is not touched; callers follow with UpdateNextEventTime.
  ug_event* prev = nullptr;
  for (ug_event* e = head; e;) {
    // Read before ReleaseEvent, after which e must not be used.
    ug_event* next = e->next;
    if (drop(e)) {
      (prev ? prev->next : head) = next;
      if (tail == e) tail = prev;
      ReleaseEvent(e);
    } else {
      prev = e;
    }
    e = next;
  }
}
}  // namespace

void EventProcessor::PruneStateEvents(const connector* c) {
  const int64_t grid = audio_master_ ? audio_master_->GridPoint() : 0;
  auto stale = [c, grid](const ug_event* e) {
    return e->event_type == UET_STAT_CHANGE && e->ptr == c && e->time_stamp < grid;
  };
  // The queue is in time order, so the last match is the newest. With grid 100 and stamps 40, 70,
  // 120, only 40 is dropped.
  const ug_event* newest = nullptr;
  for (const ug_event* e = events_head_; e; e = e->next)
    if (stale(e)) newest = e;
  if (!newest) return;
  RemoveIf(events_head_, events_tail_, [&](const ug_event* e) { return e != newest && stale(e); });
  UpdateNextEventTime();
}

void EventProcessor::RemoveStateEvents(const connector* c) {
  RemoveIf(events_head_, events_tail_,
           [c](const ug_event* e) { return e->event_type == UET_STAT_CHANGE && e->ptr == c; });
  UpdateNextEventTime();
}
