// Signal switches: routing by choice, silencing the output left behind.
#include "modules/control/switches/ug_switch.h"

#include <algorithm>

namespace {
// Both switches copy one chosen signal and change their routine when the choice or an input's
// state changes. ug_switch also has to silence the outputs it is not feeding: clear_countdowns_
// holds the zero samples each still needs, and CopyAndClearRoutine works them off before plain
// copying resumes. ug_switch2 has one output, so it just remembers each input's state and follows
// the selected one. With a constant input, both copy until the sleep countdown ends and then
// sleep.
constexpr const char* kChoiceHelp =
    "Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";
}  // namespace

void ug_switch::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&choice_, 0, "Choice", DR_IN, DT_ENUM, "0", "{AUTO}", 0, kChoiceHelp, nullptr);
  list.emplace_back(nullptr, 0, "Input", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &input_);
  list.emplace_back(nullptr, 0, "Spare Output", DR_OUT, DT_FSAMPLE, "", "",
                    IO_USER_NAMED | IO_AUTODUPLICATE | IO_BARE, "", nullptr);
}

int ug_switch::Open() {
  const int result = ug_base::Open();
  // Every output starts silent for one sub-block.
  clear_countdowns_.assign(static_cast<size_t>(OutputCount()), SubBlockSize());
  SelectOutput();
  return result;
}

void ug_switch::Resume() {
  ug_base::Resume();
  // A clear still under way starts again with a full sub-block; finished outputs (0 or below) and
  // the streaming selected one (-1) stay as they are.
  for (int& n : clear_countdowns_)
    if (n > 0) n = SubBlockSize();
}

void ug_switch::SelectOutput() {
  const int outputs = OutputCount();
  if (outputs <= 0) return;
  // False on the first call, when nothing was selected yet. If the choice lands on the same output
  // again, the countdown set here is replaced in OnPlugStateChange.
  if (selected_index_ >= 0) {
    // The output left behind turns silent.
    clear_countdowns_[static_cast<size_t>(selected_index_)] = SubBlockSize();
    GetPlug(PN_FIRST_OUTPUT + selected_index_)->TransmitState(SampleClock(), ST_STATIC);
  }
  selected_index_ = std::clamp<int>(choice_, 0, outputs - 1);
  UPlug* out = GetPlug(PN_FIRST_OUTPUT + selected_index_);
  selected_out_ = out->GetSamplePtr();
  // Raised to at least static, so the newly chosen output is announced even if the input has not
  // reported a state yet.
  out->TransmitState(SampleClock(), std::max(input_state_, ST_STATIC));
  ResetSleepCountdown();
}

void ug_switch::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  Wake();
  const UPlug* plug = c->input;
  if (plug == GetPlug(PN_CHOICE)) {
    SelectOutput();
  } else if (plug == GetPlug(PN_INPUT)) {
    input_state_ = state;
    if (selected_index_ >= 0)
      GetPlug(PN_FIRST_OUTPUT + selected_index_)->TransmitState(SampleClock(), state);
  }
  // Without outputs selected_index_ is still -1 and must not index the countdowns below.
  if (OutputCount() <= 0) {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return;
  }
  int& selected_countdown = clear_countdowns_[static_cast<size_t>(selected_index_)];
  if (input_state_ == ST_RUN) {
    // The selected output's own countdown is counted too, so CopyAndClearRoutine may be picked
    // with nothing left to clear; it then hands over to CopyRoutine on its first run.
    const bool clearing = std::any_of(clear_countdowns_.begin(), clear_countdowns_.end(),
                                      [](int n) { return n > 0; });
    if (clearing)
      SetProcessRoutine(&ug_switch::CopyAndClearRoutine);
    else
      SetProcessRoutine(&ug_switch::CopyRoutine);
    selected_countdown = -1;
  } else {
    selected_countdown = SubBlockSize();
    SetProcessRoutine(&ug_switch::CopyClearSleepRoutine);
    ResetSleepCountdown();
  }
}

void ug_switch::CopyRoutine(int start, int count) {
  std::copy(input_ + start, input_ + start + count, selected_out_ + start);
}

