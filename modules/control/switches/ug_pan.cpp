// Pan and cross-fade: laws, gains and routines.
#include "modules/control/switches/ug_pan.h"

#include <algorithm>
#include <cmath>

#include "modules/control/switches/gain_curves.h"

namespace {
// Plug changes drive these modules: OnPlugStateChange refreshes the law table and the two fixed
// gains, picks a process routine and announces the output state. While the control voltages hold
// still, the routines multiply by left_gain_ and right_gain_; when one streams, the gains are
// worked out for each sample. A constant result is written until the sleep countdown runs out,
// then SleepRoutine takes over. ug_cross_fade reuses the law table, the gains and SetPan with
// plugs and routines of its own.
const char* const kLawList = "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
}

ug_pan::ug_pan() {
  SetProcessRoutine(&ug_pan::FixedGainThenSleepRoutine);
  const GainCurves& g = GetGainCurves();
  law_table_ = &g.sin_power;
  volume_table_ = &g.db_curve;
}

void ug_pan::DescribePlugs(InterfaceObjectArray& list) {
  // The entries must keep the order of PlugIndex, because GetPlug finds a plug by its number.
  list.emplace_back(nullptr, 0, "Input", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE,
                    "Audio signal input", &input_);
  list.emplace_back(nullptr, 0, "Pan", DR_IN, DT_FSAMPLE, "0", "5,-5,5,-5", IO_AUDIO_INPUT_DEFAULT,
                    "-5V = Left, +5V = Right", &pan_);
  list.emplace_back(nullptr, 0, "Left Out", DR_OUT, DT_FSAMPLE, "5", "", 0, "", &left_out_);
  list.emplace_back(nullptr, 0, "Right Out", DR_OUT, DT_FSAMPLE, "5", "", 0, "", &right_out_);
  list.emplace_back(nullptr, 0, "Volume", DR_IN, DT_FSAMPLE, "8", "", IO_AUDIO_INPUT_DEFAULT,
                    "Controls the Volume of the input signal. 10 V = original volume, 0 V = "
                    "silence",
                    &volume_);
  list.emplace_back(&law_, 0, "Fade Law", DR_PARAMETER, DT_ENUM, "1", kLawList, 0,
                    "Chooses different cross fade laws", nullptr);
}

// Equal intensity also gets the square-root table but does not read it: SetPan and the choice of
// routine both take the linear path for that law.
void ug_pan::SelectLawTable() {
  const GainCurves& g = GetGainCurves();
  law_table_ = law_ == LAW_EQUAL_POWER ? &g.sin_power : &g.sqrt_power;
}

int ug_pan::Open() {
  SelectLawTable();
  return ug_base::Open();
}

bool ug_pan::HasPolyphonicInput() const {
  // "Input" and "Pan" or "Volume"; for "X-Mix" "Input A" and "Input B" or
  // "Fade Law" (the same plug numbers).
  auto from_note = [this](int i) { return (GetPlug(i)->Flags() & PF_FROM_NOTE_SOURCE) != 0; };
  return from_note(0) && (from_note(1) || from_note(4));
}

// Sets the gains without the volume, so ug_pan multiplies that in afterwards. At x = 0, a is 0.5:
// equal intensity gives 0.5 a side, the other two laws about 0.707. At x = -0.5 (-5 V), a is 1 and
// the signal is all left.
void ug_pan::SetPan(float x) {
  const float a = PanPosition(x);
  if (law_ == LAW_EQUAL_INTENSITY) {
    left_gain_ = a;
    right_gain_ = 1.0f - a;
  } else {
    left_gain_ = law_table_->GetInterpolated(a);
    right_gain_ = law_table_->GetInterpolated(1.0f - a);
  }
}

float ug_pan::VolumeGain(float v) const {
  // The table ends at 1, so louder volumes use the decibel formula, without its bend, which
  // matters only at low volumes. Both give 1 at v = 1, so there is no step; v = 1.1 gives about
  // 1.56.
  if (v > 1.0f) return std::pow(10.0f, (v - 1.0f) * 3.8888888f * 0.5f);
  return volume_table_->GetInterpolated(v);
}

