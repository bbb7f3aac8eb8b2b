// Arithmetic modules: plug lists, routine choice and the rounding modules.
#include "modules/control/math_logic/ug_math.h"

#include <algorithm>
#include <cmath>

#include "modules/control/math_logic/quantise_runs.h"

// help_plug picks which input carries the help text, 0 for the first and 1 for the second; the
// other gets an empty one. The three plugs are bound to in1_, in2_ and out_, which the process
// methods read and write.
void ug_math_base::DescribeMathPlugs(InterfaceObjectArray& list, const char* in1,
                                     const char* in1_default, uint32_t in1_flags, const char* in2,
                                     const char* in2_default, uint32_t in2_flags, const char* out,
                                     const char* out_default, int help_plug, const char* help) {
  list.emplace_back(nullptr, 0, in1, DR_IN, DT_FSAMPLE, in1_default, "", in1_flags,
                    help_plug == 0 ? help : "", &in1_);
  list.emplace_back(nullptr, 0, in2, DR_IN, DT_FSAMPLE, in2_default, "", in2_flags,
                    help_plug == 1 ? help : "", &in2_);
  list.emplace_back(nullptr, 0, out, DR_OUT, DT_FSAMPLE, out_default, "", 0, "", &out_);
}

void ug_math_mult::DescribePlugs(InterfaceObjectArray& list) {
  DescribeMathPlugs(list, "Input 1", "8", IO_NO_VOICE, "Input 2", "8", IO_AUDIO_INPUT_DEFAULT,
                    "Output", "0", 0, "The 2 inputs are Multiplied");
}

void ug_math_div::DescribePlugs(InterfaceObjectArray& list) {
  DescribeMathPlugs(list, "Input 1", "8", IO_NO_VOICE, "Input 2", "8", IO_AUDIO_INPUT_DEFAULT,
                    "Output", "0", 0, "Input 1 is Divided by Input 2");
}

void ug_math_sub::DescribePlugs(InterfaceObjectArray& list) {
  DescribeMathPlugs(list, "Input 1", "8", IO_AUDIO_INPUT_DEFAULT, "Input 2", "8",
                    IO_AUDIO_INPUT_DEFAULT, "Output", "0", 0, "Input 2 is Subtracted from Input 1");
}

void ug_multiplier::DescribePlugs(InterfaceObjectArray& list) {
  DescribeMathPlugs(list, "Input 1", "8", IO_NO_VOICE, "Input 2", "8", IO_NO_VOICE, "Output", "0",
                    0,
                    "The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, "
                    "(5 * 2 ) / 10 ");
}

void ug_quantiser::DescribePlugs(InterfaceObjectArray& list) {
  DescribeMathPlugs(list, "Signal In", "0", IO_AUDIO_INPUT_DEFAULT, "Step Size", "1",
                    IO_AUDIO_INPUT_DEFAULT, "Signal Out", "", 1, "Quantisation step size in Volts");
}

void ug_quantiser::ProcessBoth(int start, int count) {
  QuantiseBoth(in1_ + start, in2_ + start, out_ + start, count);
}

void ug_quantiser::ProcessInput2Static(int start, int count) {
  // A static step is read once, at the run's first sample, and holds for all count samples.
  QuantiseStaticStep(in1_ + start, in2_[start], out_ + start, count);
}

void ug_quantiser::ProcessInput1Static(int start, int count) {
  QuantiseStaticSignal(in1_[start], in2_ + start, out_ + start, count);
}

// Picks the routine from the states of both inputs, so that a static operand is treated as one
// value for the run. The output is announced with the more active of the two states, unless a
// static zero settles it.
void ug_math_base::OnPlugStateChange(int64_t time, connector* /*c*/, state_type /*state*/) {
  UPlug* p1 = GetPlug(PN_IN1);
  UPlug* p2 = GetPlug(PN_IN2);
  const state_type s1 = p1->State();
  const state_type s2 = p2->State();
  state_type combined = std::max(s1, s2);
  if (static_when_zero_) {
    // Zero times anything is zero: a static 0 silences the output.
    if (s1 < ST_RUN && p1->GetSampleAtClock() == 0.0f) combined = ST_STATIC;
    if (s2 < ST_RUN && p2->GetSampleAtClock() == 0.0f) combined = ST_STATIC;
  }
  // This test comes first so that a static zero wins over a streaming partner: with input 1 static
  // at 0 and input 2 running, one value is computed and the module can go to sleep.
  if (combined < ST_RUN) {
    SetProcessRoutine(&ug_math_base::OneValueRoutine);
    ResetSleepCountdown();
  } else if (s1 < ST_RUN) {
    SetProcessRoutine(&ug_math_base::Input1StaticRoutine);
  } else if (s2 < ST_RUN) {
    SetProcessRoutine(&ug_math_base::Input2StaticRoutine);
  } else {
    SetProcessRoutine(&ug_math_base::BothRoutine);
  }
  GetPlug(PN_OUT)->TransmitState(time, combined);
}

// Both inputs must carry the flag; one alone gives false.
bool ug_math_base::HasPolyphonicInput() const {
  return (GetPlug(PN_IN1)->Flags() & PF_FROM_NOTE_SOURCE) &&
         (GetPlug(PN_IN2)->Flags() & PF_FROM_NOTE_SOURCE);
}

// Computes a single sample and repeats it: of 64 samples, one is calculated and 63 are filled. The
// static-step method serves every case that gets here, since one sample reads one value from each
// input. Later runs go straight to FillRoutine.
void ug_math_base::OneValueRoutine(int start, int count) {
  ProcessInput2Static(start, 1);
  static_output_ = out_[start];
  SetProcessRoutine(&ug_math_base::FillRoutine);
  if (count > 1) FillRoutine(start + 1, count - 1);
}

// Keeps writing the value while the countdown runs, so that the output buffer is filled before the
// module sleeps.
void ug_math_base::FillRoutine(int start, int count) {
  std::fill(out_ + start, out_ + start + count, static_output_);
  CountDownToSleep(count);
}

// The tolerance lets values a rounding error away from a whole volt count as
// on it (10 * 0.2f is not exactly 2).
constexpr float kWholeVoltTolerance = 6e-7f;

// A sample of 0.1 is one volt, hence the scaling by 10 and back. An input of 0.23 is 2.3 V and
// gives 0.3, while -0.23 gives -0.2. A product of 2.0000002 stays at 2 because the tolerance is
// taken off first; without it the result would jump to 3.
void ug_math_ceil::ProcessSignal(int start, int count) {
  const float* in = in_buffer + start;
  float* out = out_buffer + start;
  for (int i = 0; i < count; ++i) out[i] = 0.1f * std::ceil(10.0f * in[i] - kWholeVoltTolerance);
}

// Here the tolerance is added, so 1.9999999 counts as 2 and doesn't drop to 1. Rounding goes
// towards minus infinity: 0.23 gives 0.2 and -0.23 gives -0.3.
void ug_math_floor::ProcessSignal(int start, int count) {
  const float* in = in_buffer + start;
  float* out = out_buffer + start;
  for (int i = 0; i < count; ++i) out[i] = 0.1f * std::floor(10.0f * in[i] + kWholeVoltTolerance);
}
