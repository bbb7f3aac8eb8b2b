// Adder and its input array.
#include "modules/control/math_logic/ug_adder.h"

#include "platform/cpu/cpu_variants.h"

namespace {

// out[i] += in[0][i] + in[1][i] + ..., added left to right as one input at a
// time would, but four inputs to a pass over `out` (a voice combiner sums
// dozens). Eight samples to a vector where the processor has AVX2.
#ifdef __x86_64__
MV_CLONES_AVX2
#endif
void AddInputs(float* out, const float* const* in, size_t inputs, int start, int count) {
  size_t k = 0;
  for (; k + 4 <= inputs; k += 4) {
    const float* a = in[k] + start;
    const float* b = in[k + 1] + start;
    const float* c = in[k + 2] + start;
    const float* d = in[k + 3] + start;
    // No overlap test before the vector loop: an input is another buffer or
    // `out` itself, at the same position, and each sample reads its own.
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) out[i] = out[i] + a[i] + b[i] + c[i] + d[i];
  }
  for (; k < inputs; ++k) {
    const float* a = in[k] + start;
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) out[i] += a[i];
  }
}

}  // namespace

const void* InputArray_Float::GetInputId(int index) const { return entries_.at(index).source; }

void InputArray_Float::RemoveInput(const connector* c) {
  const void* id = c->output ? c->output->Value() : nullptr;
  for (int i = Count() - 1; i >= 0; --i) {
    if (entries_[i].source == id) {
      entries_.erase(entries_.begin() + i);
      states_.erase(states_.begin() + i);
      return;
    }
  }
}

void InputArray_Float::AddInput(UPlug* source) {
  entries_.push_back({static_cast<const USampBlock*>(source->Value()), 0.0f});
  AddInputState();
}

ug_adder::ug_adder() { SetProcessRoutine(&ug_adder::StaticSumRoutine); }

ug_adder::~ug_adder() {
  DeletePlugs();  // disconnect while the input array still exists
}

void ug_adder::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_buffer_);
  list.emplace_back(nullptr, 0, "In", DR_IN, DT_FSAMPLE, "0", "", IO_INPUT_ARRAY | IO_NO_VOICE, "",
                    nullptr);
}

void ug_adder::SetupPlugs() {
  ug_base::SetupPlugs();  // "Out" gets its own block
  GetPlug(1)->SetValuePtr(&inputs_);
}

void ug_adder::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  inputs_.SetInputState(c, state);
  if (state < ST_RUN) {
    const void* id = c->output->Value();
    const int pos = BlockPosition();
    for (int i = inputs_.Count() - 1; i >= 0; --i) {
      adder_input_info& e = inputs_.At(i);
      if (e.source == id) e.static_value = e.source->GetAt(pos);
    }
  }
  Rebuild(time);
}

void ug_adder::Rebuild(int64_t time) {
  const int n = inputs_.Count();
  // Grows only when wires were added since the last rebuild (build time).
  if (static_cast<int>(streaming_.capacity()) < n) streaming_.reserve(n);
  streaming_.clear();
  static_sum_ = 0.0f;
  for (int i = n - 1; i >= 0; --i) {
    const adder_input_info& e = inputs_.At(i);
    if (inputs_.GetInputState(i) == ST_RUN)
      streaming_.push_back(e.source->GetBlock());
    else
      static_sum_ += e.static_value;
  }
  state_type out_state;
  if (streaming_.empty()) {
    ResetSleepCountdown();
    SetProcessRoutine(&ug_adder::StaticSumRoutine);
    out_state = ST_STATIC;
  } else {
    if (static_sum_ == 0.0f)
      SetProcessRoutine(&ug_adder::CopyAndAddRoutine);
    else
      SetProcessRoutine(&ug_adder::OffsetAndAddRoutine);
    out_state = ST_RUN;
  }
  GetPlug(0)->TransmitState(time, out_state);
}

void ug_adder::StaticSumRoutine(int start, int count) {
  float* out = out_buffer_ + start;
  const float v = static_sum_;
  for (int i = 0; i < count; ++i) out[i] = v;
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_adder::OffsetAndAddRoutine(int start, int count) {
  float* out = out_buffer_ + start;
  const float* first = streaming_[0] + start;
  const float offset = static_sum_;
  for (int i = 0; i < count; ++i) out[i] = offset + first[i];
  AddInputs(out, streaming_.data() + 1, streaming_.size() - 1, start, count);
}

void ug_adder::CopyAndAddRoutine(int start, int count) {
  float* out = out_buffer_ + start;
  const float* first = streaming_[0] + start;
  for (int i = 0; i < count; ++i) out[i] = first[i];
  AddInputs(out, streaming_.data() + 1, streaming_.size() - 1, start, count);
}
