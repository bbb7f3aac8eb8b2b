// MvAudioMaster: the scheduler of one engine instance. A host block is cut at
// a fixed grid of sub-blocks counted from engine start; in each slice every
// awake module runs in execution order (sources first). Sleeping modules are
// not in the active list and cost nothing. The sub-block size, the sample rate
// and the event pool belong to the instance, so instances with different host
// block sizes run side by side.
// Process, the active list and the pool: audio thread. The flags that the GUI
// thread sets (pending, drain request, ...) are atomics.
// Group runs: the voice copies of one module (same routine, group key and
// sort order, same clock, no event due in the slice) are contiguous in the
// active list, and the first of them, the leader, runs them all in one call
// of the routine's group form, which works across voices (vector lanes)
// instead of one voice at a time. The leader keeps the group it gathered
// (kept_, kept_count_, kept_after_, kept_due_) with the master's schedule
// epoch; while the epoch is unchanged (no link of the active list, routine,
// clock or sort order that decides membership moved: ScheduleChanged and
// every list change bump it) and no member's event falls due, the next
// slice runs the kept group without looking at its members. Otherwise
// RunGroup gathers it again. Output is the same with groups off
// (SetGroupRuns), sample for sample.
// GUI messages reach DSP targets through the master's GUI-to-DSP queue. They
// run on the audio thread at the next block start while the engine runs in
// deferred mode; otherwise at once on the writer's thread, but only while the
// audio thread is outside Process: the two sides take the engine by a
// handshake in which the audio thread never waits (a block that meets a
// GUI-thread handler is skipped and reported by Process).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/event_processor.h"
#include "engine/host_value_route.h"
#include "engine/ug_event.h"
#include "platform/mfc/types.h"
#include "platform/vst2/aeffect.h"

class ExpressionVariables;
class LookupTableRegistry;
class ug_base;
class USampBlock;
class dsp_msg_target;
class ui_msg_stream;
class ui_to_dsp_que;
class lock_free_fifo;
class CFile;

// What the scheduler asks of the application that owns it.
class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // Audio thread; hands the text to the GUI thread.
  virtual void ShowEngineMessage(const std::string& text) = 0;
  // The host's time record for the filter, or null when it has none.
  virtual const VstTimeInfo* GetHostTimeInfo(int32_t /*filter*/) { return nullptr; }
  // The outer VST host's callback with these arguments; 0 without one.
  virtual VstIntPtr CallHost(VstInt32 /*opcode*/, VstInt32 /*index*/, VstIntPtr /*value*/,
                             void* /*ptr*/, float /*option*/) {
    return 0;
  }
  // The DSP-to-GUI queue (the application's), or null when there is none.
  virtual lock_free_fifo* DspToGuiQueue() { return nullptr; }
  // A name from the document completed with the application's path rules:
  // '\' read as '/', ".extension" added when it has none, the default
  // folder in front of a relative name. Without an application the name
  // stays relative to the working folder.
  virtual std::string ResolveDataPath(const std::string& name, const std::string& extension);
  // A data file for reading: ResolveDataPath on disk, else (the application)
  // a file embedded in the document; null when neither opens.
  virtual std::unique_ptr<CFile> OpenHostDataFile(const std::string& name,
                                                  const std::string& extension, UINT open_flags);
  // GUI thread: a command module's command line to run in `folder`. The
  // application queues it for its idle calls (a few starts each); without
  // one it starts at once. Either way the start is reported.
  virtual void StartCommand(const std::string& line, const std::string& folder);
};

class MvAudioMaster : public EventProcessor {
 public:
  static constexpr int kDefaultSubBlockSize = 128;
  static constexpr int kInitialEvents = 1024;

  explicit MvAudioMaster(EngineHost* host = nullptr);
  ~MvAudioMaster() override;

  void HandleEvent(ug_event*) override {}

  // The application that owns this engine, or null.
  EngineHost* Host() const { return host_; }

  // Sub-block size for a host's maximum block size; a size of 0 or less gives
  // the default.
  static int ChooseSubBlockSize(int host_block_size);
  // Configure before the modules are built; both stay fixed while running.
  void SetBlockSize(int host_block_size) { sub_block_size_ = ChooseSubBlockSize(host_block_size); }
  void SetSubBlockSize(int s) { sub_block_size_ = s > 0 ? s : kDefaultSubBlockSize; }
  int SubBlockSize() const { return sub_block_size_; }
  void SetSampleRate(double rate) { sample_rate_ = rate; }
  double SampleRate() const { return sample_rate_; }

