// The multistage envelope's document half: text, points, segment tables and
// the editing operations.
#include "document/env_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "document/extra_parameters.h"
#include "engine/conversion.h"

// Keeps an editable envelope whose stored form is text and whose playable form is a segment table.
// ParseText turns the current program's text into points_, WriteText turns the points back into
// text, and SendValueToDSP builds a new table from them, publishes it and notifies the DSP module.
// selected_ and sustain_ are indexes into points_, with -1 for none, so code that adds, removes or
// reparses points has to adjust both.
IMPLEMENT_SERIAL(Ctl_Env_Edit, Ctl_SelfDrawing, 1)

namespace {
// A number from a document text: anything not finite reads as 0.
float FiniteNumber(std::string_view text) {
  const double v = StringToDouble(text);
  // The bound lies just under the largest float, so the narrowing cast cannot overflow.
  return std::isfinite(v) && std::fabs(v) < 3.0e38 ? static_cast<float>(v) : 0.0f;
}
}  // namespace

Ctl_Env_Edit::Ctl_Env_Edit() {
  SetValueType(1);
  AddParameters();
}

Ctl_Env_Edit::Ctl_Env_Edit(Module_Info* type) : Ctl_SelfDrawing(type) {
  SetValueType(1);
  AddParameters();
  // Empty is the mark of a program never edited, which OnPatchValueChanged replaces with the
  // default text.
  SetAllPatchesText(CString());
  OnPatchValueChanged(false);
}

Ctl_Env_Edit::~Ctl_Env_Edit() = default;

void Ctl_Env_Edit::AddParameters() {
  auto cur = std::make_unique<parameter_cug_xtra2>(
      CString("Cur Segment"), [this] { return selected_ < 0 ? 0 : selected_; },
      [this](int i) { Select(i); }, CString());
  // The value is the segment's length in seconds, not a slope: with the default text and point 1
  // selected it reads 0.4 - 0.1 = 0.3. Writing it moves only this point; later points keep their
  // times.
  auto rate = std::make_unique<parameter_cug_xtra2>(
      CString("Segment Rate"),
      [this]() -> double {
        if (selected_ < 0) return 0.0;
        const float before =
            selected_ > 0 ? points_[static_cast<size_t>(selected_ - 1)].time : 0.0f;
        return points_[static_cast<size_t>(selected_)].time - before;
      },
      [this](float v) {
        if (selected_ < 0 || !std::isfinite(v)) return;
        const float before =
            selected_ > 0 ? points_[static_cast<size_t>(selected_ - 1)].time : 0.0f;
        points_[static_cast<size_t>(selected_)].time = before + v;
      });
  // Shown in volts, stored as a tenth of that: level 0.8 reads as 8, and writing 5 stores 0.5.
  auto level = std::make_unique<parameter_cug_xtra2>(
      CString("Segment Level"),
      [this]() -> double {
        return selected_ < 0 ? 0.0 : points_[static_cast<size_t>(selected_)].level * 10.0;
      },
      [this](float v) {
        if (selected_ < 0 || !std::isfinite(v)) return;
        if (static_cast<size_t>(selected_) + 1 == points_.size()) return;  // the last stays at 0
        points_[static_cast<size_t>(selected_)].level = v * 0.1f;
      });
  // The raw pointers must be taken before the moves below empty the unique_ptrs.
  edit_parameters_ = {cur.get(), rate.get(), level.get()};
  AppendExtraParameter(std::move(cur));
  AppendExtraParameter(std::move(rate));
  AppendExtraParameter(std::move(level));
}

void Ctl_Env_Edit::TellParameters() {
  for (generic_parameter* p : edit_parameters_) p->NotifyValueChanged();
}

void Ctl_Env_Edit::Serialize(CArchive& ar) {
  Ctl_SelfDrawing::Serialize(ar);
  const int i = StoreIndex(-1);
  if (i >= 0) ParseText(texts_[static_cast<size_t>(i)]);
}

