// MvAudioMaster: the scheduler of one engine instance. A host block is cut at
// a fixed grid of sub-blocks counted from engine start; in each slice every
// awake module runs in execution order (sources first). Sleeping modules are
// not in the active list and cost nothing. The sub-block size, the sample rate
// and the event pool belong to the instance, so instances with different host
// block sizes run side by side.
// Process, the active list and the pool: audio thread. The flags that the GUI
// thread sets (pending, drain request, ...) are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/event_processor.h"
#include "engine/ug_event.h"
#include "platform/vst2/aeffect.h"

class LookupTableRegistry;
class ug_base;
class USampBlock;
class dsp_msg_target;
class ui_msg_stream;

// What the scheduler asks of the application that owns it.
class EngineHost {
public:
  virtual ~EngineHost() = default;
  // Audio thread; hands the text to the GUI thread.
  virtual void ShowEngineMessage(const std::string& text) = 0;
  // Audio thread, at a block start: apply host parameter values parked by
  // setParameter.
  virtual void ApplyParkedParameters() {}
  // The host's time record for the filter, or null when it has none.
  virtual const VstTimeInfo* GetHostTimeInfo(int32_t /*filter*/) { return nullptr; }
  // Drains the GUI-to-DSP queue (the queue and its reader live there).
  virtual void DrainUiQueue() {}
};

class MvAudioMaster : public EventProcessor {
public:
  static constexpr int kDefaultSubBlockSize = 128;
  static constexpr int kInitialEvents = 1024;

  explicit MvAudioMaster(EngineHost* host = nullptr);
  ~MvAudioMaster() override;

  void HandleEvent(ug_event*) override {}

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
  // One host block of n samples.
  void Process(int n);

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
  // A sub-block of zeros that unconnected audio inputs read.
  const USampBlock* SilentBlock() const { return silent_block_.get(); }

  // Message targets by 32-bit handle.
  void RegisterTarget(dsp_msg_target* target, uint32_t handle);
  void UnregisterTarget(dsp_msg_target* target);
  dsp_msg_target* FindTarget(uint32_t handle) const;

  // GUI side: a notification for a module. Runs OnNotify at once while the
  // engine is not running; else queues UET_UI_NOTIFY at the master's clock.
  // Until the GUI-to-DSP queue exists, callers must not run beside Process.
  void SendNotify(ug_base* module, int code, int value);
  void ShowMessage(const std::string& text);
  void Halt();
  // The host's time record adjusted to the current grid point, or null.
  const VstTimeInfo* GetTimeInfo(int32_t filter);

  // Flags shared with the GUI thread.
  void SetRunning(bool on) { running_.store(on, std::memory_order_release); }
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  void SetDeferredMode(bool on) { deferred_.store(on, std::memory_order_release); }
  bool IsDeferredMode() const { return deferred_.load(std::memory_order_acquire); }
  bool IsHalted() const { return halted_.load(std::memory_order_acquire); }
  void RequestDrain();
  void RequestParkedParameters();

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

  EventProcessor* active_head_ = nullptr;
  EventProcessor* running_module_ = nullptr;
  EventProcessor* walk_next_ = nullptr;  // the next module of the slice walk

  EventPool events_;
  std::unique_ptr<USampBlock> silent_block_;
  LookupTableRegistry* lookup_tables_ = nullptr;
  std::unique_ptr<LookupTableRegistry> own_lookup_tables_;
  VstTimeInfo time_info_{};
  std::unordered_map<uint32_t, dsp_msg_target*> targets_;
};
