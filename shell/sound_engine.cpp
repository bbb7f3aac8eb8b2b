// Engine build, check, start and stop for the host.
#include "shell/sound_engine.h"

#include <cstdio>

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

SoundEngine::~SoundEngine() { DeleteEngine(); }

std::string SoundEngine::BuildErrorText(const MvException& e) {
  if (e.Code() == MvException::SECOND_NOTE_SOURCE)
    return "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in "
           "same container (or in a sub-container).";
  CUG* first = FindDocumentModule(e.First());
  CUG* second = FindDocumentModule(e.Second());
  if (e.Code() != MvException::FEEDBACK_PATH || first == nullptr || second == nullptr)
    return "This patch contains a FEEDBACK path, Please remove.";
  const bool marked = MarkWiresTo(second, first);
  return std::string("This patch contains a FEEDBACK path") + (marked ? " (highlighed in red)" : "") +
         ", Please remove.\n " + ContainerTitle(first) + "." + first->GetTitle().str() + " -> " +
         ContainerTitle(second) + "." + second->GetTitle().str() + ".";
}

bool SoundEngine::CreateEngine() {
  if (container_ == nullptr || master_) return false;
  master_ = std::make_unique<MvAudioMaster>(host_);
  master_->SetSampleRate(sample_rate_);
  master_->SetBlockSize(host_block_size_);
  if (on_scheduler_created) on_scheduler_created(*master_);
  try {
    DspBuildScope scope(master_.get());
    container_->BuildDSP();
    container_->PrepareDspGraph();
    if (container_->GetDspObject() == nullptr) {
      DeleteEngine();
      return false;
    }
    return true;
  } catch (const MvException& e) {
    ShowUserMessage(BuildErrorText(e));
    DeleteEngine();
    return false;
  }
}

void SoundEngine::DeleteEngine() {
  if (!master_) return;
  if (container_ != nullptr) {
    ug_base* root = container_->GetDspObject();
    container_->DetachDSP();
    delete root;  // every DSP object inside goes with it
  }
  master_.reset();
  if (on_engine_deleted) on_engine_deleted();
}

bool SoundEngine::StartSoundEngineForHost(CContainer* container, int host_block_size,
                                          double sample_rate) {
  if (master_) StopSoundEngineForHost();
  if (master_) DeleteEngine();  // built but never opened
  container_ = container;
  host_block_size_ = host_block_size;
  sample_rate_ = sample_rate;
  if (!CreateEngine()) return false;
  master_->Open(container_->GetDspObject());
  master_->SetRunning(true);
  return true;
}

void SoundEngine::StopSoundEngineForHost() {
  if (!master_) return;
  if (container_ != nullptr && container_->GetDspObject() != nullptr)
    container_->GetDspObject()->Close();
  DeleteEngine();
}