void Ctl_Env_Edit::ParseText(const CString& text) {
  // With nothing selected, index 0 is remembered, so a parse then selects the first point. If the
  // new text has too few points for the remembered index, the selection ends at -1.
  const int remembered = selected_ < 0 ? 0 : selected_;
  points_.clear();
  selected_ = sustain_ = -1;
  std::string_view rest = text.view();
  while (!rest.empty()) {
    const size_t open = rest.find('(');
    const size_t comma = rest.find(',');
    const size_t close = rest.find(')');
    // A pair needs "(", "," and ")" in that order.
    if (close == std::string_view::npos || close == 0 || open == std::string_view::npos ||
        comma == std::string_view::npos || !(open < comma && comma < close))
      break;
    const float time = FiniteNumber(rest.substr(open + 1, comma - open - 1));
    const float level = FiniteNumber(rest.substr(comma + 1, close - comma - 1));
    const int index = static_cast<int>(points_.size());
    points_.push_back({time, level});
    if (index == remembered) selected_ = index;
    // Only an S directly at the start of the remaining text counts, and if several points carry
    // one, the last wins.
    if (rest.front() == 'S') sustain_ = index;
    rest = rest.substr(close + 1);
  }
}

CString Ctl_Env_Edit::WriteText() const {
  std::string out;
  char pair[96];
  for (size_t i = 0; i < points_.size(); ++i) {
    if (static_cast<int>(i) == sustain_) out += 'S';
    std::snprintf(pair, sizeof pair, "(%f,%f)", static_cast<double>(points_[i].time),
                  static_cast<double>(points_[i].level));
    out += pair;
  }
  return CString(out);
}

// Each row holds a target level and the unsigned speed to reach it. The default text gives rates
// 1.0/0.1 = 10, then 0.2/0.3 = 0.667 (sustain), then 0.8/0.6 = 1.333 (last).
std::vector<EnvelopeSegmentPoint> Ctl_Env_Edit::BuildSegmentTable() const {
  std::vector<EnvelopeSegmentPoint> table;
  table.reserve(points_.size() + 1);
  double time = 0.0, level = 0.0;
  for (size_t i = 0; i < points_.size(); ++i) {
    // The floor avoids dividing by zero when two points share a time; a full step of 1.0 then gets
    // rate 10000.
    const double dt = std::max(std::fabs(points_[i].time - time), 0.0001);
    const double rate = std::fabs(points_[i].level - level) / dt;
    int32_t kind = static_cast<int>(i) == sustain_ ? kSegmentSustain : kSegmentOrdinary;
    // Being last overrides sustain for the final point.
    if (i + 1 == points_.size()) kind = kSegmentLast;
    table.push_back({points_[i].level, static_cast<float>(rate), kind});
    time = points_[i].time;
    level = points_[i].level;
  }
  // This closing row is added even when there are no points, so the table is never empty.
  table.push_back({0.0f, 10.0f, kSegmentLast});
  return table;
}

ug_base* Ctl_Env_Edit::BuildDSP() {
  ug_base* dsp = CUG::BuildDSP();
  // The send has to follow CUG::BuildDSP, which sets dsp_; without it SendValueToDSP returns at
  // once.
  if (dsp != nullptr) SendValueToDSP();
  return dsp;
}

void Ctl_Env_Edit::SendValueToDSP() {
  if (dsp_ == nullptr) return;
  // Tables nobody holds, older than the two newest, are freed.
  if (tables_.size() > 2) {
    const auto keep_from = tables_.end() - 2;
    // With five tables, the three oldest are candidates, and those still held survive until a
    // later call.
    tables_.erase(std::remove_if(tables_.begin(), keep_from,
                                 [](const std::unique_ptr<EnvelopeSegmentTable>& t) {
                                   return t->holders.load(std::memory_order_acquire) == 0;
                                 }),
                  keep_from);
  }
  auto table = std::make_unique<EnvelopeSegmentTable>();
  table->points = BuildSegmentTable();
  // The table is filled before this release store, so a thread loading the pointer sees complete
  // points. Moving the unique_ptr afterwards leaves the address unchanged.
  newest_.store(table.get(), std::memory_order_release);
  tables_.push_back(std::move(table));
  // Notified last, so that a receiver asking for the newest table finds this one.
  NotifyDSPClones(7, 0);
}

