// Segment stepping, gate handling and the inner routines of the envelopes.
#include "modules/sources/envelopes/ug_envelope.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/voice_list.h"
#include "modules/control/midi/ug_notesource.h"
#include "platform/cpu/cpu_variants.h"

namespace {
// Samples a fixed-rate segment takes: (target - level) / step truncated;
// 0 when that is not a number, at most INT32_MAX, at least 1.
int32_t SegmentSamples(float distance, float step) {
  // The caller gives step the sign of distance, so the quotient is not negative. A distance of 0.5
  // with a step of 0.2 gives 2.5, truncated to 2 samples; the ramp routine then puts its last
  // sample on the target.
  const float q = distance / step;
  // 0 / 0 or a division by 0 ends here as a ramp of one sample. A distance of 0 also gives 1,
  // through the last line.
  if (!std::isfinite(q)) return 1;
  // Converting a float beyond the integer range is undefined, so long ramps are capped before the
  // cast.
  if (q >= 2147483520.0f) return INT32_MAX;  // largest float below 2^31
  const auto n = static_cast<int32_t>(q);    // truncates; q >= 0 here
  return n < 1 ? 1 : n;
}

// out[i] = base + step * (k0 + i): the fixed-rate ramp, eight samples to a
// vector where the processor has AVX2 (chosen at the first call; no fused
// multiply-add, so every variant rounds alike).
void FillRampPlain(float* out, float base, float step, int32_t k0, int n) {
  // Each sample is computed from its index instead of being added to the one before, so rounding
  // errors do not pile up and a ramp cut into several runs gives the same values as one run.
  for (int i = 0; i < n; ++i) out[i] = base + step * static_cast<float>(k0 + i);
}

#ifdef MV_AVX2
MV_AVX2 void FillRampAvx2(float* out, float base, float step, int32_t k0, int n) {
  const __m256 b = _mm256_set1_ps(base);
  const __m256 s = _mm256_set1_ps(step);
  __m256i k = _mm256_add_epi32(_mm256_set1_epi32(k0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(out + i, _mm256_add_ps(b, _mm256_mul_ps(s, _mm256_cvtepi32_ps(k))));
    k = _mm256_add_epi32(k, _mm256_set1_epi32(8));
  }
  // The remainder goes on from the same index: with n = 20, two vectors cover 16 samples and the
  // plain loop does the last four from k0 + 16.
  if (i < n) FillRampPlain(out + i, base, step, k0 + i, n - i);
}
#else
// Without AVX2 support in the build this name still exists, so the choice below compiles
// unchanged.
void FillRampAvx2(float* out, float base, float step, int32_t k0, int n) {
  FillRampPlain(out, base, step, k0, n);
}
#endif

using RampFill = void (*)(float* out, float base, float step, int32_t k0, int n);
std::atomic<RampFill> chosen_fill_ramp{
    &FirstCallChoice<RampFill>::Choose<chosen_fill_ramp, &FillRampAvx2, &FillRampPlain>};

// A relaxed load is enough, since the pointer refers to code and publishes no data along with it.
inline void FillRamp(float* out, float base, float step, int32_t k0, int n) {
  chosen_fill_ramp.load(std::memory_order_relaxed)(out, base, step, k0, n);
}
}  // namespace

// ---- ug_envelope_base

ug_envelope_base::ug_envelope_base() { SetInner(&ug_envelope_base::IdleRoutine); }

// Turns a rate (1.0 = 10 V) into level change per sample. The exponent grows by 1 for each volt,
// so the time for a full swing doubles: about 9.8 ms at 0 V and about 10 s at 10 V. At 48000 Hz, 0
// V gives about 1 / 472 per sample.
float ug_envelope_base::RateToStep(float rate) const {
  return 1.0f / (std::exp2((rate * 12000.0f - 8000.0f) / 1200.0f) * sample_rate_);
}

bool ug_envelope_base::GateStreams() const { return gate_plug_ && gate_plug_->State() == ST_RUN; }

bool ug_envelope_base::OverallStreams() const {
  return overall_plug_ && overall_plug_->State() == ST_RUN;
}

// Two layers of routine work together: the outer one installed here cuts the block into runs, and
// the inner one, set with SetInner, fills them. A static gate needs no scan of its samples.
void ug_envelope_base::InstallOuterRoutine() {
  if (GateStreams())
    SetProcessRoutine(&ug_envelope_base::GateLoop);
  else
    SetProcessRoutine(&ug_envelope_base::PlainLoop);
}

// The derived class must set its segment numbers and its rate and level plugs before calling this,
// because StartSegment uses them. The envelope begins in the end segment with step 0, at rest
// until the gate rises.
int ug_envelope_base::Open() {
  ug_control::Open();
  sample_rate_ = static_cast<float>(SampleRate());
  step_ = 0.0f;
  current_segment_ = static_cast<int16_t>(EndSegment());
  // These plugs are found by name because their positions differ between the envelopes.
  out_plug_ = FindPlug("Signal Out");
  gate_plug_ = FindPlug("Gate");
  overall_plug_ = FindPlug("Overall Level");
  ResetSleepCountdown();
  StartSegment();
  // A voice's envelope hears of its note being struck again (quick release)
  // through the voice's note source.
  Voice* voice = (Flags() & UGF_POLYPHONIC) ? GetVoice() : nullptr;
  if (auto* source = voice ? dynamic_cast<ug_notesource*>(voice->NoteSource()) : nullptr) {
    // The search keeps a second Open from attaching the same envelope twice.
    const std::vector<ug_base*>& attached = source->AttachedEnvelopes();
    if (std::find(attached.begin(), attached.end(), this) == attached.end())
      source->AttachEnvelope(this);
  }
  return 0;
}

// Puts the envelope back at rest at level 0, as Open does, but keeps the plugs already found. The
// fields are set before StartSegment, which reads them.
void ug_envelope_base::Resume() {
  ug_base::Resume();
  level_ = 0.0f;
  step_ = 0.0f;
  current_segment_ = static_cast<int16_t>(EndSegment());
  Wake();
  StartSegment();
}

void ug_envelope_base::HandleEvent(ug_event* e) {
  if (e->event_type == UET_NOTE_RETRIGGER)
    QuickRelease();
  else
    ug_control::HandleEvent(e);
}

// Acts on edges only: a repeated high or low value returns at once. A gate that is not a number
// counts as low, since the comparison fails.
void ug_envelope_base::GateChanged(float gate) {
  const bool high = gate > 0.0f;
  if (high == gate_high_) return;
  gate_high_ = high;
  if (high) {
    // A rising gate starts the attack only after a release. It also cancels a quick release still
    // under way.
    if (!released_) return;
    quick_release_ = false;
    released_ = false;
    // Advance adds one, which makes this segment 0.
    current_segment_ = -1;
    Advance();  // segment 0 starts from the present level
  } else {
    if (released_) return;
    released_ = true;
    const int end = EndSegment();
    // From the sustain segment the release goes on to the next one; from elsewhere it skips to the
    // end segment. With sustain 2 and end 4, a gate falling in segment 2 leads to 3 and then 4,
    // while one falling in segment 0 leads straight to 4.
    if (!(current_segment_ == sustain_segment_ && sustain_segment_ < end))
      current_segment_ = static_cast<int16_t>(end - 1);
    Advance();
  }
}

void ug_envelope_base::QuickRelease() {
  released_ = true;
  const int end = EndSegment();
  // In the end segment at level 0 there is nothing left to fade. Otherwise the flag must be set
  // before Advance, which would stay in a sustain segment while the gate is high.
  if (current_segment_ < end || level_ != 0.0f) {
    current_segment_ = static_cast<int16_t>(end - 1);
    quick_release_ = true;
    Advance();
  }
}

// Picks the next segment or a hold, and tells StartSegment which by step_: 0 holds, non-zero
// moves. In the ADSR, segment 0 leads to 1, the end of 1 holds while the gate is high, a falling
// gate leads to 2, and the end of 2 holds at 0.
void ug_envelope_base::Advance() {
  step_ = 0.0f;
  bool next = true;
  // The end segment has run its course, so a quick release is over too and the envelope stays
  // here.
  if (current_segment_ >= EndSegment()) {
    quick_release_ = false;
    next = false;
  } else if (current_segment_ == sustain_segment_) {
    next = !(gate_ptr_[BlockPosition()] > 0.0f) || quick_release_;
  }
  if (next) {
    ++current_segment_;
    step_ = 1.0f;  // moving; StartSegment sets the real step
  }
  // A held level may have put the module to sleep, so the outer routine is restored before the
  // segment starts.
  if (!GateStreams()) SetProcessRoutine(&ug_envelope_base::PlainLoop);
  StartSegment();
}

// Expects step_ and target_ to be set. The overall level is sampled once and multiplied in here,
// so a static one costs nothing per sample; a change of it comes back through StartSegment.
void ug_envelope_base::StartFixedRamp(int32_t samples) {
  const int pos = BlockPosition();
  count_left_ = samples;
  ramp_done_ = 0;
  ramp_start_level_ = level_;
  overall_ = overall_ptr_[pos];
  scaled_step_ = overall_ * step_;
  scaled_level_ = overall_ * level_;
  if (OverallStreams())
    SetInner(&ug_envelope_base::RampFixedOverallRoutine);
  else
    SetInner(&ug_envelope_base::RampFixedRoutine);
}

// ---- outer routines

void ug_envelope_base::PlainLoop(int offset, int count) {
  // A fixed-rate ramp that outlasts the run: RampFixedRoutine's work without
  // its calls (every run of a long segment comes here).
  if (fixed_ramp_ && count > 0 && count < count_left_) {
    // The first sample is already one step from the start, hence the + 1. The run must be shorter
    // than what is left, because the last sample, which lands on the target, belongs to
    // RampFixedRoutine.
    FillRamp(out_ptr_ + offset, scaled_level_, scaled_step_, ramp_done_ + 1, count);
    ramp_done_ += count;
    count_left_ -= count;
    level_ = ramp_start_level_ + step_ * static_cast<float>(ramp_done_);
    sample_clock_ += count;
    return;
  }
  // An inner routine may fill less than it was asked for, or nothing, when its segment ends. It
  // then sets advance_pending_, and the rest of the run goes to the next segment.
  while (count > 0) {
    const int n = (this->*inner_)(offset, count);
    offset += n;
    count -= n;
    // The clock moves before Advance, because StartSegment stamps the output's state changes with
    // it.
    sample_clock_ += n;
    if (advance_pending_) {
      advance_pending_ = false;
      Advance();
    }
  }
}

// Cuts the block where the gate crosses 0, so a segment starts on the exact sample. If the gate
// rises at sample 20 of 64, PlainLoop does 20 samples, GateChanged runs, and PlainLoop does the
// other 44. The flipped gate_high_ then matches that sample, so the loop moves on.
void ug_envelope_base::GateLoop(int offset, int count) {
  const float* gate = gate_ptr_;
  int i = offset;
  const int end = offset + count;
  while (i < end) {
    int j = i;
    if (gate_high_)
      while (j < end && gate[j] > 0.0f) ++j;
    else
      while (j < end && !(gate[j] > 0.0f)) ++j;
    if (j > i) {
      PlainLoop(i, j - i);
      i = j;
    }
    if (i < end) GateChanged(gate[i]);
  }
}

// ---- inner routines

int ug_envelope_base::RampFixedRoutine(int offset, int count) {
  // The end is reported on the call after the last sample, with nothing written, so the next
  // segment fills the same position.
  if (count_left_ <= 0) {
    advance_pending_ = true;
    return 0;
  }
  const int n = std::min(count, count_left_);
  float* out = out_ptr_ + offset;
  const float base = scaled_level_;
  const float step = scaled_step_;
  FillRamp(out, base, step, ramp_done_ + 1, n);
  ramp_done_ += n;
  count_left_ -= n;
  // The truncated sample count can leave a gap, so the last sample is set to the target: from 0 to
  // 0.5 in steps of 0.2, the two samples are 0.2 and 0.5, not 0.2 and 0.4.
  if (count_left_ == 0) {
    level_ = target_;
    out[n - 1] = target_ * overall_;
  } else {
    // level_ is kept without the overall level, so a segment that starts midway continues from the
    // right point.
    level_ = ramp_start_level_ + step_ * static_cast<float>(ramp_done_);
  }
  return n;
}

int ug_envelope_base::RampFixedOverallRoutine(int offset, int count) {
  if (count_left_ <= 0) {
    advance_pending_ = true;
    return 0;
  }
  const int n = std::min(count, count_left_);
  float* out = out_ptr_ + offset;
  const float* overall = overall_ptr_ + offset;
  const float base = ramp_start_level_;
  const float step = step_;
  const int32_t k0 = ramp_done_ + 1;
  // The overall level differs from sample to sample here, so it multiplies each one instead of
  // being built into the base and step.
  for (int i = 0; i < n; ++i) out[i] = (base + step * static_cast<float>(k0 + i)) * overall[i];
  ramp_done_ += n;
  count_left_ -= n;
  if (count_left_ == 0) {
    level_ = target_;
    out[n - 1] = target_ * overall[n - 1];
  } else {
    level_ = base + step * static_cast<float>(ramp_done_);
  }
  return n;
}

// With a streaming rate the step changes per sample, so the level is accumulated and the length is
// not known beforehand. The result is the number of samples written, which is short of count when
// the goal is reached early.
template <bool kRising, class Target>
int ug_envelope_base::StreamingRamp(float* out, const float* rate, const float* overall, int count,
                                    Target target) {
  float level = level_;
  for (int i = 0; i < count; ++i) {
    const float goal = target(i);
    if constexpr (kRising) {
      level += RateToStep(rate[i]);
    } else {
      level -= RateToStep(rate[i]);
    }
    // A step past the goal is cut back to it: 0.95 plus 0.1 towards 1.0 gives 1.0. A streaming
    // goal that crosses the level ends the segment in the same way.
    if (kRising ? level >= goal : level <= goal) {
      level_ = goal;
      out[i] = goal * overall[i];
      advance_pending_ = true;
      return i + 1;
    }
    out[i] = level * overall[i];
  }
  level_ = level;
  return count;
}

int ug_envelope_base::RampStreamingRateRoutine(int offset, int count) {
  float* out = out_ptr_ + offset;
  const float* rate = segment_rate_ + offset;
  const float* overall = overall_ptr_ + offset;
  const float target = target_;
  const auto fixed = [target](int) { return target; };
  // Equal levels count as rising and finish on the first sample.
  if (target >= level_) return StreamingRamp<true>(out, rate, overall, count, fixed);
  return StreamingRamp<false>(out, rate, overall, count, fixed);
}

int ug_envelope_base::RampStreamingTargetRoutine(int offset, int count) {
  float* out = out_ptr_ + offset;
  const float* rate = segment_rate_ + offset;
  const float* target = segment_level_ + offset;
  const float* overall = overall_ptr_ + offset;
  const auto streaming = [target](int i) { return target[i]; };
  // The direction is chosen once per call from the first target sample, and again on the next
  // call.
  if (target[0] >= level_) return StreamingRamp<true>(out, rate, overall, count, streaming);
  return StreamingRamp<false>(out, rate, overall, count, streaming);
}

int ug_envelope_base::FollowRoutine(int offset, int count) {
  float* out = out_ptr_ + offset;
  const float* level = segment_level_ + offset;
  const float* overall = overall_ptr_ + offset;
  for (int i = 0; i < count; ++i) out[i] = level[i] * overall[i];
  // The last value followed becomes the level that the next segment starts from. The index needs a
  // count of at least 1, which PlainLoop ensures.
  level_ = level[count - 1];
  return count;
}

int ug_envelope_base::HoldOverallRoutine(int offset, int count) {
  float* out = out_ptr_ + offset;
  const float* overall = overall_ptr_ + offset;
  const float level = level_;
  for (int i = 0; i < count; ++i) out[i] = level * overall[i];
  // No countdown to sleep here, since a streaming overall level keeps changing the output.
  return count;
}

int ug_envelope_base::HoldStaticRoutine(int offset, int count) {
  std::fill(out_ptr_ + offset, out_ptr_ + offset + count, overall_ * level_);
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) {
    // With a streaming gate the outer routine must stay, or the next rising edge would be missed;
    // only the inner work then stops.
    if (!GateStreams()) SetProcessRoutine(&ug_base::SleepRoutine);
    SetInner(&ug_envelope_base::IdleRoutine);
  }
  return count;
}

