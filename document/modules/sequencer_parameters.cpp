// Sequencer settings as parameters.
#include "document/modules/sequencer_parameters.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/modules/pattern_sequencer.h"
#include "engine/conversion.h"

namespace {

// Reads and writes one value of a sequencer for an editor, as text or as a float. kind_ is tested
// first and separates the two drum kinds from the settings; for a setting, index_ then picks the
// row of the table below and the case in the switches. No value is cached here, so a read asks the
// sequencer again. Edits to the current step copy its record, change one field, write it back and
// send the current pattern to the DSP side. Both setters end by notifying listeners, even when the
// input changed nothing.
struct SettingInfo {
  const char* name;
  int data_type;
  const char* list;
};
// Rows stand in the order of the Setting enum, because index_ is used directly as the row number:
// kBpm is row 0 and kSlide row 10. A setting added to one needs its partner at the same position
// in the other.
constexpr SettingInfo kSettings[] = {
    {"BPM", 3, ""},
    {"StepNum", 0, "range 0,99"},
    {"StepCount", 0, "range 1,32"},
    {"Bar", 0, "range 0,99"},
    {"Pattern", 0, "range -1,99"},
    {"Note", 0, "Patt Mode,Song Mode"},
    {"Velocity", 0, "Patt Mode,Song Mode"},
    {"Modulation", 0, "Patt Mode,Song Mode"},
    {"Mode", 0, "Patt Mode,Song Mode"},
    {"Beat", 4, ""},
    {"Slide", 4, ""},
};
// Taken from the table, so the bounds checks follow when a row is added.
constexpr int kSettingCount = static_cast<int>(sizeof kSettings / sizeof kSettings[0]);
constexpr const char* kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                        "F#", "G",  "G#", "A",  "A#", "B"};

CString Format(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return CString(text);
}

CString FormatInt(int v) { return CString(std::to_string(v)); }

}  // namespace

// drums_ stays null here, so methods must test kind_ before they touch it.
parameter_sequencer::parameter_sequencer(CPattSeq* sequencer, int setting)
    : kind_(kSetting), index_(setting), sequencer_(sequencer) {}

// Both pointers refer to the same object, which must outlive this parameter: it is held by plain
// pointer and not owned.
parameter_sequencer::parameter_sequencer(CDrumSeq* drums, int kind, int index)
    : kind_(kind), index_(index), sequencer_(drums), drums_(drums) {}

// Cells share one name and so do instrument buttons, so the name does not tell which index is
// meant. An unknown setting gives an empty name.
CString parameter_sequencer::GetName() {
  if (kind_ == kDrumStep) return CString("DB");
  if (kind_ == kDrumInstrument) return CString("BB");
  if (index_ < 0 || index_ >= kSettingCount) return CString();
  return CString(kSettings[index_].name);
}

int parameter_sequencer::GetDataType() {
  if (kind_ != kSetting) return 3;
  return index_ >= 0 && index_ < kSettingCount ? kSettings[index_].data_type : 0;
}

CString parameter_sequencer::GetEnumList() {
  if (kind_ != kSetting || index_ < 0 || index_ >= kSettingCount) return CString();
  return CString(kSettings[index_].list);
}

// 61 gives 61 % 12 = 1 and 61 / 12 = 5, so "C#5". Negative notes leave first because their
// remainder would index before the table; ParseNoteName turns "***" back into -1.
CString parameter_sequencer::NoteName(int note) {
  if (note < 0) return CString("***");
  return CString(std::string(kNoteNames[note % 12]) + std::to_string(note / 12));
}

