// Clocked logic: edge detection at the exact sample, counters, shift register.
#include "modules/control/math_logic/ug_logic_complex.h"

#include <string>

#include "engine/conversion.h"

namespace {
constexpr float kLogicHigh = 0.5f;  // 5 V
constexpr int kDefaultRamp = 4;

// No buffer variable is bound, so samples are reached through the plug itself. The order of the
// names fixes the plug numbers that Evaluate passes to Rising.
void DescribeInputs(InterfaceObjectArray& list, std::initializer_list<const char*> names) {
  for (const char* name : names)
    list.emplace_back(nullptr, 0, name, DR_IN, DT_FSAMPLE, "", "", IO_AUDIO_INPUT_DEFAULT, "",
                      nullptr);
}

void DescribeBitOutputs(InterfaceObjectArray& list, int count) {
  for (int k = 0; k < count; ++k)
    list.emplace_back(nullptr, 0, ("B" + std::to_string(k)).c_str(), DR_OUT, DT_FSAMPLE, "", "", 0,
                      "", nullptr);
}
}  // namespace

// Output k in outputs_ is the k-th audio output in plug order, whatever inputs stand before it;
// SetOutput relies on that.
void ug_logic_complex::SetupPlugs() {
  ug_base::SetupPlugs();
  outputs_.clear();
  inputs_.clear();
  for (int i = 0; i < PlugCount(); ++i) {
    UPlug* p = GetPlug(i);
    if (p->DataType() != DT_FSAMPLE) continue;
    if (p->Direction() == DR_OUT) {
      auto out = std::make_unique<smart_output>(smart_output::JUMP, kDefaultRamp);
      out->SetPlug(p);
      outputs_.push_back(std::move(out));
    } else {
      inputs_.push_back(p);
    }
  }
  levels_.assign(inputs_.size(), 0);
}

void ug_logic_complex::OnPlugStateChange(int64_t /*time*/, connector* /*c*/, state_type /*state*/) {
  Wake();
  input_streaming_ = false;
  // Every input is asked again, since one going static doesn't mean that the others have.
  for (const UPlug* p : inputs_) input_streaming_ |= p->State() == ST_RUN;
  if (input_streaming_) {
    SetProcessRoutine(&ug_logic_complex::InputsRoutine);
  } else {
    SetProcessRoutine(&ug_logic_complex::OutputsRoutine);
    Evaluate();
  }
}

// Splits the run at each sample where a level changes. With 64 samples and changes at 10 and 30,
// the outputs are written in pieces of 10, 20 and 34.
void ug_logic_complex::InputsRoutine(int start, int count) {
  const int64_t run_start = SampleClock();
  int flushed = 0;
  const size_t n_in = inputs_.size();
  for (int t = 0; t < count; ++t) {
    bool changed = false;
    for (size_t i = 0; i < n_in; ++i) {
      bool level = levels_[i] != 0;
      // The |= doesn't short-circuit, so each input's level is updated even after another has
      // changed.
      changed |= SchmittTrigger(inputs_[i]->GetSamplePtr()[start + t], level);
      levels_[i] = level;
    }
    if (!changed) continue;
    // Samples before the change must be written while the outputs still hold their old values.
    if (t > flushed) OutputsRoutine(start + flushed, t - flushed);
    flushed = t;
    // Rising samples the inputs at this clock and SetOutput stamps its steps with it, so it has to
    // stand on the crossing.
    SetSampleClock(run_start + t);
    Evaluate();
  }
  SetSampleClock(run_start);
  if (count > flushed) OutputsRoutine(start + flushed, count - flushed);
}

void ug_logic_complex::OutputsRoutine(int start, int count) {
  bool can_sleep = true;
  for (auto& out : outputs_) out->Process(start, count, can_sleep);
  // InputsRoutine calls this too; without the streaming test, settled outputs would put the module
  // to sleep while its inputs still run.
  if (can_sleep && !input_streaming_) SetProcessRoutine(&ug_base::SleepRoutine);
}