// Writes nothing, as the output already holds the constant, but reports the run as done so that
// PlainLoop ends.
int ug_envelope_base::IdleRoutine(int /*offset*/, int count) { return count; }

// ---- ug_envelope

ug_envelope::ug_envelope() { ignore_program_change_ = true; }

void ug_envelope::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  UPlug* p = c->input;
  if (p == gate_plug_) {
    if (state == ST_RUN) {
      // While the gate streams, GateLoop finds the edges itself.
      SetProcessRoutine(&ug_envelope_base::GateLoop);
    } else {
      // If the static value is an edge, Advance has already installed PlainLoop. GateLoop still
      // being in place means there was none, so StartSegment is called to replace it.
      GateChanged(gate_ptr_[BlockPosition()]);
      if (ProcessRoutine() == static_cast<process_func>(&ug_envelope_base::GateLoop))
        StartSegment();
    }
    return;
  }
  // At rest in the end segment the target is 0, so changes to the other plugs can wait.
  if (step_ == 0.0f && current_segment_ >= EndSegment()) return;
  const int seg = current_segment_;
  // Plugs of other segments need no action, as their values are read when their segment starts.
  if (p == overall_plug_ ||
      (seg >= 0 && seg < kMaxSegments && (p == rate_plug_[seg] || p == level_plug_[seg])))
    StartSegment();  // a new rate continues from the present level
}

