// Engine build, check, start and stop for the host.
#include "shell/sound_engine.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "document/container.h"
#include "document/dsp_build.h"
#include "document/line.h"
#include "document/plug.h"
#include "engine/mv_exception.h"
#include "engine/ug_container.h"
#include "platform/win/message_sink.h"

namespace {

// The document module of a DSP object; for an object the engine added, the
// one of the first module downstream, at most four steps on.
CUG* FindDocumentModule(ug_base* dsp) {
  for (int step = 0; dsp != nullptr && step <= 4; ++step) {
    if (auto* module = dynamic_cast<CUG*>(dsp->DocumentModule())) return module;
    dsp = dsp->FirstDownstreamModule();
  }
  return nullptr;
}

// Marks the wires from an output of `from` to a plug of `to`.
bool MarkWiresTo(CUG* from, CUG* to) {
  bool marked = false;
  for (CPlug2* p : from->Plugs()) {
    if (p->GetDirection() != DR_OUT) continue;
    for (CLine2* wire : p->Wires()) {
      CPlug2* far = wire->OtherEnd(p);
      if (far != nullptr && far->GetOwner() == to) {
        wire->MarkFeedback();
        marked = true;
      }
    }
  }
  return marked;
}

std::string ContainerTitle(CUG* module) {
  CContainer* c = module->GetContainer();
  return c != nullptr ? c->GetTitle().str() : std::string();
}

}  // namespace

SoundEngine::SoundEngine(EngineHost* host) : host_(host) {}

SoundEngine::SoundEngine(CModuvaneAppBase* app) : host_(app), app_(app) {
  app_->SetEngineControl(this);
}

SoundEngine::~SoundEngine() {
  Shutdown();
  if (app_ != nullptr && app_->GetEngineControl() == this) app_->SetEngineControl(nullptr);
}

std::string SoundEngine::BuildErrorText(const MvException& e) {
  if (e.Code() == MvException::SECOND_NOTE_SOURCE)
    return "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in "
           "same container (or in a sub-container).";
  CUG* first = FindDocumentModule(e.First());
  CUG* second = FindDocumentModule(e.Second());
  if (e.Code() == MvException::UNSUPPORTED_CONNECTION)
    // Only audio and MIDI inputs mix their sources (a crafted document).
    return "Can't build the patch: more than one wire goes into an input that takes one" +
           (second != nullptr ? " ('" + second->GetTitle().str() + "')" : std::string()) + ".";
  if (e.Code() != MvException::FEEDBACK_PATH || first == nullptr || second == nullptr)
    return "This patch contains a FEEDBACK path, Please remove.";
  const bool marked = MarkWiresTo(second, first);
  return std::string("This patch contains a FEEDBACK path") +
         (marked ? " (highlighed in red)" : "") + ", Please remove.\n " + ContainerTitle(first) +
         "." + first->GetTitle().str() + " -> " + ContainerTitle(second) + "." +
         second->GetTitle().str();
}

bool SoundEngine::CreateEngine() {
  if (container_ == nullptr || master_) return false;
  if (app_ != nullptr && !app_->CanBuildEngine()) return false;
  master_ = std::make_unique<MvAudioMaster>(host_);
  master_->SetSampleRate(sample_rate_);
  master_->SetBlockSize(host_block_size_);
  if (app_ != nullptr) app_->PrepareScheduler(*master_);
  if (on_scheduler_created) on_scheduler_created(*master_);
  try {
    DspBuildScope scope(master_.get());
    container_->BuildDSP();
    container_->PrepareDspGraph();
    // A module halted the engine while it was built (two note sources in
    // one container): it said why; the graph does not run.
    if (container_->GetDspObject() == nullptr || master_->IsHalted()) {
      TearDown();
      return false;
    }
    if (on_engine_built) on_engine_built(*master_);
    return true;
  } catch (const MvException& e) {
    ShowUserMessage(BuildErrorText(e));
    TearDown();
    return false;
  } catch (const std::exception& e) {
    // A document the engine cannot build (a module missing plugs of its
    // type, for one): reported like the build errors above.
    ShowUserMessage(std::string("Can't build the patch: ") + e.what() + ".");
    TearDown();
    return false;
  }
}

// ---- the host gate

void SoundEngine::SetHostGate(std::atomic<bool>* running, std::atomic<int>* in_process) {
  gate_running_ = running;
  gate_in_process_ = in_process;
}

// Clear running first, then wait until no block is in progress: a block
// marks itself in process before it looks at running, so of the two sides
// at least one sees the other (both sequentially consistent).
void SoundEngine::HoldHostBlocks() {
  if (gate_running_ == nullptr) return;
  gate_running_->store(false);
  while (gate_in_process_->load() != 0) std::this_thread::yield();
}

void SoundEngine::OpenHostGate() {
  if (gate_running_ != nullptr) gate_running_->store(true);
}

// ---- teardown

void SoundEngine::DeleteEngine() { Shutdown(); }

void SoundEngine::Shutdown() {
  if (!master_) return;
  HoldHostBlocks();
  if (master_->IsRunning() && container_ != nullptr && container_->GetDspObject() != nullptr)
    container_->GetDspObject()->Close();
  TearDown();
}

void SoundEngine::TearDown() {
  if (!master_) return;
  if (container_ != nullptr) {
    ug_base* root = container_->GetDspObject();
    container_->DetachDSP();
    delete root;  // every DSP object inside goes with it
  }
  master_.reset();
  // Nothing writes the application's queues any more.
  if (app_ != nullptr) app_->EngineDeleted();
  if (on_engine_deleted) on_engine_deleted();
}

// ---- the host's start and stop

bool SoundEngine::OpenEngine() {
  if (!CreateEngine()) return false;
  master_->Open(container_->GetDspObject());
  master_->SetRunning(true);
  return true;
}

bool SoundEngine::StartSoundEngineForHost(CContainer* container, int host_block_size,
                                          double sample_rate) {
  Shutdown();  // a running engine, or one built but never opened
  container_ = container;
  host_block_size_ = host_block_size;
  sample_rate_ = sample_rate;
  host_active_ = true;
  return OpenEngine();
}

void SoundEngine::StopSoundEngineForHost() {
  host_active_ = false;
  Shutdown();
}

// ---- stops and starts around edits

void SoundEngine::StopSoundEngine() {
  if (!master_) return;
  if (host_active_) {
    // The host drives it: its running flag stays set until the scheduler
    // goes, so waiting for it could only time out. Hold the host's blocks
    // off and take the engine down now.
    Shutdown();
    return;
  }
  master_->Halt();
  for (int round = 0; master_->IsRunning(); ++round) {
    if (round == stop_wait_rounds_ - 1) {
      ShowUserMessage("Sound Engine not responding. Please Save and Exit");
      return;
    }
    if (app_ != nullptr) app_->PumpMessages();
    if (!master_) return;  // the pump deleted it
    std::this_thread::sleep_for(std::chrono::milliseconds(stop_wait_ms_));
  }
  TearDown();
}

void SoundEngine::StartSoundEngine() {
  if (master_) StopSoundEngine();
  if (master_) return;  // it did not stop (reported)
  // Without a resumed host there is nobody to process: its resume builds
  // the engine.
  if (!host_active_ || container_ == nullptr) return;
  HoldHostBlocks();
  if (!OpenEngine()) return;  // a build error was reported: silent until fixed
  if (on_host_engine_restarted) on_host_engine_restarted();
  OpenHostGate();
}

void SoundEngine::ToggleSoundEngine() {
  if (IsSoundEngineRunning())
    StopSoundEngine();
  else
    StartSoundEngine();
}