void ug_pan::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  const UPlug* plug = c->input;
  UPlug* input = GetPlug(PN_INPUT);
  UPlug* pan = GetPlug(PN_PAN);
  UPlug* volume = GetPlug(PN_VOLUME);
  // The new table must be in place before SetPan reads it below.
  if (plug == GetPlug(PN_LAW)) SelectLawTable();
  // The fixed gains hold pan times volume, so a change of either rebuilds both factors from the
  // current samples. Multiplying the old gains again would pile up the volume.
  if ((plug == volume || plug == pan || plug == GetPlug(PN_LAW)) && state < ST_RUN) {
    SetPan(pan->GetSampleAtClock());
    const float g = VolumeGain(volume->GetSampleAtClock());
    left_gain_ *= g;
    right_gain_ *= g;
  }

  state_type combined = std::max({input->State(), pan->State(), volume->State()});
  // A constant zero input gives zero whatever the gains do, so a streaming pan or volume need not
  // keep the module running.
  if (input->State() < ST_RUN && input->GetSampleAtClock() == 0.0f) combined = ST_STATIC;
  // A volume resting at 0 silences the output even while the input or pan streams, so this case
  // also goes to sleep.
  const bool silent = volume->State() < ST_RUN && volume->GetSampleAtClock() == 0.0f;
  if (silent || combined < ST_RUN) {
    // Announced as static even when nothing streamed before: the gains may
    // have changed.
    SetProcessRoutine(&ug_pan::FixedGainThenSleepRoutine);
    ResetSleepCountdown();
    combined = ST_STATIC;
  } else if (pan->State() == ST_RUN || volume->State() == ST_RUN) {
    if (law_ == LAW_EQUAL_INTENSITY)
      SetProcessRoutine(&ug_pan::LinearPerSampleRoutine);
    else
      SetProcessRoutine(&ug_pan::TablePerSampleRoutine);
  } else {
    // Here just the input streams, so the gains set at the last pan, volume or law change still
    // hold.
    SetProcessRoutine(&ug_pan::FixedGainRoutine);
  }
  GetPlug(PN_LEFT)->TransmitState(time, combined);
  GetPlug(PN_RIGHT)->TransmitState(time, combined);
}

void ug_pan::FixedGainRoutine(int start, int count) {
  const float* in = input_ + start;
  float* left = left_out_ + start;
  float* right = right_out_ + start;
  // Local copies, because a float written through left or right might alias the members and force
  // them to be read again for each sample.
  const float gl = left_gain_, gr = right_gain_;
  for (int i = 0; i < count; ++i) {
    left[i] = gl * in[i];
    right[i] = gr * in[i];
  }
}

void ug_pan::FixedGainThenSleepRoutine(int start, int count) {
  FixedGainRoutine(start, count);
  // Counts samples, not calls, so a sub-block processed in several pieces is still written in full
  // before sleeping.
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_pan::TablePerSampleRoutine(int start, int count) {
  const float* in = input_ + start;
  const float* pan = pan_ + start;
  const float* vol = volume_ + start;
  float* left = left_out_ + start;
  float* right = right_out_ + start;
  const ULookup& law = *law_table_;
  float gl = left_gain_, gr = right_gain_;
  for (int i = 0; i < count; ++i) {
    const float g = VolumeGain(vol[i]);
    const float a = PanPosition(pan[i]);
    gl = law.GetInterpolated(a) * g;
    gr = law.GetInterpolated(1.0f - a) * g;
    left[i] = gl * in[i];
    right[i] = gr * in[i];
  }
  // Keeps the last sample's gains for LeftGain and RightGain. Starting from the fields leaves them
  // unchanged when count is 0.
  left_gain_ = gl;
  right_gain_ = gr;
}

// Equal intensity without a table: the two shares add up to 1, so a pan of 0.25 (a = 0.25) sends a
// quarter of the signal left and three quarters right, before volume.
void ug_pan::LinearPerSampleRoutine(int start, int count) {
  const float* in = input_ + start;
  const float* pan = pan_ + start;
  const float* vol = volume_ + start;
  float* left = left_out_ + start;
  float* right = right_out_ + start;
  for (int i = 0; i < count; ++i) {
    const float g = VolumeGain(vol[i]);
    const float a = PanPosition(pan[i]);
    left[i] = g * (a * in[i]);
    right[i] = g * ((1.0f - a) * in[i]);
  }
}

// ---- X-Mix

void ug_cross_fade::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Input A", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &input_);
  list.emplace_back(nullptr, 0, "Input B", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &input_b_);
  list.emplace_back(nullptr, 0, "Mix", DR_IN, DT_FSAMPLE, "0", "5,-5,5,-5", IO_AUDIO_INPUT_DEFAULT,
                    "Varies the mix from +5V - Input A, to -5V - Input B", &pan_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "5", "", 0, "", &left_out_);
  list.emplace_back(&law_, 0, "Fade Law", DR_PARAMETER, DT_ENUM, "1", kLawList, 0,
                    "Chooses different cross fade laws", nullptr);
}