// "d#4" gives 2 for D, plus 1 for the sharp, plus 4 * 12, so 51. A name without digits counts as
// octave 0.
int parameter_sequencer::ParseNoteName(const CString& text) {
  std::string s = text.str();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  if (s.empty()) return -1;
  int semitone;
  switch (std::toupper(static_cast<unsigned char>(s[0]))) {
    case 'C':
      semitone = 0;
      break;
    case 'D':
      semitone = 2;
      break;
    case 'E':
      semitone = 4;
      break;
    case 'F':
      semitone = 5;
      break;
    case 'G':
      semitone = 7;
      break;
    case 'A':
      semitone = 9;
      break;
    case 'B':
      semitone = 11;
      break;
    default:
      return -1;
  }
  // A sharp is a plain increment that may carry into the next octave: "B#4" is 12 + 48 = 60, the
  // same as "C5". This erase drops the letter and the one below drops the '#', which leaves the
  // octave digits.
  if (s.size() > 1 && s[1] == '#') {
    ++semitone;
    s.erase(s.begin());
  }
  s.erase(s.begin());
  const long octave = std::strtol(s.c_str(), nullptr, 10);
  // strtol answers the limits of long for huge input, so the octave is clamped before the
  // multiplication, which could otherwise overflow.
  const long note = semitone + 12 * std::clamp(octave, -1000L, 1000L);
  if (note < 0) return -1;
  return note > 126 ? 127 : static_cast<int>(note);
}

// Describes the widget as plain data and creates nothing, so the choice does not depend on a
// factory being installed.
EditControlPlan parameter_sequencer::DescribePanelWidget() {
  EditControlPlan plan;
  constexpr int kEditChars = 6;
  if (kind_ == kDrumStep) {
    plan.kind = EditControlPlan::kBitmapButton;
    plan.image = "button";
    return plan;
  }
  if (kind_ == kDrumInstrument) {
    plan.kind = EditControlPlan::kTextButton;
    plan.caption = CDrumSeq::GetInstrumentCode(index_);
    return plan;
  }
  switch (index_) {
    case kBeat:
      plan.kind = EditControlPlan::kIndicator;
      plan.image = "led";
      break;
    case kSlide:
      plan.kind = EditControlPlan::kBitmapButton;
      plan.image = "button_sm";
      break;
    case kMode:
      plan.kind = EditControlPlan::kCombo;
      plan.width = 10;  // "Song Mode"
      break;
    case kStepNum:
    case kBar:
    case kPattern:
      plan.kind = EditControlPlan::kRangeEdit;
      break;
    default:
      plan.kind = EditControlPlan::kEdit;
      plan.width = kEditChars;
      break;
  }
  return plan;
}

// Without an installed factory there is no widget and the answer is null.
CVisualOb* parameter_sequencer::CreateEditControl() {
  ParameterEditorFactory* factory = GetParameterEditorFactory();
  return factory != nullptr ? factory->CreateEditControl(this, DescribePanelWidget()) : nullptr;
}

// The tempo passes through unscaled, here and in SetNormalised. Settings without a case answer 0
// and are read through GetValueText.
float parameter_sequencer::GetNormalised() {
  if (kind_ == kDrumStep) return drums_->GetCell(index_) ? 1.0f : 0.0f;
  if (kind_ == kDrumInstrument) return drums_->SelectedInstrument() == index_ ? 1.0f : 0.0f;
  switch (index_) {
    case kBpm:
      return sequencer_->Tempo();
    case kBeat:
      return sequencer_->BeatValue();
    // The slide flag belongs to the step record of CStepSeq2; other sequencers answer 0.
    case kSlide:
      if (auto* steps = dynamic_cast<CStepSeq2*>(sequencer_))
        return steps->CurrentStepRecord().slide ? 1.0f : 0.0f;
      return 0.0f;
    default:
      return 0.0f;
  }
}