  // Resets the clocks and opens the root (which opens everything inside).
  void Open(ug_base* root);
  // One host block of n samples. False (nothing processed, the clock stays)
  // only when a GUI-thread message handler held the engine at that moment;
  // the caller then outputs silence for the block.
  bool Process(int n);

  // Whether voice copies that can run as a group do (on by default; off
  // runs every module alone, for comparison). Not while processing.
  void SetGroupRuns(bool on) { group_runs_ = on; }
  // Something that decides which objects run in a group changed (an object
  // with a group form took or left a routine, moved its clock, changed its
  // first event or sort order): groups kept by their leaders are gathered
  // again.
  void ScheduleChanged() { ++list_epoch_; }
  // Module runs made inside groups so far.
  int64_t GroupedRuns() const { return grouped_runs_; }

  void InsertActive(EventProcessor* m);
  void RemoveActive(EventProcessor* m);
  void WakeModule(EventProcessor* m);
  EventProcessor* ActiveHead() const { return active_head_; }
  int ActiveCount() const;
  EventProcessor* RunningModule() const { return running_module_; }

  int64_t Clock() const { return sample_clock_; }
  int64_t GridPoint() const { return grid_point_; }
  int64_t SliceEnd() const { return slice_end_; }
  int64_t BlockStart() const { return block_start_; }

  EventPool& Events() { return events_; }
  // The named lookup tables of this engine instance. The application object
  // owns them and hands them over before the graph is built; without that the
  // master keeps tables of its own. Building (GUI thread) only.
  void SetLookupTables(LookupTableRegistry* tables) { lookup_tables_ = tables; }
  LookupTableRegistry& LookupTables();
  // The expression variables of this instance's formulas: the document's
  // table, handed over like the lookup tables; without it the master keeps
  // one of its own.
  void SetExpressionVariables(ExpressionVariables* variables) { expression_variables_ = variables; }
  ExpressionVariables& Variables();
  // A sub-block of zeros that unconnected audio inputs read.
  const USampBlock* SilentBlock() const { return silent_block_.get(); }

  // Message targets by 32-bit handle.
  void RegisterTarget(dsp_msg_target* target, uint32_t handle);
  void UnregisterTarget(dsp_msg_target* target);
  dsp_msg_target* FindTarget(uint32_t handle) const;

  // GUI side: a notification for a module, sent as "noti" through the
  // GUI-to-DSP queue to the module's handle. When it is carried out: OnNotify
  // at once while the engine is not running, else UET_UI_NOTIFY at the
  // master's clock. Called by a thread that holds the engine (a handler, or
  // the audio thread) it is carried out directly. A module without a handle
  // cannot be addressed; it is served directly when the engine can be taken,
  // else the notification is dropped and counted.
  void SendNotify(ug_base* module, int code, int value);
  // Reads the "noti" payload for the module and carries it out.
  void OnNotifyMessage(ug_base* module, ui_msg_stream* stream);
  int64_t DroppedNotifies() const { return dropped_notifies_.load(std::memory_order_relaxed); }

  // GUI-to-DSP queue. Written on the GUI thread only.
  ui_to_dsp_que& UiQueue() { return *ui_queue_; }
  // The application's DSP-to-GUI queue, or null.
  lock_free_fifo* GuiQueue() const;
  // Carries out every waiting GUI message (the thread that holds the engine).
  void DrainUiQueue();
  // Carries out the oldest waiting message; false when none waits.
  bool DispatchMessage();
  // A message was completed (GUI thread): deferred while running in deferred
  // mode, else carried out now when the engine can be taken.
  void ServiceUiQueue();
  // Raw message bytes (handle, id, payload) as one message; false when
  // dropped.
  bool WriteUiMessage(const void* bytes, std::size_t count);
  // The GUI-to-DSP queue stayed full: leave deferred mode and carry out its
  // oldest message on this thread. True when a message was carried out.
  bool OnUiQueueOverflow();
  // Whether the calling thread holds the engine (in Process or a GUI claim).
  bool OwnsEngine() const;
  void ShowMessage(const std::string& text);
  void Halt();