// A fall updates `level` as well but returns false, so the next rise can be seen.
bool ug_logic_complex::Rising(int plug, bool& level) const {
  return SchmittTrigger(GetPlug(plug)->GetSampleAtClock(), level) && level;
}

void ug_logic_complex::SetOutput(int k, bool high) {
  outputs_[static_cast<size_t>(k)]->SetValueDefault(SampleClock(), high ? kLogicHigh : 0.0f);
}

void ug_logic_Bin_Count::DescribePlugs(InterfaceObjectArray& list) {
  DescribeInputs(list, {"Clock", "Reset"});
  DescribeBitOutputs(list, 8);
}

void ug_logic_Bin_Count::Evaluate() {
  const uint32_t prev = clock_count_;
  if (Rising(1, reset_level_)) clock_count_ = 0;
  // Rising stands first so that clock_level_ is followed even while reset is high; otherwise a
  // clock that rose during reset would count later. A reset rising at the same sample wins over
  // the clock.
  if (Rising(0, clock_level_) && !reset_level_ && SampleClock() > 0) ++clock_count_;
  if (clock_count_ == prev) return;
  for (int k = 0; k < 8; ++k) {
    const uint32_t bit = 1u << k;
    // Only bits that differ are sent: from 3 to 4 the difference is 111, so B0 and B1 fall and B2
    // rises.
    if ((clock_count_ ^ prev) & bit) SetOutput(k, (clock_count_ & bit) != 0);
  }
}

void ug_logic_counter::DescribePlugs(InterfaceObjectArray& list) {
  DescribeInputs(list, {"Clock", "Reset"});
  list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "", "", IO_AUTODUPLICATE, "", nullptr);
}

void ug_logic_decade::DescribePlugs(InterfaceObjectArray& list) {
  DescribeInputs(list, {"Clock", "Reset"});
  DescribeBitOutputs(list, 10);
}

int ug_logic_counter::Open() {
  const int result = ug_base::Open();
  // outputs_ is filled by SetupPlugs, which must therefore have run before Open.
  step_count_ = static_cast<int>(outputs_.size());
  // The counter starts on step 0 with its first output high.
  if (step_count_ > 0) SetOutput(0, true);
  return result;
}

void ug_logic_counter::Evaluate() {
  const int prev = step_;
  if (Rising(1, reset_level_)) step_ = 0;
  if (Rising(0, clock_level_) && !reset_level_ && (CountsAtSampleZero() || SampleClock() > 0)) {
    // With ten outputs, step 9 goes back to 0. With one output or none the step stays 0, so the
    // return below leaves the outputs alone.
    if (++step_ >= step_count_) step_ = 0;
  }
  if (step_ == prev) return;
  SetOutput(prev, false);
  SetOutput(step_, true);
}

void ug_logic_shift::DescribePlugs(InterfaceObjectArray& list) {
  DescribeInputs(list, {"Clock", "Input", "Reset"});
  DescribeBitOutputs(list, 10);
}

void ug_logic_shift::Evaluate() {
  const uint32_t prev = shift_register_;
  if (Rising(2, reset_level_)) shift_register_ = 0;
  // The data level is brought up to date before the clock is tested, so data changing at the
  // clock's own sample is what gets shifted in.
  SchmittTrigger(GetPlug(1)->GetSampleAtClock(), data_level_);
  // The reset level does not block the clock; an edge at sample 0 counts.
  if (Rising(0, clock_level_)) shift_register_ = (shift_register_ << 1) | (data_level_ ? 1u : 0u);
  // The register is wider than the outputs, and bits moved past the last output are simply not
  // shown. Shifting a 0 into 101 gives 1010, which flips B0 to B3.
  for (int k = 0; k < static_cast<int>(outputs_.size()); ++k) {
    const uint32_t bit = 1u << k;
    if ((shift_register_ ^ prev) & bit) SetOutput(k, (shift_register_ & bit) != 0);
  }
}
