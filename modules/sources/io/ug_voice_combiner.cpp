// Voice combiner and voice monitor.
#include "modules/sources/io/ug_voice_combiner.h"

#include <algorithm>
#include <stdexcept>

ug_voice_combiner::ug_voice_combiner() { SetFlag(UGF_NO_PROPAGATION); }

ug_voice_monitor::ug_voice_monitor() {
  SetSortOrder(0);
  UseOwnDoProcess();
}

ug_base* ug_voice_monitor::Clone(CloneLookup& lookup) {
  VoiceList* voices = container_ ? container_->Voices() : nullptr;
  if (!voices || voices->VoiceCount() == 0)
    throw std::invalid_argument("voice monitor outside a container with voices");
  auto* clone = static_cast<ug_voice_monitor*>(ug_base::Clone(lookup));
  clone->voice_ = voices->LastVoice();
  return clone;
}

int ug_voice_monitor::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::EmptyRoutine);
  streaming_ = 2;
  ScheduleCall(SampleClock() + 4, &ug_voice_monitor::FirstCheck);
  return 0;
}

void ug_voice_monitor::CheckInputs(int64_t time) {
  streaming_ = 0;
  for (int i = inputs_.InputCount() - 1; i >= 0; --i) {
    if (inputs_.GetInputState(i) == ST_RUN) {
      streaming_ = 2;
      break;
    }
  }
  if (voice_)
    voice_->SetQuietSince(streaming_ != 0 ? Voice::kNever : time,
                          std::max<int64_t>(kQuietWait, SubBlockSize()));
}

void ug_voice_monitor::HandleEvent(ug_event* e) {
  if (e->event_type == UET_STAT_CHANGE) {
    // The sender's state now, not the one the event carried: a static change
    // has already settled to ST_STOP.
    const auto* c = static_cast<const connector*>(e->ptr);
    if (c->output) inputs_.SetInputState(c, c->output->State());
    CheckInputs(e->time_stamp);
    return;
  }
  ug_base::HandleEvent(e);
}

void ug_voice_monitor::DoProcess(int n) {
  ug_base::DoProcess(n);
  // Nothing to count while an input streams: asleep until a state change
  // (which wakes it) says otherwise.
  if (streaming_ != 0 || !voice_) {
    Sleep();
    return;
  }
  if (!voice_->SuspendDue(SampleClock())) return;
  if (ug_base* ns = voice_->NoteSource())
    ns->PostEvent(SampleClock(), UET_SUSPEND, 0, 0, voice_, nullptr, true);
}
