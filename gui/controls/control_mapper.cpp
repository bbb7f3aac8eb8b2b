/*
 * Links bitmap widgets on a panel with the parameters of modules. A user's move arrives in
 * OnWidgetChanged as a normalised position, which is written to the parameter or starts an action;
 * a parameter's change arrives in OnValueChanged, which redraws the widget through ShowOnWidget.
 * One mapper passes the position straight through, one translates it to and from the entries of a
 * list, and one sends commands to the owning module. The two menu handlers are shared by the menu
 * mappers and must be set before a menu action can open anything.
 */
#include "gui/controls/control_mapper.h"

#include "document/control.h"
#include "document/pattern_sequencer.h"
#include "document/ug.h"
#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "gui/controls/my_bmp_ctrl.h"

namespace {

control_mapper_bmc_menu::FileMenuFn g_file_menu = nullptr;
control_mapper_bmc_menu::ProgramMenuFn g_program_menu = nullptr;

// The parameter's text carries the entry's number, not its name, and the steppers write the number
// back as text too.
int ValueAsInt(generic_parameter* parameter) {
  return StringToInt(parameter->GetValueText().str());
}

}  // namespace

// Only a parameter that is also a document control has a hint; others give an empty string.
CString ParameterHint(generic_parameter* parameter) {
  if (auto* control = dynamic_cast<CControl*>(parameter)) return control->GetHint();
  return CString();
}

void control_mapper_bmc::ShowOnWidget(float normalised) {
  if (widget_ != nullptr) widget_->SetValue(normalised);
}

// ---- one to one ------------------------------------------------------------

control_mapper_bmc_param::control_mapper_bmc_param(generic_parameter* parameter) {
  SetParameter(parameter);
}

void control_mapper_bmc_param::OnWidgetChanged(float normalised) {
  if (GetParameter() != nullptr) GetParameter()->SetNormalised(normalised);
}

// Brackets a drag together with OnGestureEnd; the values in between travel through
// OnWidgetChanged.
void control_mapper_bmc_param::OnGestureBegin() {
  if (GetParameter() != nullptr) GetParameter()->Notify(notify::kEditBegins, nullptr);
}

void control_mapper_bmc_param::OnGestureEnd() {
  if (GetParameter() != nullptr) GetParameter()->Notify(notify::kEditEnds, nullptr);
}

float control_mapper_bmc_param::GetValue() {
  return GetParameter() != nullptr ? GetParameter()->GetNormalised() : 0.0f;
}

void control_mapper_bmc_param::GetToolTipText(CString& out) {
  out = GetParameter() != nullptr ? ParameterHint(GetParameter()) : CString();
}

void control_mapper_bmc_param::OnValueChanged() {
  if (GetParameter() != nullptr) ShowOnWidget(GetParameter()->GetNormalised());
}

// ---- lists -----------------------------------------------------------------

control_mapper_bmc_enum::control_mapper_bmc_enum(generic_parameter* parameter, int mode,
                                                 const CString& match_text)
    : mode_(mode), match_text_(match_text) {
  SetParameter(parameter);
}

bool control_mapper_bmc_enum::Matches() {
  return GetParameter() != nullptr && GetParameter()->GetValueText() == match_text_;
}

// A stepper reports 0, as it has no position of its own; a match button reports 1 only while the
// parameter's text equals its own text.
float control_mapper_bmc_enum::GetValue() {
  generic_parameter* p = GetParameter();
  if (p == nullptr) return 0.0f;
  if (mode_ == kPosition) return EnumValueToNormalised(p->GetEnumList().str(), ValueAsInt(p));
  if (IsMatchMode()) return Matches() && GetWidget() != nullptr ? 1.0f : 0.0f;
  return 0.0f;
}

