// EventProcessor: anything the scheduler runs on the audio thread. It owns a
// time-ordered queue of events (equal stamps keep their arrival order) and
// carries what the scheduler needs to hold it in its active list: the asleep
// flag, the list links, the 64-bit sample clock and the sort order.
// Audio thread only; the queue has no lock.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/ug_event.h"

class MvAudioMaster;
class ug_base;
struct connector;

// Objects start on a cache line, so that the fields a run reads share as
// few lines as they can.
class alignas(64) EventProcessor {
 public:
  explicit EventProcessor(MvAudioMaster* master = nullptr);
  virtual ~EventProcessor();
  EventProcessor(const EventProcessor&) = delete;
  EventProcessor& operator=(const EventProcessor&) = delete;

  // Puts the object back into its master's active list when it sleeps.
  virtual void Wake();
  virtual void DoProcess(int /*n*/) {}
  virtual void OnNotify(int /*code*/, int /*value*/) {}
  virtual void HandleEvent(ug_event* /*e*/) {}

  // Takes ownership. With wake, a sleeping object that is not suspended is
  // woken first. An event stamped before the object's clock is due now.
  void AddEvent(ug_event* e, bool wake);
  // An event from the master's pool, queued (see AddEvent).
  void PostEvent(int64_t time, int32_t type, int32_t parm1, int32_t parm2, void* pointer = nullptr,
                 void* data = nullptr, bool wake = true);
  ug_event* MakeEvent(int64_t time, int32_t type, int32_t parm1, int32_t parm2,
                      void* pointer = nullptr, void* data = nullptr);
  void ClearEvents();
  // Moves queued events older than t up to t, then sets the clock.
  void SetSampleClock(int64_t t);
  // For a suspended module: of the stale state events of the connector (before
  // the master's grid point) only the newest stays queued.
  void PruneStateEvents(const connector* c);
  // Drops every queued state event of the connector.
  void RemoveStateEvents(const connector* c);

  bool HasEvents() const { return events_head_ != nullptr; }
  const ug_event* FirstEvent() const { return events_head_; }
  // The first event's stamp, kNoEvent when none is queued.
  static constexpr int64_t kNoEvent = INT64_MAX;
  int64_t NextEventTime() const { return next_event_time_; }
  int EventCount() const;

  int64_t SampleClock() const { return sample_clock_; }
  MvAudioMaster* AudioMaster() const { return audio_master_; }
  void SetAudioMaster(MvAudioMaster* m) { audio_master_ = m; }
  bool IsAsleep() const { return asleep_; }
  bool IsActive() const { return active_; }
  EventProcessor* next_active() const { return next_; }
  int32_t SortOrder() const { return sort_order_; }
  void SetSortOrder(int32_t s) {
    sort_order_ = s;
    if (grouped_) NoteScheduleChange();
  }
  // One below the computed order: the object then shares its order with
  // modules it may feed, and runs before them only by its place in the list.
  void LowerSortOrder() {
    --sort_order_;
    order_lowered_ = true;
    if (grouped_) NoteScheduleChange();
  }
  uint32_t Flags() const { return flags_; }
  void SetFlag(uint32_t f) { flags_ |= f; }
  void ClearFlag(uint32_t f) { flags_ &= ~f; }

  // A routine that runs several objects over one run in a single call, each
  // with the result its own routine would give. The master hands it
  // group[0..n): neighbours in the active list with the same group function
  // and key, the same clock and no event due before the run's end. `offset`
  // is the run's start within the sub-block.
  using group_func = void (*)(EventProcessor* const* group, int n, int offset, int count);
  group_func GroupFunction() const { return group_function_; }
  // The most objects a group function is handed at once.
  static constexpr int kMaxGroup = 16;

 protected:
  friend class MvAudioMaster;

  ug_event* PopEvent() {
    ug_event* e = events_head_;
    events_head_ = e->next;
    if (events_head_) {
      next_event_time_ = events_head_->time_stamp;
    } else {
      events_tail_ = nullptr;
      next_event_time_ = kNoEvent;
    }
    if (grouped_) NoteScheduleChange();
    return e;
  }
  // After the queue changed other than at its head.
  void UpdateNextEventTime() {
    next_event_time_ = events_head_ ? events_head_->time_stamp : kNoEvent;
    if (grouped_) NoteScheduleChange();
  }
  // Something that decides which objects may run in a group changed (the
  // routine, the clock, the first event's stamp, the sort order): the groups
  // the master keeps are gathered again. Objects with a group form call it.
  void NoteScheduleChange();

  // A process routine of a module (ug_base::process_func), called by the
  // scheduler.
  using run_func = void (ug_base::*)(int offset, int count);

  // Line 0 (after the vtable pointer): what the slice walk and the group
  // gathering read of every object.
  EventProcessor* next_ = nullptr;
  int64_t sample_clock_ = 0;  // the next sample this object will process
  // The first queued event's stamp (kNoEvent with none): the walk learns
  // whether an event is due without reading the event.
  int64_t next_event_time_ = kNoEvent;
  const void* group_key_ = nullptr;  // objects run together share it
  run_func run_ = nullptr;           // the current process routine
  int32_t sort_order_ = -1;          // -1 not computed, -2 being computed
  // The scheduler may run the object's routine itself instead of calling
  // DoProcess when no event is due (ug_base's DoProcess, not overridden).
  bool direct_run_ = false;
  bool grouped_ = false;  // the routine has a group form (group_function_)
  bool asleep_ = false;
  bool active_ = false;  // linked into the active list

  // Line 1: what a group's leader reads to run its kept group, then the
  // event queue. A routine has one group form: objects with the same
  // routine, key and sort order share it.
  group_func group_function_ = nullptr;
  // As the leader of a group run: the master's schedule epoch when the group
  // was found, the members' earliest queued event, what followed the last
  // member, and the group itself (lines 2 and 3, the leader first). While the
  // epoch is the same nothing that decides membership has changed: the
  // members still follow the leader in the list, with its routine, key and
  // clock, so they run again without being looked at.
  uint64_t kept_epoch_ = 0;
  int64_t kept_due_ = 0;
  EventProcessor* kept_after_ = nullptr;
  int32_t kept_count_ = 0;
  uint32_t flags_ = 0;
  ug_event* events_head_ = nullptr;
  EventProcessor* prev_ = nullptr;
  ug_event* events_tail_ = nullptr;

  EventProcessor* kept_[kMaxGroup] = {};

  MvAudioMaster* audio_master_ = nullptr;
  bool order_lowered_ = false;
};