void parameter_sequencer::SetNormalised(float x) {
  if (kind_ == kDrumStep) {
    drums_->SetCell(index_, x > 0.5f);
  } else if (kind_ == kDrumInstrument) {
    // The value is ignored: even 0 selects this row. A button goes off when another row is
    // selected, since GetNormalised compares the index with the selection.
    drums_->SelectInstrument(index_);
  } else if (index_ == kBpm) {
    sequencer_->SetBPM(x);
  } else if (index_ == kSlide) {
    if (auto* steps = dynamic_cast<CStepSeq2*>(sequencer_)) {
      // The record is a copy, so the change takes effect through the write back, and the pattern
      // is sent after that so that it contains the new step.
      CStepSeq2::Step s = steps->CurrentStepRecord();
      s.slide = x > 0.5f;
      steps->SetCurrentStepRecord(s);
      steps->SendToDSP(steps->CurrentPattern());
    }
  }
  NotifyValueChanged();
}

// Step settings need a current pattern, and a negative pattern number means there is none. The bar
// can be edited in song mode.
bool parameter_sequencer::IsEditable() {
  if (kind_ != kSetting) return true;
  switch (index_) {
    case kStepNum:
    case kStepCount:
    case kNote:
    case kVelocity:
    case kModulation:
    case kSlide:
      return sequencer_->CurrentPattern() >= 0;
    case kBar:
      return sequencer_->IsSongMode();
    default:
      return true;
  }
}

CString parameter_sequencer::GetValueText() {
  if (kind_ != kSetting) return CString();
  // Null for a sequencer without step records; step, velocity, modulation and slide then show 0
  // and the note shows "***".
  auto* steps = dynamic_cast<CStepSeq2*>(sequencer_);
  switch (index_) {
    case kBpm:
      return Format("%3.1f", sequencer_->Tempo());
    case kStepNum:
      return FormatInt(steps ? steps->CurrentStep() : 0);
    case kStepCount:
      return FormatInt(sequencer_->CurrentStepCount());
    case kBar:
      return FormatInt(sequencer_->Bar());
    case kPattern:
      return FormatInt(sequencer_->CurrentPattern());
    case kNote:
      return NoteName(steps ? steps->CurrentStepRecord().note : -1);
    case kVelocity:
      return FormatInt(steps ? steps->CurrentStepRecord().velocity : 0);
    case kModulation:
      return FormatInt(steps ? steps->CurrentStepRecord().modulation : 0);
    case kMode:
      return FormatInt(sequencer_->IsSongMode() ? 1 : 0);
    case kSlide:
      return FormatInt(steps && steps->CurrentStepRecord().slide ? 1 : 0);
    default:
      return CString();
  }
}

void parameter_sequencer::SetValueText(const CString& text) {
  if (kind_ != kSetting) {
    NotifyValueChanged();
    return;
  }
  auto* steps = dynamic_cast<CStepSeq2*>(sequencer_);
  // One parse serves all numeric settings: the tempo keeps its fraction, the integer settings take
  // the truncated part, so "12.9" becomes step 12.
  const double number = StringToDouble(text.str());
  // Integer part, held inside the int range (text from outside).
  const int whole =
      std::isfinite(number) ? static_cast<int>(std::clamp(std::trunc(number), -1e9, 1e9)) : 0;
  switch (index_) {
    case kBpm:
      sequencer_->SetBPM(static_cast<float>(number));
      break;
    case kStepNum:
      if (steps) steps->SetStepNum(whole);
      break;
    case kStepCount:
      sequencer_->SetStepCount(whole);
      break;
    case kBar:
      sequencer_->SetBar(whole);
      break;
    case kPattern:
      sequencer_->SetPattern(whole);
      break;
    case kNote:
    case kVelocity:
    case kModulation:
      if (steps) {
        CStepSeq2::Step s = steps->CurrentStepRecord();
        if (index_ == kNote)
          s.note = ParseNoteName(text);
        else if (index_ == kVelocity)
          s.velocity = whole;
        else
          s.modulation = whole;
        steps->SetCurrentStepRecord(s);
        steps->SendToDSP(steps->CurrentPattern());
      }
      break;
    case kMode:
      // The text is the position in the list "Patt Mode,Song Mode", so "1" selects song mode,
      // matching what GetValueText returns.
      sequencer_->SetMode(number > 0.5);
      break;
    default:
      break;
  }
  NotifyValueChanged();
}
