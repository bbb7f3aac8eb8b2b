// Multistage envelope: loading the drawn segments, starting a segment, and
// taking an edited table while running.
#include "modules/sources/envelopes/ug_envelope_ms.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Before the control's first table (or without one): a single point at 0.
const EnvelopeSegmentPoint kSilentTable[] = {{0.0f, 10.0f, kSegmentLast}};

int32_t SegmentSamples(float distance, float step) {
  const float q = distance / step;
  if (!std::isfinite(q)) return 1;
  if (q >= 2147483520.0f) return INT32_MAX;  // largest float below 2^31
  const auto n = static_cast<int32_t>(q);
  return n < 1 ? 1 : n;
}
}  // namespace

ug_envelope_ms::~ug_envelope_ms() { Release(); }

void ug_envelope_ms::Release() {
  if (table_) table_->holders.fetch_sub(1, std::memory_order_acq_rel);
  table_ = nullptr;
}

void ug_envelope_ms::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Gate", DR_IN, DT_FSAMPLE, "1", "", IO_AUDIO_INPUT_DEFAULT,
                    "Triggers the Attack phase when greater then 0 V ", &gate_ptr_);
  list.emplace_back(
      nullptr, 0, "Overall Level", DR_IN, DT_FSAMPLE, "10", "", IO_AUDIO_INPUT_DEFAULT,
      "Controls the overall output level.  Handy for adding Velocity sensitivity", &overall_ptr_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_ptr_);
  list.emplace_back(
      &ignore_program_change_, 0, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
      "Prevents this control responding to patch changes from 'Patch Select' module", nullptr);
}

void ug_envelope_ms::LoadSegments() {
  auto* source = dynamic_cast<EnvelopeSegmentSource*>(DocumentModule());
  EnvelopeSegmentTable* table = source ? source->NewestSegmentTable() : nullptr;
  if (table && !table->points.empty()) {
    table->holders.fetch_add(1, std::memory_order_acq_rel);
    Release();
    table_ = table;
    points_ = table->points.data();
  } else if (!table_) {
    points_ = kSilentTable;
  }
  const int count = table_ ? static_cast<int>(table_->points.size()) : 1;
  // The sustain point is the last of kind 1 before the end point; without
  // one the end segment sustains. A table without an end point ends at its
  // last point.
  int sustain = -1;
  int end = count - 1;
  for (int i = 0; i < count; ++i) {
    if (points_[i].kind == kSegmentLast) {
      end = i;
      break;
    }
    if (points_[i].kind == kSegmentSustain) sustain = i;
  }
  // Segment numbers are 16-bit: a table longer than that ends early.
  end = std::min(end, 0x7FFE);
  segment_slots_ = end + 1;
  end_segment_ = static_cast<int16_t>(end);
  sustain_segment_ = static_cast<int16_t>(sustain < 0 || sustain > end ? end : sustain);
}

void ug_envelope_ms::ReloadSegments() {
  LoadSegments();
  if (current_segment_ > end_segment_) current_segment_ = end_segment_;
  if (current_segment_ == sustain_segment_ && current_segment_ >= 0 &&
      target_ != points_[current_segment_].level) {
    step_ = 1.0f;  // moving: a ramp to the new level
    InstallOuterRoutine();
  }
  if (current_segment_ < end_segment_ || level_ != 0.0f) StartSegment();
}

int ug_envelope_ms::Open() {
  // A voice copy runs just after the modules of its sort order.
  if (GetOriginal() != this) LowerSortOrder();
  LoadSegments();
  current_segment_ = static_cast<int16_t>(end_segment_ + 1);
  ug_envelope_base::Open();
  step_ = 0.0f;
  current_segment_ = static_cast<int16_t>(end_segment_ + 1);
  StartSegment();
  return 0;
}

void ug_envelope_ms::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  if (c->input == gate_plug_) {
    if (state == ST_RUN) {
      SetProcessRoutine(&ug_envelope_base::GateLoop);
    } else {
      SetProcessRoutine(&ug_envelope_base::PlainLoop);
      GateChanged(gate_ptr_[BlockPosition()]);
    }
  }
  StartSegment();
}

void ug_envelope_ms::OnNotify(int code, int value) {
  if (code != kSegmentsChanged) {
    ug_envelope_base::OnNotify(code, value);
    return;
  }
  // Messages to voice copies are addressed by the module's handle, which
  // finds the voice-0 module: it brings its copies up to date too. Taking
  // a table already held is skipped, so repeats cost a comparison.
  TakeNewestTable();
  if (GetOriginal() == this)
    for (ug_base* c = NextClone(); c; c = c->NextClone())
      if (auto* copy = dynamic_cast<ug_envelope_ms*>(c)) copy->TakeNewestTable();
}

void ug_envelope_ms::TakeNewestTable() {
  auto* source = dynamic_cast<EnvelopeSegmentSource*>(DocumentModule());
  if (!source || source->NewestSegmentTable() == table_) return;
  // Told while the engine is built: the table is taken, Open starts it.
  if (!(Flags() & UGF_OPEN)) {
    LoadSegments();
    return;
  }
  // A copy whose voice is suspended takes the table but stays out of the
  // schedule until the voice resumes.
  if (!(Flags() & UGF_SUSPENDED)) Wake();
  ReloadSegments();
}

void ug_envelope_ms::StartSegment() {
  InstallOuterRoutine();
  if (step_ == 0.0f) {
    // A hold keeps the level it reached.
    if (OverallStreams()) {
      SetInner(&ug_envelope_base::HoldOverallRoutine);
      out_plug_->TransmitState(sample_clock_, ST_RUN);
    } else {
      overall_ = overall_ptr_[BlockPosition()];
      SetInner(&ug_envelope_base::HoldStaticRoutine);
      ResetSleepCountdown();
      out_plug_->TransmitState(sample_clock_, ST_STOP);
    }
    return;
  }
  const int seg = std::clamp<int>(current_segment_, 0, end_segment_);
  target_ = points_[seg].level;
  step_ = points_[seg].rate / sample_rate_;
  if (quick_release_) {
    target_ = 0.0f;
    step_ = level_ / static_cast<float>(kQuickReleaseSamples);
  }
  step_ = std::fabs(step_);
  if (target_ < level_) step_ = -step_;
  const int32_t samples = SegmentSamples(target_ - level_, step_);
  // A rate of 0 takes one sample; its step must not read as a hold (0) when
  // the segment is started again before that sample.
  if (step_ == 0.0f)
    step_ = target_ != level_ ? target_ - level_ : std::numeric_limits<float>::min();
  StartFixedRamp(samples);
  out_plug_->TransmitState(sample_clock_, ST_RUN);
}