void Ctl_Env_Edit::OnPatchValueChanged(bool push) {
  const int i = StoreIndex(-1);
  if (i < 0) return;
  if (texts_[static_cast<size_t>(i)].IsEmpty()) {
    // A program never edited takes the default; the points stay as shown.
    texts_[static_cast<size_t>(i)] = CString(kDefaultText);
    return;
  }
  // Rebuilds the points from the stored text, so edits not yet written by StoreText are dropped.
  ParseText(texts_[static_cast<size_t>(i)]);
  Ctl_SelfDrawing::OnPatchValueChanged(push);
  // A program change (no push) brings another envelope: the DSP module
  // plays it too.
  if (!push) SendValueToDSP();
  Redraw();
}

void Ctl_Env_Edit::StoreText() { SetPatchValueText(-1, WriteText()); }

void Ctl_Env_Edit::Select(int index) {
  // An index out of range leaves the present selection as it was.
  if (index < 0 || index >= static_cast<int>(points_.size())) return;
  selected_ = index;
  TellParameters();
}

// A positive dl lowers the level. Only the parameters are told here; no new table is made.
void Ctl_Env_Edit::MoveSelected(float dt, float dl) {
  if (selected_ < 0 || !std::isfinite(dt) || !std::isfinite(dl)) return;
  const auto i = static_cast<size_t>(selected_);
  Point& p = points_[i];
  const bool last = i + 1 == points_.size();
  p.level = last ? 0.0f : std::clamp(p.level - dl, -1.0f, 1.0f);
  const float before = i > 0 ? points_[i - 1].time : 0.0f;
  const float after = last ? kLastTime : points_[i + 1].time;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. With the default text, moving point 1 by 1.0 s gives 1.4, held to 1.0.
  p.time = std::clamp(p.time + dt, before, std::max(before, after));
  TellParameters();
}

void Ctl_Env_Edit::DeleteSelected() {
  if (selected_ < 0 || static_cast<size_t>(selected_) + 1 >= points_.size())
    return;  // not the last
  points_.erase(points_.begin() + selected_);
  // The sustain mark goes with its point, or shifts down to stay on the same one: sustain 1
  // becomes 0 when point 0 is deleted.
  if (sustain_ == selected_)
    sustain_ = -1;
  else if (sustain_ > selected_)
    --sustain_;
  selected_ = -1;
  SendValueToDSP();
}

void Ctl_Env_Edit::InsertBeforeSelected() {
  if (selected_ < 0) return;
  const auto i = static_cast<size_t>(selected_);
  const Point before = i > 0 ? points_[i - 1] : Point{0.0f, 0.0f};
  // Halfway to the previous point, or to the origin for the first: before point 1 of the default
  // text this gives (0.25, 0.9).
  const Point mid{(before.time + points_[i].time) * 0.5f, (before.level + points_[i].level) * 0.5f};
  points_.insert(points_.begin() + selected_, mid);
  // Both indexes move up so they still name the same points after the insertion.
  if (sustain_ >= selected_) ++sustain_;
  ++selected_;
  SendValueToDSP();
}

void Ctl_Env_Edit::ToggleSustain() {
  if (selected_ < 0) return;
  // A single index holds the mark, so setting it here takes it from any other point.
  sustain_ = sustain_ == selected_ ? -1 : selected_;
  SendValueToDSP();
}

void Ctl_Env_Edit::OnCommand(int command) {
  switch (command) {
    case kCmdDeleteSegment:
      DeleteSelected();
      break;
    case kCmdInsertSegment:
      InsertBeforeSelected();
      break;
    case kCmdSustainSegment:
      ToggleSustain();
      break;
    default:
      Ctl_SelfDrawing::OnCommand(command);
      break;
  }
}
