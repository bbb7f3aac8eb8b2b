// The engine of one plug-in instance as the host drives it: the scheduler,
// the DSP graph built from the engine container (the document's top
// container), and the way both are made, checked, opened and torn down.
// A graph that cannot run (a feedback path, two note sources on one
// container path) is reported to the user and leaves no engine.
// GUI thread; the effect makes sure no process call runs meanwhile.
#pragma once

#include <functional>
#include <memory>

#include "engine/audio_master.h"

class CContainer;
class MvException;

class SoundEngine {
public:
  // `host` receives the scheduler's calls (the application object).
  explicit SoundEngine(EngineHost* host);
  ~SoundEngine();
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // Run when a scheduler is made (lookup tables, sample rate) and when the
  // engine is gone (queues emptied, queued texts shown).
  std::function<void(MvAudioMaster&)> on_scheduler_created;
  std::function<void()> on_engine_deleted;

  bool IsSoundEngineRunning() const { return master_ && master_->IsRunning(); }
  bool HasEngine() const { return master_ != nullptr; }
  MvAudioMaster* Master() const { return master_.get(); }
  CContainer* EngineContainer() const { return container_; }
  void SetEngineContainer(CContainer* container) { container_ = container; }

  // Builds the scheduler and the graph of the engine container. False after
  // a reported build error (no engine then), or when there is no container
  // or already a scheduler.
  bool CreateEngine();
  void DeleteEngine();

  // Host resume: (re)builds and opens the engine for `container`, the
  // sub-block size chosen from the host's block size. False when the graph
  // could not be built.
  bool StartSoundEngineForHost(CContainer* container, int host_block_size, double sample_rate);
  // Host suspend: closes and deletes a running engine.
  void StopSoundEngineForHost();

  // The text shown for a build error.
  static std::string BuildErrorText(const MvException& e);

private:
  EngineHost* host_;
  std::unique_ptr<MvAudioMaster> master_;
  CContainer* container_ = nullptr;
  int host_block_size_ = 1024;
  double sample_rate_ = 44100.0;
};
