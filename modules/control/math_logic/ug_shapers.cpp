// Comparator, clipper and the one-input shapers.
#include "modules/control/math_logic/ug_shapers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// Maps input samples to output samples at the same position, with no memory of earlier ones. The
// comparator and clipper pick a routine in OnPlugStateChange from their input states: a streaming
// routine keeps running, while a static one refills the output until the countdown started there
// lets the module sleep. The one-input shapers supply only the per-sample loop and leave the
// choice of routine to their base class.
void ug_comparator::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Input A", DR_IN, DT_FSAMPLE, "8", "", IO_AUDIO_INPUT_DEFAULT,
                    "The 2 inputs are compared.  The output goes either high or low depending",
                    &in_a_);
  list.emplace_back(nullptr, 0, "Input B", DR_IN, DT_FSAMPLE, "8", "", IO_AUDIO_INPUT_DEFAULT, "",
                    &in_b_);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_buffer_);
  list.emplace_back(&hi_value_, 0, "Hi Out Val", DR_PARAMETER, DT_DOUBLE, "5", "", 0, "", nullptr);
  list.emplace_back(&lo_value_, 0, "Lo Out Val", DR_PARAMETER, DT_DOUBLE, "-5", "", 0, "", nullptr);
}

void ug_comparator::OnPlugStateChange(int64_t time, connector* /*c*/, state_type /*state*/) {
  const state_type sa = GetPlug(PN_A)->State();
  const state_type sb = GetPlug(PN_B)->State();
  // The larger state is the more active one, so the output counts as streaming while either input
  // streams.
  const state_type combined = std::max(sa, sb);
  if (combined > ST_STATIC) {
    if (sa < ST_RUN)
      SetProcessRoutine(&ug_comparator::AStaticRoutine);
    else if (sb < ST_RUN)
      SetProcessRoutine(&ug_comparator::BStaticRoutine);
    else
      SetProcessRoutine(&ug_comparator::BothRoutine);
  } else {
    SetProcessRoutine(&ug_comparator::StaticRoutine);
    ResetSleepCountdown();
  }
  GetPlug(PN_OUT)->TransmitState(time, combined);
}

// The output levels are read at the start of every run.
template <bool kAStatic, bool kBStatic>
void ug_comparator::Compare(int start, int count) {
  // Plug values are in volts and samples are volts / 10, so the default 5 V becomes 0.5.
  const float hi = static_cast<float>(hi_value_ * 0.1);
  const float lo = static_cast<float>(lo_value_ * 0.1);
  const float* a = in_a_ + start;
  const float* b = in_b_ + start;
  float* out = out_buffer_ + start;
  // A static input is read once here, and its flag makes the loop use that value for the whole
  // run. The comparison is strict: with both inputs at 8 V, 0.8 > 0.8 is false and the output is
  // low.
  const float a0 = a[0];
  const float b0 = b[0];
  for (int i = 0; i < count; ++i)
    out[i] = (kAStatic ? a0 : a[i]) > (kBStatic ? b0 : b[i]) ? hi : lo;
}

void ug_comparator::BothRoutine(int start, int count) { Compare<false, false>(start, count); }
void ug_comparator::AStaticRoutine(int start, int count) { Compare<true, false>(start, count); }
void ug_comparator::BStaticRoutine(int start, int count) { Compare<false, true>(start, count); }

void ug_comparator::StaticRoutine(int start, int count) {
  Compare<true, true>(start, count);
  CountDownToSleep(count);
}

void ug_clipper::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal In", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT, "",
                    &in_buffer_);
  list.emplace_back(nullptr, 0, "Hi Limit", DR_IN, DT_FSAMPLE, "5", "", IO_AUDIO_INPUT_DEFAULT,
                    "Clips any input signal above this voltage", &hi_);
  list.emplace_back(nullptr, 0, "Lo Limit", DR_IN, DT_FSAMPLE, "-2", "-100, 0, 0, -10",
                    IO_AUDIO_INPUT_DEFAULT, "Clips any input signal below this voltage", &lo_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_buffer_);
}

int ug_clipper::Open() {
  const int result = ug_base::Open();
  // Gives the module a working routine before any plug state has been reported; OnPlugStateChange
  // replaces it later.
  SetProcessRoutine(&ug_clipper::StreamingRoutine);
  return result;
}

void ug_clipper::OnPlugStateChange(int64_t time, connector* /*c*/, state_type /*state*/) {
  const state_type combined =
      std::max({GetPlug(PN_IN)->State(), GetPlug(PN_HI)->State(), GetPlug(PN_LO)->State()});
  if (combined > ST_STATIC) {
    SetProcessRoutine(&ug_clipper::StreamingRoutine);
  } else {
    SetProcessRoutine(&ug_clipper::StaticRoutine);
    ResetSleepCountdown();
  }
  GetPlug(PN_OUT)->TransmitState(time, combined);
}

void ug_clipper::StreamingRoutine(int start, int count) {
  // The limits are read per sample, so they can be modulated. If they cross, say hi at -0.2 and lo
  // at 0.3, an input of 0 gives -0.2 and one of -0.5 gives 0.3.
  for (int i = start; i < start + count; ++i) out_buffer_[i] = Clip(in_buffer_[i], hi_[i], lo_[i]);
}

void ug_clipper::StaticRoutine(int start, int count) {
  // All three inputs are constant here, so the first sample stands for the whole run.
  const float v = Clip(in_buffer_[start], hi_[start], lo_[start]);
  std::fill(out_buffer_ + start, out_buffer_ + start + count, v);
  CountDownToSleep(count);
}

void ug_inverter::ProcessSignal(int start, int count) {
  for (int i = start; i < start + count; ++i) out_buffer[i] = -in_buffer[i];
}

void ug_rectifier::ProcessSignal(int start, int count) {
  for (int i = start; i < start + count; ++i) out_buffer[i] = std::fabs(in_buffer[i]);
}

namespace {
// The exponent field and the three highest fraction bits: zero for
// magnitudes below 2^-129.
constexpr uint32_t kTinyMask = 0x7FF00000u;
// The 20 fraction bits that kTinyMask leaves out. Neither mask holds the sign bit, so +0.0 and
// -0.0 are treated alike.
constexpr uint32_t kLowFraction = 0x000FFFFFu;
constexpr float kDenormalFlag = 5.0f;  // 50 V, as the detector has always reported
}  // namespace

void ug_denormal_detect::ProcessSignal(int start, int count) {
  for (int i = start; i < start + count; ++i) {
    const uint32_t w = std::bit_cast<uint32_t>(in_buffer[i]);
    // The second test keeps true zeros from being flagged. 1e-40 is below 2^-129 (about 1.5e-39)
    // and gives the flag; 1e-38 has a bit within kTinyMask and gives 0.
    out_buffer[i] = ((w & kTinyMask) == 0 && (w & kLowFraction) != 0) ? kDenormalFlag : 0.0f;
  }
}

void ug_denormal_stop::ProcessSignal(int start, int count) {
  for (int i = start; i < start + count; ++i) {
    const float x = in_buffer[i];
    // Testing the bits gives the same answer even where the processor treats denormals as zero in
    // float comparisons. Infinities and NaN have their exponent bits set and pass unchanged.
    out_buffer[i] = (std::bit_cast<uint32_t>(x) & kTinyMask) == 0 ? 0.0f : x;
  }
}