// Works out the target, then sets up either a hold (step_ is 0) or a ramp from the present level.
// It is also called in mid-segment when a plug changes, so it must not assume that the segment is
// new.
void ug_envelope::StartSegment() {
  const int end = EndSegment();
  // The clamp keeps the array indexes valid, whatever current_segment_ holds.
  const int seg = std::clamp<int>(current_segment_, 0, kMaxSegments - 1);
  const int pos = BlockPosition();
  segment_rate_ = rate_buffer_[seg];
  segment_level_ = level_buffer_[seg];
  bool level_streams = false;
  // The end segment goes to 0 whatever its level plug says.
  if (seg == end) {
    target_ = 0.0f;
  } else if (level_plug_[seg] && segment_level_) {
    target_ = segment_level_[pos];
    level_streams = level_plug_[seg]->State() == ST_RUN;
  } else {
    // A segment without a level plug, such as the ADSR's attack, uses the level fixed in Open.
    target_ = fixed_level_[seg];
  }
  InstallOuterRoutine();

  if (step_ == 0.0f) {
    if (level_streams) {
      SetInner(&ug_envelope_base::FollowRoutine);
    } else if (OverallStreams() && seg == sustain_segment_) {
      SetInner(&ug_envelope_base::HoldOverallRoutine);
    } else {
      overall_ = overall_ptr_[pos];
      // A hold takes the target itself, so a changed static sustain level applies at once, without
      // a ramp.
      level_ = target_;
      SetInner(&ug_envelope_base::HoldStaticRoutine);
      ResetSleepCountdown();
      out_plug_->TransmitState(sample_clock_, ST_STATIC);
      return;
    }
    out_plug_->TransmitState(sample_clock_, ST_RUN);
    return;
  }

  const bool rate_streams = rate_plug_[seg] && segment_rate_ && rate_plug_[seg]->State() == ST_RUN;
  if (quick_release_) {
    // The voice is taken again: fall to 0 in a few samples.
    target_ = 0.0f;
    // The step is a fixed share of the present level, so the fall takes the same number of samples
    // from any height.
    step_ = -level_ / static_cast<float>(kQuickReleaseSamples);
    StartFixedRamp(kQuickReleaseSamples);
  } else if (level_streams && segment_rate_) {
    // Tested before the streaming rate, because this routine reads both the level and the rate
    // sample by sample.
    SetInner(&ug_envelope_base::RampStreamingTargetRoutine);
  } else if (rate_streams) {
    SetInner(&ug_envelope_base::RampStreamingRateRoutine);
  } else {
    // A segment without a rate input gets 0, the quickest rate.
    const float rate = segment_rate_ ? segment_rate_[pos] : 0.0f;
    step_ = RateToStep(rate);
    // The step takes the sign of the distance before the division: from 0.5 to 0.25 with a step of
    // 0.0625, -0.25 / -0.0625 gives 4 samples.
    if (target_ < level_) step_ = -step_;
    StartFixedRamp(SegmentSamples(target_ - level_, step_));
  }
  out_plug_->TransmitState(sample_clock_, ST_RUN);
}

