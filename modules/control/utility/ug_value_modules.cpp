// Fixed values, float-to-volts and voltage-to-list modules.
#include "modules/control/utility/ug_value_modules.h"

#include <cmath>

#include "engine/enum_list.h"

// ---- Fixed Values

void ug_fixed_values::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Spare Value", DR_OUT, DT_FSAMPLE, "0", "",
                    IO_USER_NAMED | IO_AUTODUPLICATE | IO_VALUE_OUTPUT | IO_BARE, "Pre-Set Voltage",
                    nullptr);
}

int ug_fixed_values::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  return 0;
}

// ---- FloatToVolts

ug_float_to_volts::ug_float_to_volts() { SetProcessRoutine(&ug_base::SleepRoutine); }

void ug_float_to_volts::DescribePlugs(InterfaceObjectArray& list) {
  // The order of the names must match the Smoothing enum, since RampLength() switches on the
  // entry's number; the default "2" agrees with the initial value of smoothing_.
  list.emplace_back(&smoothing_, 0, "Smoothing", DR_IN, DT_ENUM, "2",
                    "None,Fast (4 samp),Smooth (30ms)", 0, "", nullptr);
  list.emplace_back(&float_in_, 0, "Float In", DR_IN, DT_FLOAT, "", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Volts Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &volts_out_);
}

void ug_float_to_volts::BindPlugVariable(int plug_index, UPlug* plug) {
  switch (plug_index) {
    case PN_SMOOTHING:
      plug->SetValuePtr(&smoothing_);
      break;
    case PN_FLOAT_IN:
      plug->SetValuePtr(&float_in_);
      break;
    case PN_VOLTS_OUT:
      plug->SetBufferMember(&volts_out_);
      break;
    default:
      break;
  }
}

int ug_float_to_volts::Open() {
  ug_base::Open();
  out_.SetPlug(GetPlug(PN_VOLTS_OUT));
  SetProcessRoutine(&ug_base::SleepRoutine);
  return 0;
}

void ug_float_to_volts::Resume() {
  ug_base::Resume();
  out_.ResetStaticCountdown();
}

int ug_float_to_volts::RampLength(int64_t time) const {
  if (time == 0) return 0;
  switch (smoothing_) {
    case SMOOTH_FAST:
      return 4;
    case SMOOTH_30MS:
      // At 44100 Hz this is 1378 samples, about 31 ms.
      return static_cast<int>(SampleRate()) / 32;
    default:
      return 0;
  }
}

// A change of the smoothing input does not touch a ramp under way: the setting is read when the
// next float value arrives.
void ug_float_to_volts::OnPlugStateChange(int64_t time, connector* c, state_type) {
  if (c->input != GetPlug(PN_FLOAT_IN)) return;
  out_.SetValue(time, float_in_ * 0.1f, RampLength(time));
  SetProcessRoutine(&ug_float_to_volts::OutputRoutine);
}

void ug_float_to_volts::OutputRoutine(int offset, int count) {
  bool can_sleep = true;
  out_.Process(offset, count, can_sleep);
  if (can_sleep) SetProcessRoutine(&ug_base::SleepRoutine);
}

// ---- Voltage To List

namespace {
// List values are 16-bit; a longer list (a wide "range") adds nothing.
constexpr std::size_t kMaxEntries = 0x8000;
}  // namespace

ug_voltage_to_enum::ug_voltage_to_enum() { SetProcessRoutine(&ug_base::SleepRoutine); }

void ug_voltage_to_enum::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE,
                    "Input signal", &in_);
  list.emplace_back(&choice_, 0, "List Out", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr);
}

int ug_voltage_to_enum::Open() {
  ug_base::Open();
  if (DspDocumentTwin* doc = DocumentModule()) {
    std::string from_document = doc->GetPlugEnumList(PN_LIST_OUT);
    if (!from_document.empty()) list_ = std::move(from_document);
  }
  entries_.clear();
  EnumListCursor it(list_);
  for (bool more = it.First(); more && entries_.size() < kMaxEntries; more = it.Next())
    entries_.push_back(static_cast<int16_t>(it.GetValue()));
  SetThresholds(0);
  SetProcessRoutine(&ug_base::SleepRoutine);
  return 0;
}

// ScanRoutine leaves the choice alone while the input stays inside this window: entry k's share of
// the range, widened by a third of a step on each side. With 4 entries, k = 1 gives 0.25 - 0.083 =
// 0.167 up to 0.5 + 0.083 = 0.583. The first entry has no real lower limit and the last no upper
// one; an empty list gets a window open at both ends.
void ug_voltage_to_enum::SetThresholds(int k) {
  const int n = static_cast<int>(entries_.size());
  const float step = n > 0 ? 1.0f / static_cast<float>(n) : 1.0f;
  lower_ = k == 0 ? -1e8f : static_cast<float>(k) * step - step / 3.0f;
  upper_ = k >= n - 1 ? 1e8f : static_cast<float>(k + 1) * step + step / 3.0f;
}

void ug_voltage_to_enum::Select(int64_t time, float x) {
  const int n = static_cast<int>(entries_.size());
  if (n == 0) return;  // an empty list keeps its choice
  const float position = std::floor(static_cast<float>(n - 1) * x + 0.5f);
  int k = 0;
  // The limit is applied to the float, before the cast, because a huge input would not fit an int.
  if (position >= static_cast<float>(n - 1))
    k = n - 1;
  else if (position > 0.0f)
    k = static_cast<int>(position);  // NaN stays 0
  const int16_t v = entries_[static_cast<std::size_t>(k)];
  if (v == choice_) return;
  choice_ = v;
  GetPlug(PN_LIST_OUT)->TransmitState(time, ST_STATIC);
  SetThresholds(k);
}

// A static value goes to Select() directly, without the window test; a streaming input is left to
// ScanRoutine.
void ug_voltage_to_enum::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  if (c->input != GetPlug(PN_SIGNAL_IN)) return;
  if (state == ST_RUN) {
    SetProcessRoutine(&ug_voltage_to_enum::ScanRoutine);
    return;
  }
  Select(time, c->input->GetSampleAtClock());
  SetProcessRoutine(&ug_base::SleepRoutine);
}

void ug_voltage_to_enum::ScanRoutine(int offset, int count) {
  const float* in = in_ + offset;
  const int64_t start = SampleClock();
  for (int i = 0; i < count; ++i) {
    const float x = in[i];
    // Select() can move both limits, so the following samples of the same run are tested against
    // the new window.
    if (x < lower_ || x > upper_) Select(start + i, x);
  }
}