  // Opens `file` on the file a document names, with the application's path
  // rules, in `mode` (CFile flags). For reading, any name the rules give.
  // For writing or creating, only the name's final part is used, in the
  // default folder; an empty or absolute name, or one that steps up with
  // "..", is refused. False when it did not open; `error` (when given) then
  // says why. Not real-time safe (file system).
  bool OpenFile(CFile& file, const std::string& name, const std::string& extension, UINT mode,
                std::string* error = nullptr);
  // Where OpenFile would put a file for writing; empty when the name is
  // refused.
  std::string WritePath(const std::string& name, const std::string& extension);
  // A data file for reading (see EngineHost::OpenHostDataFile). Not real-time
  // safe.
  std::unique_ptr<CFile> OpenDataFile(const std::string& name, const std::string& extension,
                                      UINT open_flags);
  // The host's time record adjusted to the current grid point, or null.
  const VstTimeInfo* GetTimeInfo(int32_t filter);
  // Calls the outer VST host's callback (hosted plug-ins, add-on modules);
  // 0 without a host. On the caller's thread.
  VstIntPtr CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float option) {
    return host_ ? host_->CallHost(opcode, index, value, ptr, option) : 0;
  }

  // Flags shared with the GUI thread.
  void SetRunning(bool on) { running_.store(on, std::memory_order_release); }
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  void SetDeferredMode(bool on) { deferred_.store(on, std::memory_order_release); }
  bool IsDeferredMode() const { return deferred_.load(std::memory_order_acquire); }
  bool IsHalted() const { return halted_.load(std::memory_order_acquire); }
  void RequestDrain();
  // Any thread: a host value was parked; the next block start hands the
  // parked values down their routes.
  void RequestParkedParameters();

  // GUI thread, no block running (the engine built and not yet open, or the
  // host's blocks held off): the routes of the host parameters to their DSP
  // twins in this engine, in the order their values are handed down.
  void SetHostRoutes(std::vector<HostRoute> routes) { host_routes_ = std::move(routes); }
  const std::vector<HostRoute>& HostRoutes() const { return host_routes_; }

 private:
  EngineHost* host_;
  int sub_block_size_ = kDefaultSubBlockSize;
  double sample_rate_ = 44100.0;

  int64_t grid_point_ = 0;
  int64_t slice_end_ = 0;
  int64_t block_start_ = 0;
  std::atomic<bool> pending_{false};
  std::atomic<bool> halted_{false};
  std::atomic<bool> drain_request_{false};
  std::atomic<bool> parked_request_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> deferred_{false};
  // Engine handshake: each side announces itself, then looks at the other.
  std::atomic<bool> in_process_{false};
  std::atomic<bool> gui_claim_{false};
  std::atomic<int64_t> dropped_notifies_{0};
  bool draining_ = false;  // touched by the engine's holder only
  bool group_runs_ = true;
  int64_t grouped_runs_ = 0;

  EventProcessor* active_head_ = nullptr;
  // Changes with every change of the active list's links and every
  // ScheduleChanged (kept groups).
  uint64_t list_epoch_ = 1;
  EventProcessor* running_module_ = nullptr;
  EventProcessor* walk_next_ = nullptr;    // the next module of the slice walk
  EventProcessor* insert_hint_ = nullptr;  // the module inserted last (while active)

  EventPool events_;
  std::unique_ptr<USampBlock> silent_block_;
  LookupTableRegistry* lookup_tables_ = nullptr;
  std::unique_ptr<LookupTableRegistry> own_lookup_tables_;
  ExpressionVariables* expression_variables_ = nullptr;
  std::unique_ptr<ExpressionVariables> own_expression_variables_;
  VstTimeInfo time_info_{};
  std::unordered_map<uint32_t, dsp_msg_target*> targets_;
  std::unique_ptr<ui_to_dsp_que> ui_queue_;
  std::vector<HostRoute> host_routes_;

  // The longest group a group function is handed.
  static constexpr int kMaxGroupRun = EventProcessor::kMaxGroup;
  // Gathers m's group (the neighbours that can join it) and runs it over
  // count samples; false (nothing run) when none can join. The walk runs a
  // group kept from the last slice without it.
  [[gnu::noinline]] bool RunGroup(EventProcessor* m, int count);
  // Whether p can join a group run of m's routine (and so its group form)
  // and key, in m's sort order, from m's clock to `end`. Reads p's first
  // cache line only.
  static bool Joins(const EventProcessor* p, const EventProcessor* m, int64_t end);
  // Runs group[0..n) as one group (group[0] leads) and moves the walk past it.
  // `after` is what follows the last member in the list.
  [[gnu::always_inline]] inline void RunGathered(EventProcessor* const* group, int n, int count,
                                                 EventProcessor* after);
  // RunGroup's search past the members that follow the leader: adds the
  // members found further down its sort order's run (from p) to group[0..n),
  // moving each up behind the last; returns the new count.
  [[gnu::noinline]] int GatherFurther(EventProcessor** group, int n, EventProcessor* p,
                                      int64_t end);
  bool ClaimForGui();
  void ReleaseGuiClaim();
  void DeliverNotify(ug_base* module, int code, int value);
  // Audio thread, at a block start: every parked host value to its twin.
  void ApplyHostValues();
};
