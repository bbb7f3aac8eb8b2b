// The engine of one plug-in instance: the scheduler, the DSP graph built
// from the engine container (the document's top container), and the way
// both are made, checked, opened and torn down. A graph that cannot run (a
// feedback path, two note sources in one container or on one container path)
// is reported to the user and leaves no engine.
//
// The host drives the engine: resume starts it (StartSoundEngineForHost),
// suspend stops it. Edits that change the graph stop and restart it on the
// GUI thread (StopSoundEngine ... StartSoundEngine) while the host keeps
// calling process: for that the builder holds the effect's two flags (the
// host gate). Stopping clears `running` and waits until no block is in
// progress, exactly as suspend does, so no block runs while the engine is
// torn down; starting rebuilds the engine at the host's block size and rate
// and opens the gate again, but only while the host has the engine resumed
// (otherwise its next resume builds it).
//
// Threads: every operation runs on the GUI thread. The audio thread only
// reads the gate's flags and, while `running` is set, the scheduler.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "engine/audio_master.h"
#include "shell/moduvane_app.h"

class CContainer;
class MvException;

class SoundEngine : public SoundEngineControl {
 public:
  static constexpr int kStopWaitRounds = 300;
  static constexpr int kStopWaitMs = 10;

  // `host` receives the scheduler's calls.
  explicit SoundEngine(EngineHost* host);
  // The engine of an application: it receives the scheduler's calls, hands
  // its tables and rate to each new scheduler, empties its queues when the
  // engine goes, and reaches the engine through this builder.
  explicit SoundEngine(CModuvaneAppBase* app);
  ~SoundEngine() override;
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // Run when a scheduler is made and when the engine is gone.
  std::function<void(MvAudioMaster&)> on_scheduler_created;
  std::function<void()> on_engine_deleted;
  // Run when a graph was built, before it opens (no block runs): both the
  // document and every DSP object are at hand, to bind what crosses from
  // one to the other on the audio thread (the host parameters' routes).
  std::function<void(MvAudioMaster&)> on_engine_built;

  // The effect's flags: its process calls run the engine only while
  // `running` is set, and count themselves in `in_process` before they
  // look at it.
  void SetHostGate(std::atomic<bool>* running, std::atomic<int>* in_process);
  // Runs after StartSoundEngine rebuilt the engine for the host, before the
  // gate opens (no block runs): the effect forgets what belonged to the old
  // engine.
  std::function<void()> on_host_engine_restarted;

  // SoundEngineControl
  bool IsSoundEngineRunning() override { return master_ && master_->IsRunning(); }
  // Stops the engine. One the host drives is closed and deleted at once,
  // after its blocks are held off; it comes back with StartSoundEngine. Any
  // other engine is halted and waited for (the GUI pump runs meanwhile);
  // one that does not stop is reported and left in place.
  void StopSoundEngine() override;
  // Rebuilds and reopens the engine while the host has it resumed; after a
  // failed build or without a resumed host there is no engine.
  void StartSoundEngine() override;
  bool HasHaltedEngine() override { return master_ && !master_->IsRunning(); }
  // Tears the engine down (closing a running one first); the host's blocks
  // are held off meanwhile and stay silent until it is started again.
  void DeleteEngine() override;
  void ToggleSoundEngine();

  bool HasEngine() const { return master_ != nullptr; }
  MvAudioMaster* Master() const { return master_.get(); }
  CContainer* EngineContainer() const { return container_; }
  void SetEngineContainer(CContainer* container) { container_ = container; }
  // Between the host's resume and its suspend.
  bool IsHostActive() const { return host_active_; }

  // Builds the scheduler and the graph of the engine container. False after
  // a reported build error (no engine then), or when there is no container
  // or already a scheduler.
  bool CreateEngine();

  // Host resume: (re)builds and opens the engine for `container`, the
  // sub-block size chosen from the host's block size. False when the graph
  // could not be built. Leaves the gate to the effect.
  bool StartSoundEngineForHost(CContainer* container, int host_block_size, double sample_rate);
  // Host suspend: closes and deletes a running engine.
  void StopSoundEngineForHost();

  // How StopSoundEngine waits for an engine the host does not drive:
  // `rounds` looks, `ms` apart.
  void SetStopWait(int rounds, int ms) {
    stop_wait_rounds_ = rounds;
    stop_wait_ms_ = ms;
  }

  // The text shown for a build error.
  static std::string BuildErrorText(const MvException& e);

 private:
  bool OpenEngine();
  void HoldHostBlocks();
  void OpenHostGate();
  // Closes a running graph, then TearDown.
  void Shutdown();
  void TearDown();

  EngineHost* host_;
  CModuvaneAppBase* app_ = nullptr;
  std::unique_ptr<MvAudioMaster> master_;
  CContainer* container_ = nullptr;
  int host_block_size_ = 1024;
  double sample_rate_ = 44100.0;
  bool host_active_ = false;
  std::atomic<bool>* gate_running_ = nullptr;
  std::atomic<int>* gate_in_process_ = nullptr;
  int stop_wait_rounds_ = kStopWaitRounds;
  int stop_wait_ms_ = kStopWaitMs;
};
