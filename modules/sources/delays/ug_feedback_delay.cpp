// Feedback delay pair: the copy from "Audio In" to the partner's "Audio Out",
// the delayed state changes, the reported delay and the pairing of clones.
#include "modules/sources/delays/ug_feedback_delay.h"

#include <algorithm>
#include <cstring>

// ---- input half

void ug_feedback_delay::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Audio In", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "",
                    &audio_in_);
  list.emplace_back(nullptr, 0, "Audio Out", DR_OUT, DT_FSAMPLE, "5", "", 0, "", &audio_out_);
  list.emplace_back(nullptr, 0, "Delay Time Out", DR_OUT, DT_FSAMPLE, "5", "", 0,
                    "The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).",
                    &delay_time_out_);
}

int ug_feedback_delay::Open() {
  // Feeding no module, the input half shares sort order 0 with every other
  // module at the end of a chain; below them it runs after all of them in
  // each slice, so whatever reads "Audio Out" reads it one sub-block late
  // whatever the order those modules were woken in.
  LowerSortOrder();
  ug_midi_device::Open();
  SetProcessRoutine(&ug_feedback_delay::CopyRoutine);
  return 0;
}

void ug_feedback_delay::OnPlugStateChange(int64_t time, connector* /*c*/, state_type state) {
  if (partner_) partner_->AddEvent(MakeEvent(time + SubBlockSize(), kStateEvent, state, 0), true);
  if (state == ST_RUN) {
    SetProcessRoutine(&ug_feedback_delay::CopyRoutine);
  } else {
    ResetSleepCountdown();
    SetProcessRoutine(&ug_feedback_delay::CopyThenSleepRoutine);
  }
}

void ug_feedback_delay::CopyRoutine(int offset, int count) {
  if (partner_ && partner_->AudioOut())
    std::memcpy(partner_->AudioOut() + offset, audio_in_ + offset,
                static_cast<size_t>(count) * sizeof(float));
}

void ug_feedback_delay::CopyThenSleepRoutine(int offset, int count) {
  CopyRoutine(offset, count);
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_feedback_delay::MarkDownstream() {
  ug_base::MarkDownstream();
  if (partner_) partner_->MarkDownstream();
}

void ug_feedback_delay::PropagateVoiceDown(int voice) {
  ug_base::PropagateVoiceDown(voice);
  if (partner_) partner_->PropagateVoiceDown(voice);
}

// Whichever half is cloned second finds the other's clone and completes the
// link; a partner that is shared (not cloned) is not taken over.
ug_base* ug_feedback_delay::Clone(CloneLookup& lookup) {
  auto* clone = static_cast<ug_feedback_delay*>(ug_base::Clone(lookup));
  if (partner_) {
    ug_base* found = lookup.Lookup(partner_);
    if (found && found != partner_) {
      auto* other = static_cast<ug_feedback_delay_out*>(found);
      clone->partner_ = other;
      other->SetPartner(clone);
    }
  }
  return clone;
}

// ---- output half

ug_feedback_delay_out::ug_feedback_delay_out() {
  SetProcessRoutine(&ug_feedback_delay_out::DelayTimeRoutine);
}

void ug_feedback_delay_out::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&placeholder_, 0, "", DR_IN, DT_ENUM, "0", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Audio Out", DR_OUT, DT_FSAMPLE, "5", "", 0, "", &audio_out_);
  list.emplace_back(nullptr, 0, "Delay Time Out", DR_OUT, DT_FSAMPLE, "5", "", 0, "",
                    &delay_time_out_);
}

int ug_feedback_delay_out::Open() {
  ug_base::Open();
  GetPlug(ug_feedback_delay::PN_DELAY_TIME_OUT)->TransmitState(0, ST_STATIC);
  return 0;
}

void ug_feedback_delay_out::HandleEvent(ug_event* e) {
  if (e->event_type == ug_feedback_delay::kStateEvent) {
    GetPlug(ug_feedback_delay::PN_AUDIO_OUT)
        ->TransmitState(e->time_stamp, static_cast<state_type>(e->parm1));
    return;
  }
  ug_base::HandleEvent(e);
}

void ug_feedback_delay_out::DelayTimeRoutine(int offset, int count) {
  // The delay in milliseconds, as volts (x 0.1).
  const float ms = static_cast<float>(SubBlockSize() / SampleRate() * 100.0);
  std::fill(delay_time_out_ + offset, delay_time_out_ + offset + count, ms);
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_feedback_delay_out::MarkUpstream() {
  ug_base::MarkUpstream();
  if (partner_) partner_->MarkUpstream();
}

void ug_feedback_delay_out::PropagateVoiceUp(int voice) {
  ug_base::PropagateVoiceUp(voice);
  if (partner_) partner_->PropagateVoiceUp(voice);
}

ug_base* ug_feedback_delay_out::Clone(CloneLookup& lookup) {
  auto* clone = static_cast<ug_feedback_delay_out*>(ug_base::Clone(lookup));
  if (partner_) {
    ug_base* found = lookup.Lookup(partner_);
    if (found && found != partner_) {
      auto* other = static_cast<ug_feedback_delay*>(found);
      clone->partner_ = other;
      other->SetPartner(clone);
    }
  }
  return clone;
}