void ug_cross_fade::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  const UPlug* plug = c->input;
  UPlug* mix = GetPlug(PN_MIX);
  // PN_LAW is this class's own plug 4 here, hiding ug_pan's plug 5.
  if (plug == GetPlug(PN_LAW)) SelectLawTable();
  // There is no volume to multiply in, so the gains from SetPan are used as they are.
  if ((plug == mix || plug == GetPlug(PN_LAW)) && state < ST_RUN) SetPan(mix->GetSampleAtClock());
  state_type out_state;
  // The mix is tested first because a moving mix changes the output even when both inputs are
  // constant.
  if (mix->State() == ST_RUN) {
    if (law_ == LAW_EQUAL_INTENSITY)
      SetProcessRoutine(&ug_cross_fade::MixLinearRoutine);
    else
      SetProcessRoutine(&ug_cross_fade::MixTableRoutine);
    out_state = ST_RUN;
  } else if (std::max(GetPlug(PN_INPUT_A)->State(), GetPlug(PN_INPUT_B)->State()) == ST_RUN) {
    SetProcessRoutine(&ug_cross_fade::MixFixedRoutine);
    out_state = ST_RUN;
  } else {
    SetProcessRoutine(&ug_cross_fade::MixFixedThenSleepRoutine);
    ResetSleepCountdown();
    out_state = ST_STATIC;  // announced even when the inputs were constant before
  }
  GetPlug(PN_OUT)->TransmitState(time, out_state);
}

void ug_cross_fade::MixFixedRoutine(int start, int count) {
  const float* a = input_ + start;
  const float* b = input_b_ + start;
  float* out = left_out_ + start;
  // The names cross over: at +5 V, a is 0, so left_gain_ (B) is 0 and right_gain_ (A) is 1.
  const float gb = left_gain_, ga = right_gain_;
  for (int i = 0; i < count; ++i) out[i] = a[i] * ga + b[i] * gb;
}

void ug_cross_fade::MixFixedThenSleepRoutine(int start, int count) {
  MixFixedRoutine(start, count);
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_cross_fade::MixTableRoutine(int start, int count) {
  const float* a = input_ + start;
  const float* b = input_b_ + start;
  const float* mix = pan_ + start;
  float* out = left_out_ + start;
  const ULookup& law = *law_table_;
  for (int i = 0; i < count; ++i) {
    const float x = PanPosition(mix[i]);
    // x is the share of B. With the square-root law, a mix of 0.25 gives x = 0.25, so A is scaled
    // by about 0.866 and B by 0.5.
    out[i] = a[i] * law.GetInterpolated(1.0f - x) + b[i] * law.GetInterpolated(x);
  }
}

void ug_cross_fade::MixLinearRoutine(int start, int count) {
  const float* a = input_ + start;
  const float* b = input_b_ + start;
  const float* mix = pan_ + start;
  float* out = left_out_ + start;
  for (int i = 0; i < count; ++i) {
    const float x = PanPosition(mix[i]);
    out[i] = a[i] * (1.0f - x) + b[i] * x;
  }
}