// ---- ug_adsr

void ug_adsr::DescribePlugs(InterfaceObjectArray& list) {
  // Open relies on this order for its plug numbers. "Sustain" is bound to the level of segment 1,
  // so it is the level at which the decay ends.
  list.emplace_back(nullptr, 0, "Gate", DR_IN, DT_FSAMPLE, "1", "", IO_AUDIO_INPUT_DEFAULT,
                    "Triggers the Attack phase when greater then 0 V ", &gate_ptr_);
  list.emplace_back(nullptr, 0, "Attack", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT,
                    "Controls the rate of the attack, 0 V is quickest, 10 V slowest",
                    &rate_buffer_[0]);
  list.emplace_back(nullptr, 0, "Decay", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "The Decay rate", &rate_buffer_[1]);
  list.emplace_back(nullptr, 0, "Sustain", DR_IN, DT_FSAMPLE, "7", "", IO_AUDIO_INPUT_DEFAULT,
                    "The 'hold' level, while the gate is high (key is down)", &level_buffer_[1]);
  list.emplace_back(nullptr, 0, "Release", DR_IN, DT_FSAMPLE, "4", "", IO_AUDIO_INPUT_DEFAULT,
                    "The Release rate", &rate_buffer_[2]);
  list.emplace_back(
      nullptr, 0, "Overall Level", DR_IN, DT_FSAMPLE, "10", "", IO_AUDIO_INPUT_DEFAULT,
      "Controls the overall output level.  Handy for adding Velocity sensitivity", &overall_ptr_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_ptr_);
}

