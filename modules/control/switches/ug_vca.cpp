// VCA: gain curves and routines.
#include "modules/control/switches/ug_vca.h"

#include <algorithm>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "modules/control/switches/gain_curves.h"
#include "modules/shared/table_reads.h"

ug_vca::ug_vca() {
  SetProcessRoutine(&ug_vca::StaticRoutine);
  table_data_ = GetGainCurves().zeros.data();
}

void ug_vca::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE,
                    "The 2 inputs are Multiplied (Ring Modulated). Then 'normalised' eg 5V "
                    "multiplied by 2 V = 1V, (5 * 2 ) / 10 ",
                    &signal_);
  list.emplace_back(nullptr, 0, "Volume", DR_IN, DT_FSAMPLE, "8", "", IO_AUDIO_INPUT_DEFAULT, "",
                    &volume_);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
  list.emplace_back(&curve_, 0, "Response Curve", DR_IN, DT_ENUM, "1",
                    "Exponential=1,Linear,Decibel,Decibel (old)=0", 0,
                    "In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db "
                    "(silence)",
                    nullptr);
}

float ug_vca::GainFunction(float volume) const {
  // At or below 0 V every curve is silent, as its table's entry 0 is; the
  // decibel formulas alone would leave -43 dB there, and a static volume of
  // 0 V would hold a sample of the signal as a constant.
  if (!(volume > 0.0f)) return 0.0f;
  const float v = volume;
  switch (curve_) {
    case CURVE_DB_OLD:
      return DecibelCurveOld(v);
    case CURVE_EXPONENTIAL:
      return TruncExpCurve(v);
    case CURVE_LINEAR:
      return v;
    case CURVE_DB:
      return DecibelCurve(v);
    default:
      return 0.0f;
  }
}

void ug_vca::SelectCurveTable() {
  const GainCurves& g = GetGainCurves();
  switch (curve_) {
    case CURVE_DB_OLD:
      table_data_ = g.db_curve_old.data();
      break;
    case CURVE_EXPONENTIAL:
      table_data_ = g.exp_curve.data();
      break;
    case CURVE_LINEAR:
      break;  // the linear routine reads no table
    case CURVE_DB:
      table_data_ = g.db_curve.data();
      break;
    default:
      table_data_ = g.zeros.data();
      break;
  }
}

int ug_vca::Open() {
  SelectCurveTable();
  return ug_base::Open();
}

bool ug_vca::HasPolyphonicInput() const {
  return (GetPlug(PN_SIGNAL)->Flags() & PF_FROM_NOTE_SOURCE) &&
         (GetPlug(PN_VOLUME)->Flags() & PF_FROM_NOTE_SOURCE);
}

void ug_vca::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  const UPlug* plug = c->input;
  UPlug* volume = GetPlug(PN_VOLUME);
  UPlug* signal = GetPlug(PN_SIGNAL);
  if (plug == GetPlug(PN_CURVE)) {
    SelectCurveTable();
    static_gain_ = GainFunction(volume->GetSampleAtClock());
  }
  if (plug == volume && state < ST_RUN) static_gain_ = GainFunction(volume->GetSampleAtClock());

  state_type combined = std::max(signal->State(), volume->State());
  if (signal->State() < ST_RUN && signal->GetSampleAtClock() == 0.0f) combined = ST_STATIC;

  const float v = volume->GetSampleAtClock();
  const bool silent_volume =
      volume->State() < ST_RUN && (curve_ == CURVE_LINEAR ? v == 0.0f : !(v > 0.0f));
  if (!silent_volume && combined == ST_RUN) {
    if (volume->State() < ST_RUN)
      SetProcessRoutine(&ug_vca::StaticVolumeRoutine, &ug_vca::StaticVolumeGroup);
    else if (curve_ == CURVE_LINEAR)
      SetProcessRoutine(&ug_vca::LinearRoutine);
    else
      SetProcessRoutine(&ug_vca::TableRoutine);
    GetPlug(PN_OUTPUT)->TransmitState(time, ST_RUN);
    return;
  }
  // Something changed, so the constant output is announced even when both
  // inputs were already constant (a new curve changes the value).
  SetProcessRoutine(&ug_vca::StaticRoutine);
  ResetSleepCountdown();
  GetPlug(PN_OUTPUT)->TransmitState(time, ST_STATIC);
}

void ug_vca::TableRoutine(int start, int count) {
  const float* in = signal_ + start;
  const float* vol = volume_ + start;
  float* out = out_ + start;
  const float* t = table_data_;
  // Every volume reads the table (held to 0 .. 10 V, NaN reads entry 0); the
  // rare volumes above 10 V are then redone by the closed form.
  const bool above = ReadCurveTimesSignal(t, vol, in, out, count);
  if (above) {
    for (int i = 0; i < count; ++i)
      if (vol[i] > 1.0f) out[i] = GainFunction(vol[i]) * in[i];
  }
}

void ug_vca::LinearRoutine(int start, int count) {
  const float* in = signal_ + start;
  const float* vol = volume_ + start;
  float* out = out_ + start;
  for (int i = 0; i < count; ++i) out[i] = in[i] * (vol[i] > 0.0f ? vol[i] : 0.0f);
}

namespace {
// Input and output are buffers of their own: no overlap test before the
// vector loop.
inline void Scale(const float* __restrict in, float* __restrict out, float g, int count) {
  for (int i = 0; i < count; ++i) out[i] = g * in[i];
}
}  // namespace

void ug_vca::StaticVolumeRoutine(int start, int count) {
  Scale(signal_ + start, out_ + start, static_gain_, count);
}

void ug_vca::StaticVolumeGroup(EventProcessor* const* group, int n, int offset, int count) {
  // Every copy's fields first (their loads overlap), then the products.
  struct Job {
    const float* in;
    float* out;
    float gain;
  } jobs[kMaxGroup];
  for (int i = 0; i < n; ++i) {
    const ug_vca* v = static_cast<const ug_vca*>(group[i]);
    jobs[i] = {v->signal_ + offset, v->out_ + offset, v->static_gain_};
  }
  for (int i = 0; i < n; ++i) {
    // The next copy's input and output arrive while this one runs.
    if (i + 1 < n) {
      __builtin_prefetch(jobs[i + 1].in);
      __builtin_prefetch(jobs[i + 1].out, 1);
    }
    const float* in = jobs[i].in;
    float* out = jobs[i].out;
    const float g = jobs[i].gain;
    int j = 0;
#if defined(__SSE2__)
    // The same products as Scale's, without its entry checks.
    const __m128 g4 = _mm_set1_ps(g);
    for (; j + 8 <= count; j += 8) {
      _mm_storeu_ps(out + j, _mm_mul_ps(g4, _mm_loadu_ps(in + j)));
      _mm_storeu_ps(out + j + 4, _mm_mul_ps(g4, _mm_loadu_ps(in + j + 4)));
    }
#endif
    for (; j < count; ++j) out[j] = g * in[j];
  }
}

void ug_vca::StaticRoutine(int start, int count) {
  const float value = signal_[start] * static_gain_;
  std::fill(out_ + start, out_ + start + count, value);
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}