void ug_switch::CopyAndClearRoutine(int start, int count) {
  bool clearing = false;
  for (int k = 0; k < OutputCount(); ++k) {
    int& n = clear_countdowns_[static_cast<size_t>(k)];
    if (n <= 0) continue;
    float* out = GetPlug(PN_FIRST_OUTPUT + k)->GetSamplePtr();
    std::fill(out + start, out + start + count, 0.0f);
    // Counted in samples because a sub-block may arrive in pieces: from 64, calls of 40 and 24
    // leave 24, then 0.
    n -= count;
    clearing |= n > 0;
  }
  // The check on the current routine matters when CopyClearSleepRoutine calls this: switching to
  // CopyRoutine there would lose the countdown to sleep.
  if (!clearing && ProcessRoutine() == static_cast<process_func>(&ug_switch::CopyAndClearRoutine))
    SetProcessRoutine(&ug_switch::CopyRoutine);
  // Copying comes last, so a selected output that was just zeroed still ends up with the input.
  CopyRoutine(start, count);
}

void ug_switch::CopyClearSleepRoutine(int start, int count) {
  CopyAndClearRoutine(start, count);
  CountDownToSleep(count);
}

void ug_switch2::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&choice_, 0, "Choice", DR_IN, DT_ENUM, "0", "{AUTO}", 0, kChoiceHelp, nullptr);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_buffer_);
  list.emplace_back(nullptr, 0, "Spare Input", DR_IN, DT_FSAMPLE, "", "",
                    IO_USER_NAMED | IO_AUTODUPLICATE | IO_BARE | IO_NO_VOICE, "", nullptr);
}

int ug_switch2::Open() {
  const int result = ug_base::Open();
  // Must come before SelectInput, which reads the states. The max keeps a negative count from
  // turning into a huge size.
  input_states_.assign(static_cast<size_t>(std::max(InputCount(), 0)), ST_STOP);
  SelectInput();
  return result;
}

void ug_switch2::SelectInput() {
  const int inputs = InputCount();
  if (inputs <= 0) return;
  selected_ = std::clamp<int>(choice_, 0, inputs - 1);
  selected_in_ = GetPlug(PN_FIRST_INPUT + selected_)->GetSamplePtr();
  // A different input can mean a different value even if it is idle, so at least static is
  // announced.
  GetPlug(PN_OUTPUT)->TransmitState(
      SampleClock(), std::max(input_states_[static_cast<size_t>(selected_)], ST_STATIC));
}

void ug_switch2::UpdateRoutine() {
  // Tested first: with no inputs, input_states_ is empty and selected_in_ is null, so neither may
  // be used.
  if (InputCount() <= 0) {
    SetProcessRoutine(&ug_base::SleepRoutine);
  } else if (input_states_[static_cast<size_t>(selected_)] != ST_RUN) {
    SetProcessRoutine(&ug_switch2::CopyThenSleepRoutine);
    ResetSleepCountdown();
  } else {
    SetProcessRoutine(&ug_switch2::CopyRoutine);
  }
}

void ug_switch2::OnPlugStateChange(int64_t /*time*/, connector* c, state_type state) {
  Wake();
  const int index = c->input->GetIndex();
  if (index == PN_CHOICE) {
    SelectInput();
    UpdateRoutine();
    return;
  }
  const int i = index - PN_FIRST_INPUT;
  if (i < 0 || i >= InputCount()) return;
  // Stored for unselected inputs too, so that a later choice finds the right state and routine.
  input_states_[static_cast<size_t>(i)] = state;
  if (i != selected_) return;
  GetPlug(PN_OUTPUT)->TransmitState(SampleClock(), state);
  UpdateRoutine();
}

void ug_switch2::CopyRoutine(int start, int count) {
  std::copy(selected_in_ + start, selected_in_ + start + count, out_buffer_ + start);
}

void ug_switch2::CopyThenSleepRoutine(int start, int count) {
  CopyRoutine(start, count);
  CountDownToSleep(count);
}