int ug_adsr::Open() {
  // Attack, decay and release are segments 0, 1 and 2. Attack has no level plug and rises to a
  // fixed 1.0. The tables are filled before the base Open, which starts a segment from them.
  sustain_segment_ = 1;
  end_segment_ = 2;
  segment_plug_count_ = 3;
  rate_plug_[0] = GetPlug(1);
  fixed_level_[0] = 1.0f;
  rate_plug_[1] = GetPlug(2);
  level_plug_[1] = GetPlug(3);
  rate_plug_[2] = GetPlug(4);
  fixed_level_[2] = 0.0f;
  return ug_envelope::Open();
}

// ---- ug_8_stage

ug_8_stage::ug_8_stage() {
  // The same values as the defaults of "Sus Seg" and "End Seg" below.
  sustain_segment_ = 2;
  end_segment_ = 4;
}

void ug_8_stage::DescribePlugs(InterfaceObjectArray& list) {
  static const char* const kRateNames[] = {"Rate 0", "Rate 1", "Rate 2", "Rate 3",
                                           "Rate 4", "Rate 5", "Rate 6", "Rate 7"};
  static const char* const kLevelNames[] = {"Level 0", "Level 1", "Level 2", "Level 3",
                                            "Level 4", "Level 5", "Level 6", "Level 7"};
  static const char* const kRateDefaults[] = {"2", "5", "6", "3", "6", "6", "6", "6"};
  static const char* const kLevelDefaults[] = {"10", "6", "8", "2", "0", "0", "0", "0"};
  list.emplace_back(nullptr, 0, "Gate", DR_IN, DT_FSAMPLE, "1", "", IO_AUDIO_INPUT_DEFAULT,
                    "Triggers the Attack phase when greater then 0 V ", &gate_ptr_);
  // Rate and level alternate after "Gate", so segment i has plugs 1 + 2i and 2 + 2i: "Rate 3" is 7
  // and "Level 3" is 8. Open depends on this.
  for (int i = 0; i < kMaxSegments; ++i) {
    list.emplace_back(nullptr, 0, kRateNames[i], DR_IN, DT_FSAMPLE, kRateDefaults[i], "",
                      IO_AUDIO_INPUT_DEFAULT, "Segment rate ( 0 - fastest, 10 - slowest )",
                      &rate_buffer_[i]);
    list.emplace_back(nullptr, 0, kLevelNames[i], DR_IN, DT_FSAMPLE, kLevelDefaults[i], "",
                      IO_AUDIO_INPUT_DEFAULT, "End level    (0 - 10V)", &level_buffer_[i]);
  }
  list.emplace_back(
      nullptr, 0, "Overall Level", DR_IN, DT_FSAMPLE, "10", "", IO_AUDIO_INPUT_DEFAULT,
      "Controls the overall output level.  Handy for adding Velocity sensitivity", &overall_ptr_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_ptr_);
  // "None" is 10, which matches no segment from 0 to 7, so the envelope runs on to the end segment
  // even while the gate stays high.
  list.emplace_back(&sustain_segment_, 0, "Sus Seg", DR_IN, DT_ENUM, "2",
                    "None=10,0=0,1,2,3,4,5,6,7", 0,
                    "Which segment to 'hold' at until key is released", nullptr);
  list.emplace_back(&end_segment_, 0, "End Seg", DR_IN, DT_ENUM, "4", "range 0,7", 0,
                    "Which segment to stop at, subsequent segments are ignored.", nullptr);
}

int ug_8_stage::Open() {
  segment_plug_count_ = kMaxSegments;
  for (int i = 0; i < kMaxSegments; ++i) {
    rate_plug_[i] = GetPlug(1 + 2 * i);
    level_plug_[i] = GetPlug(2 + 2 * i);
  }
  return ug_envelope::Open();
}
