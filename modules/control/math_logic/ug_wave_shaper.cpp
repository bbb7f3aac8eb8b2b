// Wave shapers: curve tables and the interpolating lookup.
#include "modules/control/math_logic/ug_wave_shaper.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/audio_master.h"
#include "engine/evaluator.h"
#include "modules/control/math_logic/wave_shape_curve.h"

// Turns a curve text into a table and maps each input sample through it. A new text arrives as a
// state change on PN_SHAPE: ApplyShape rebuilds the table through the virtual UpdateCurve, then
// chooses the routine again. Once opened, the voices share one table, so a rebuild by one of them
// changes the curve for all. The second shaper replaces only the way the table is filled.
ug_wave_shaper::ug_wave_shaper() = default;
ug_wave_shaper::~ug_wave_shaper() = default;

void ug_wave_shaper::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal In", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT, "",
                    &in_buffer_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_buffer_);
  list.emplace_back(&ignore_program_change_, 0, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0",
                    "", IO_HIDDEN,
                    "Prevents this control responding to patch changes from 'Patch Select' module",
                    nullptr);
  list.emplace_back(&shape_, 0, "shape", DR_IN, DT_TEXT, "", "",
                    IO_HIDDEN | IO_GUI_PLUG | IO_PARAMETER, "", nullptr);
}

int ug_wave_shaper::Open() {
  const int result = ug_base::Open();
  // Every voice copy reads the voice-0 module's table.
  table_data_ = static_cast<ug_wave_shaper*>(GetOriginal())->table_data_;
  return result;
}

void ug_wave_shaper::ChooseRoutine() {
  if (GetPlug(PN_IN)->State() == ST_RUN) {
    SetProcessRoutine(&ug_wave_shaper::LookupRoutine);
  } else {
    ResetSleepCountdown();
    SetProcessRoutine(&ug_wave_shaper::StaticRoutine);
  }
}

void ug_wave_shaper::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  Wake();
  if (c->input == GetPlug(PN_SHAPE)) {
    ApplyShape();
  } else if (c->input == GetPlug(PN_IN)) {
    ChooseRoutine();
    GetPlug(PN_OUT)->TransmitState(time, state);
  }
}

void ug_wave_shaper::ApplyShape() {
  UpdateCurve();
  ChooseRoutine();
  // With a constant input only the curve has changed, so the new output level must be announced
  // here.
  if (GetPlug(PN_IN)->State() != ST_RUN) GetPlug(PN_OUT)->TransmitState(SampleClock(), ST_STATIC);
}

void ug_wave_shaper::UpdateCurve() {
  // Points the text does not give stay at x = 0. Their segments end at or before the current
  // position and write nothing.
  shape_points points{};
  ParseShape(points, shape_);
  float* t = WritableTable();
  // Segments between neighbouring points, each from the table position of
  // its first point (fractional) to that of its second: every entry lies on
  // the straight line through the points around it. Entries past the last
  // segment keep their values.
  float from = 0.0f;
  for (size_t i = 1; i < points.size(); ++i) {
    // Grid x 0..100 becomes table position 0..512. A line from grid (0,100) to (100,0) gives entry
    // 256 u = 0.5, y = 50 and the value 0.
    const float end = std::min(points[i].x * 5.12f, 512.0f);
    const float y0 = points[i - 1].y;
    const float y1 = points[i].y;
    for (int k = static_cast<int>(std::ceil(from)); static_cast<float>(k) < end; ++k) {
      const float u = (static_cast<float>(k) - from) / (end - from);
      t[k] = (50.0f - (y0 + u * (y1 - y0))) * 0.01f;
    }
    // The position never moves back, so a point left of an earlier one writes nothing and k stays
    // within 0..511.
    from = std::max(from, end);
  }
  // The loop stops before entry 512, so the last step is continued by one entry.
  t[512] = t[511] + (t[511] - t[510]);
  t[513] = t[512];
}

void ug_wave_shaper::LookupRoutine(int start, int count) {
  const float* t = table_data_;
  const float* in = in_buffer_ + start;
  float* out = out_buffer_ + start;
  for (int n = 0; n < count; ++n) {
    // Samples -0.5..0.5 become positions 0..512: 0.1 (1 V) gives 307.2, which is entry 307 with
    // weight 0.2.
    const float p = (in[n] + 0.5f) * 512.0f;
    const float fl = std::floor(p);
    float f = p - fl;
    int i;
    // Out of range (and NaN) inputs read the ends without a weight.
    if (!(fl >= 0.0f)) {
      i = 0;
      f = 0.0f;
    } else if (!(fl < 512.0f)) {
      i = 512;
      f = 0.0f;
    } else {
      i = static_cast<int>(fl);
    }
    out[n] = t[i] + f * (t[i + 1] - t[i]);
  }
}

void ug_wave_shaper::StaticRoutine(int start, int count) {
  LookupRoutine(start, count);
  CountDownToSleep(count);
}

// Defined here because destroying evaluator_ needs the complete Evaluator type.
ug_wave_shaper2::ug_wave_shaper2() = default;
ug_wave_shaper2::~ug_wave_shaper2() = default;

void ug_wave_shaper2::UpdateCurve() {
  if (!evaluator_)  // on the engine instance's variables (the document's)
    evaluator_ = std::make_unique<Evaluator>(AudioMaster() ? &AudioMaster()->Variables() : nullptr);
  std::unique_lock lock(evaluator_->Variables().Mutex(), std::try_to_lock);
  if (!lock.owns_lock()) {
    // The retry goes through ApplyShape, so the routine and output state are renewed along with
    // the table.
    ScheduleCall(ClockAfter(SubBlockSize()), &ug_wave_shaper2::ApplyShape);
    return;
  }
  float* t = WritableTable();
  for (int k = 0; k <= 512; ++k) {
    const double x = (k / 512.0 - 0.5) * 10.0;  // volts
    t[k] = static_cast<float>(EvaluateFormula(*evaluator_, shape_, x) * 0.1);
  }
  t[513] = t[512];
}