void control_mapper_bmc_enum::OnWidgetChanged(float normalised) {
  generic_parameter* p = GetParameter();
  if (mode_ == kPosition) {
    if (p != nullptr) p->SetNormalised(normalised);
    return;
  }
  if (IsMatchMode()) {
    // Only the press writes. The release leaves the parameter as it is, so a match button can
    // select its entry but not clear it.
    if (p != nullptr && normalised > 0.0f) p->SetValueText(match_text_);
    return;
  }
  // A stepper shows its own press state and does not follow the parameter.
  ShowOnWidget(normalised);
  // The step happens on the press; the release has already been drawn above and ends here.
  if (p == nullptr || normalised <= 0.0f) return;
  const CString list = p->GetEnumList();
  const int current = ValueAsInt(p);
  EnumListCursor it(list.str());
  if (!it.First()) return;
  const int first = it.GetValue();
  int chosen = first;
  if (mode_ == kForward) {
    for (; !it.IsDone(); it.Next()) {
      if (it.GetValue() != current) continue;
      // Next fails on the last entry, so stepping wraps: in a list with values 0, 1, 2 a current 2
      // gives 0. A current value that is not in the list also gives the first entry.
      chosen = it.Next() ? it.GetValue() : first;
      break;
    }
  } else {
    // One pass remembers the entry before the current one and the last one. With values 0, 1, 2 a
    // current 2 gives 1, while 0 or an unlisted value gives 2.
    bool found = false;
    int previous = first;
    int last = first;
    for (bool at_first = true; !it.IsDone(); it.Next(), at_first = false) {
      if (!found && it.GetValue() == current) {
        found = true;
        if (!at_first) chosen = previous;
      }
      previous = it.GetValue();
      last = it.GetValue();
    }
    if (!found || current == first) chosen = last;
  }
  p->SetValueText(CString(IntToString(chosen)));
}

void control_mapper_bmc_enum::GetToolTipText(CString& out) {
  out = GetParameter() != nullptr ? ParameterHint(GetParameter()) : CString();
}

void control_mapper_bmc_enum::OnValueChanged() {
  if (GetWidget() == nullptr || GetParameter() == nullptr) return;
  if (mode_ == kPosition)
    ShowOnWidget(GetValue());
  else if (IsMatchMode())
    ShowOnWidget(Matches() ? 1.0f : 0.0f);
}

// ---- actions ---------------------------------------------------------------

control_mapper_bmc_menu::control_mapper_bmc_menu(int action, CUG* owner, void* /*unused*/,
                                                 CPattSeq* sequencer)
    : action_(action), owner_(owner), sequencer_(sequencer) {}

void control_mapper_bmc_menu::SetFileMenuHandler(FileMenuFn fn) { g_file_menu = fn; }
void control_mapper_bmc_menu::SetProgramMenuHandler(ProgramMenuFn fn) { g_program_menu = fn; }

// The caller must have checked owner_. Going down stops at 0; the maximum is applied only when
// going up, so with a maximum of 127 a step up from 127 stays there.
void control_mapper_bmc_menu::StepProgram(int delta) {
  generic_parameter* program = owner_->FindParameter("Program", false);
  if (program == nullptr) return;
  int next = ValueAsInt(program) + delta;
  if (next < 0) next = 0;
  if (delta > 0 && program->GetMax() < next) next = program->GetMax();
  program->SetValueText(CString(IntToString(next)));
}

void control_mapper_bmc_menu::OnWidgetChanged(float normalised) {
  // Acts on release only.
  if (normalised != 0.0f || owner_ == nullptr) return;
  switch (action_) {
    case kShowHelp:
      owner_->OnCommand(kHelpCommand);
      break;
    case kProgramMenu: {
      generic_parameter* p = owner_->FindParameter("Program Name", false);
      // A module without a "Program Name" parameter shows the menu for its "Program" number
      // instead.
      if (p == nullptr) p = owner_->FindParameter("Program", false);
      if (p == nullptr || g_program_menu == nullptr || GetWidget() == nullptr) break;
      // The chosen item's command (34927 + index) goes to the module, which
      // selects that program.
      const int command = g_program_menu(GetWidget(), p);
      // Command 0 means that nothing was chosen.
      if (command != 0) owner_->OnCommand(command);
      break;
    }
    case kFileMenu: {
      // Without an anchor (a plain bitmap control) there is nowhere to open.
      if (GetAnchor() == nullptr || g_file_menu == nullptr) break;
      const int command = g_file_menu(GetAnchor());
      if (command != 0) owner_->OnCommand(command);
      break;
    }
    case kPreviousProgram:
      StepProgram(-1);
      break;
    case kNextProgram:
      StepProgram(1);
      break;
    case kClearPattern:
      if (sequencer_ != nullptr) sequencer_->ClearPattern(true);
      break;
    case kCopyPattern:
      // The sequencer panel's copy dialog is not part of the panels yet.
      break;
    case kCopyProgram:
      owner_->OnCommand(kCopyProgramCommand);
      break;
    default:
      break;
  }
  (void)sequencer_;
}

void control_mapper_bmc_menu::OnMenuCommand(int /*view*/, int command) {
  if (owner_ != nullptr) owner_->OnCommand(command);
}
