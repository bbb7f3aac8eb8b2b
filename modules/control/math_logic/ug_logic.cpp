// Logic gates: input levels with hysteresis, evaluation at the crossing sample.
#include "modules/control/math_logic/ug_logic.h"

#include <algorithm>
#include <cstring>

#include "engine/conversion.h"

namespace {
constexpr float kLogicHigh = 0.5f;  // 5 V
constexpr float kLowBelow = 1.0f / 6.0f;
constexpr float kHighAbove = 1.0f / 3.0f;
}  // namespace

namespace {

// Four samples at once (the compilers' vector extension: the plain loop's
// early exit keeps it from vectorising).
using float4 = float __attribute__((vector_size(16)));
using int4 = int __attribute__((vector_size(16)));

// The first sample in `in` (at most count) below the threshold (kBelow) or
// above it; count when none is. Runs of kChunk samples are tested four at a
// time without a branch; the run that holds the crossing is searched one by
// one.
template <bool kBelow>
int ScanChunks(const float* in, int count, float threshold) {
  constexpr int kChunk = 16;
  auto crosses = [threshold](float x) { return kBelow ? x < threshold : x > threshold; };
  const float4 t = {threshold, threshold, threshold, threshold};
  int i = 0;
  for (; i + kChunk <= count; i += kChunk) {
    int4 any = {0, 0, 0, 0};
    for (int j = 0; j < kChunk; j += 4) {
      float4 v;
      std::memcpy(&v, in + i + j, sizeof v);
      any |= kBelow ? v < t : v > t;
    }
    if ((any[0] | any[1] | any[2] | any[3]) != 0) break;
  }
  while (i < count && !crosses(in[i])) ++i;
  return i;
}

}  // namespace

int ScanToCrossing(const float* in, int count, bool level) {
  return level ? ScanChunks<true>(in, count, kLowBelow) : ScanChunks<false>(in, count, kHighAbove);
}

void ug_logic_gate::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_buffer_);
  list.emplace_back(nullptr, 0, "Input", DR_IN, DT_FSAMPLE, "", "",
                    IO_AUDIO_INPUT_DEFAULT | IO_AUTODUPLICATE | IO_BARE, "", nullptr);
}

void ug_logic_gate::SetupPlugs() {
  ug_base::SetupPlugs();
  input_count_ = AudioInputCount();
  levels_.assign(static_cast<size_t>(input_count_), 0);
  input_states_.assign(static_cast<size_t>(input_count_), ST_STOP);
  input_ptrs_.assign(static_cast<size_t>(input_count_), nullptr);
}

int ug_logic_gate::Open() {
  const int result = ug_base::Open();
  // A gate without inputs gets no state change: it writes its output, then sleeps.
  SetProcessRoutine(&ug_logic_gate::GateRoutine);
  // The output is computed once at the first sample even when no input ever
  // changes (a "NOR Gate" with all inputs low goes high there).
  ScheduleCall(SampleClock(), &ug_logic_gate::EvaluateNow);
  return result;
}

void ug_logic_gate::EvaluateNow() { Evaluate(SampleClock()); }

void ug_logic_gate::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  const int i = c->input->GetIndex() - 1;
  if (i < 0 || i >= input_count_) return;
  for (state_type& s : input_states_)
    if (s == ST_STATIC) s = ST_STOP;
  input_states_[static_cast<size_t>(i)] = state;
  max_input_state_ = *std::max_element(input_states_.begin(), input_states_.end());
  Wake();
  SetProcessRoutine(&ug_logic_gate::GateRoutine);
}

void ug_logic_gate::Evaluate(int64_t time) {
  const float v = GateFunction() ? kLogicHigh : 0.0f;
  if (v == output_value_) return;
  output_value_ = v;
  GetPlug(0)->TransmitState(time, ST_STATIC);
  ResetSleepCountdown();
  SetProcessRoutine(&ug_logic_gate::GateRoutine);
}

// Scans the inputs for their next crossings and fills the output in runs
// between them; at a crossing sample every input's level is brought up to
// date and the gate is evaluated once.
void ug_logic_gate::GateRoutine(int start, int count) {
  for (int i = 0; i < input_count_; ++i)
    input_ptrs_[static_cast<size_t>(i)] = GetPlug(i + 1)->GetSamplePtr() + start;
  const int64_t clock = SampleClock();
  int last_evaluation = 0;
  float* out = out_buffer_ + start;
  int pos = 0;
  while (pos < count) {
    int next = count;
    for (int i = 0; i < input_count_ && next > pos; ++i)
      next = pos + ScanToCrossing(input_ptrs_[static_cast<size_t>(i)] + pos, next - pos,
                                  levels_[static_cast<size_t>(i)] != 0);
    std::fill(out + pos, out + next, output_value_);
    if (next == count) break;
    for (int i = 0; i < input_count_; ++i) {
      bool level = levels_[static_cast<size_t>(i)] != 0;
      SchmittTrigger(input_ptrs_[static_cast<size_t>(i)][next], level);
      levels_[static_cast<size_t>(i)] = level;
    }
    Evaluate(clock + next);
    last_evaluation = next;
    out[next] = output_value_;
    pos = next + 1;
  }
  if (max_input_state_ <= ST_STATIC) CountDownToSleep(count - last_evaluation);
}

bool ug_logic_AND::GateFunction() const {
  return std::all_of(levels_.begin(), levels_.end(), [](char l) { return l != 0; });
}

bool ug_logic_OR::GateFunction() const {
  return std::any_of(levels_.begin(), levels_.end(), [](char l) { return l != 0; });
}

bool ug_logic_NOR::GateFunction() const {
  return std::none_of(levels_.begin(), levels_.end(), [](char l) { return l != 0; });
}

bool ug_logic_NAND::GateFunction() const {
  return std::any_of(levels_.begin(), levels_.end(), [](char l) { return l == 0; });
}

bool ug_logic_XOR::GateFunction() const {
  return (std::count(levels_.begin(), levels_.end(), 1) & 1) != 0;
}

void ug_logic_not::OnLevelChange() {
  output_value_ = level_ ? 0.0f : kLogicHigh;
  GetPlug(1)->TransmitState(SampleClock(), ST_STATIC);
}

void ug_logic_not::OnSteadyRun(int start, int count) {
  std::fill(out_buffer + start, out_buffer + start + count, output_value_);
}
