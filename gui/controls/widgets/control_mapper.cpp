/*
 * Connects widgets that know just a value from 0 to 1 with parameters and module commands. A
 * user's change arrives in OnWidgetChanged and becomes a new parameter value or an action of the
 * owner module; a parameter's change arrives in OnValueChanged and goes to the widget through
 * ShowOnWidget. The menu mapper follows no parameter: it waits for the release value 0 and then
 * runs its action. Its popups can be replaced by two handlers shared by all menu mappers.
 */
#include "gui/controls/widgets/control_mapper.h"

#include <algorithm>

#include "document/control.h"
#include "document/modules/pattern_sequencer.h"
#include "document/ug.h"
#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/controls/widgets/pattern_copy_dialog.h"
#include "gui/framework/wnd_ob.h"
#include "platform/ui/menu.h"

namespace {

// Null means that the built-in popup is used.
control_mapper_bmc_menu::FileMenuFn g_file_menu = nullptr;
control_mapper_bmc_menu::ProgramMenuFn g_program_menu = nullptr;

// Reads the value from its text, because list entries are compared and written by number, not by
// their normalised position.
int ValueAsInt(generic_parameter* parameter) {
  return StringToInt(parameter->GetValueText().str());
}

// An item's command is this number plus its index, so with the limit below the commands run from
// 34927 to 35950.
constexpr int kFirstProgramCommand = 34927;
// A program list longer than this is a damaged document.
constexpr int kMaxProgramItems = 1024;

// Shows `menu` at the top-left of `at` as a popup of its window; the chosen
// command goes to the module. Nothing shows outside a window.
void PopUpModuleMenu(CVisualOb* at, const CMenu& menu, CUG* owner) {
  // The visual may be a window itself; otherwise the window that hosts it is used.
  CWndOb* host = dynamic_cast<CWndOb*>(at);
  if (host == nullptr) host = at->FindHostWndOb();
  if (host == nullptr) return;
  // The callback holds a plain pointer to the module, so the module must still exist when the
  // choice arrives. A choice of 0 means that none was made and is not sent.
  ui::ShowPopupMenu(menu, at->ClientToScreen({0, 0}), host, [owner](int chosen) {
    if (chosen != 0) owner->OnCommand(chosen);
  });
}

// One item per program, "number:name", numbered from 1.
CMenu ProgramListMenu(generic_parameter* parameter) {
  CMenu menu;
  const std::string list = parameter->GetEnumList().str();
  EnumListCursor it(list);
  // GetMax is the highest index, hence the + 1: a maximum of 127 allows 128 items. A shorter list
  // ends the loop earlier.
  const int count = std::min(parameter->GetMax() + 1, kMaxProgramItems);
  int index = 0;
  for (bool more = it.First(); more && index < count; more = it.Next(), ++index) {
    // An entry from a number range is labelled with its value instead of a name. The command
    // counts from 0 and the label from 1, so the third entry has command 34929 and starts with
    // "3:".
    const std::string name = it.IsRange() ? IntToString(it.GetValue()) : std::string(it.GetName());
    menu.AppendItem(kFirstProgramCommand + index, IntToString(index + 1) + ":" + name);
  }
  return menu;
}

}  // namespace

CString ParameterHint(generic_parameter* parameter) {
  // A parameter that is no panel control fails the cast, and so does null; both give an empty
  // hint.
  if (auto* control = dynamic_cast<CControl*>(parameter)) return control->GetHint();
  return CString();
}

void control_mapper_bmc::ShowOnWidget(float normalised) {
  // The mapper is created before the widget it is handed to, and a text button sets just an
  // anchor, so there may be no widget here.
  if (widget_ != nullptr) widget_->SetValue(normalised);
}

// ---- one to one ------------------------------------------------------------

control_mapper_bmc_param::control_mapper_bmc_param(generic_parameter* parameter) {
  SetParameter(parameter);
}

void control_mapper_bmc_param::OnWidgetChanged(float normalised) {
  if (GetParameter() != nullptr) GetParameter()->SetNormalised(normalised);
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

float control_mapper_bmc_enum::GetValue() {
  generic_parameter* p = GetParameter();
  if (p == nullptr) return 0.0f;
  // The list's numbers need not be evenly spaced or start at 0, so the value is converted with the
  // list at hand.
  if (mode_ == kPosition) return EnumValueToNormalised(p->GetEnumList().str(), ValueAsInt(p));
  if (IsMatchMode()) return Matches() && GetWidget() != nullptr ? 1.0f : 0.0f;
  return 0.0f;
}

// Handles three kinds of widget: a position sets the normalised value, a match button writes its
// own text, and a stepper moves one entry forward or backward with wrap-around.
void control_mapper_bmc_enum::OnWidgetChanged(float normalised) {
  generic_parameter* p = GetParameter();
  if (mode_ == kPosition) {
    if (p != nullptr) p->SetNormalised(normalised);
    return;
  }
  if (IsMatchMode()) {
    // Just the press counts. The release must not write, or letting go of one radio button would
    // set the parameter again.
    if (p != nullptr && normalised > 0.0f) p->SetValueText(match_text_);
    return;
  }
  // A stepper shows its own press state and does not follow the parameter.
  ShowOnWidget(normalised);
  // The release has been shown on the widget and must not step a second time.
  if (p == nullptr || normalised <= 0.0f) return;
  const CString list = p->GetEnumList();
  const int current = ValueAsInt(p);
  EnumListCursor it(list.str());
  if (!it.First()) return;
  const int first = it.GetValue();
  // This start value is also the answer when a forward step does not find the current value in the
  // list.
  int chosen = first;
  if (mode_ == kForward) {
    for (; !it.IsDone(); it.Next()) {
      if (it.GetValue() != current) continue;
      // With the list values 0, 2, 5 a step from 2 gives 5; from 5 there is no next entry, so it
      // wraps to 0.
      chosen = it.Next() ? it.GetValue() : first;
      break;
    }
  } else {
    bool found = false;
    int previous = first;
    int last = first;
    // The walk goes on to the end even after a match, because the last entry is needed for
    // wrapping. With the values 0, 2, 5 a step back from 5 picks 2, the entry remembered just
    // before it.
    for (bool at_first = true; !it.IsDone(); it.Next(), at_first = false) {
      if (!found && it.GetValue() == current) {
        found = true;
        if (!at_first) chosen = previous;
      }
      previous = it.GetValue();
      last = it.GetValue();
    }
    // From the first entry, or from a value the list does not hold, a backward step goes to the
    // last one: with 0, 2, 5 both 0 and 7 lead to 5.
    if (!found || current == first) chosen = last;
  }
  p->SetValueText(CString(IntToString(chosen)));
}

void control_mapper_bmc_enum::GetToolTipText(CString& out) {
  out = GetParameter() != nullptr ? ParameterHint(GetParameter()) : CString();
}

void control_mapper_bmc_enum::OnValueChanged() {
  if (GetWidget() == nullptr || GetParameter() == nullptr) return;
  // A stepper matches neither branch, so a parameter change leaves its press state alone.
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

// Moves the "Program" parameter by delta and stops at the ends instead of wrapping: with a maximum
// of 127, a step up from 127 stays at 127 and a step down from 0 stays at 0. A module without that
// parameter is left alone.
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
      // The named list is preferred, because its entries give the menu readable labels; "Program"
      // is the fallback.
      if (p == nullptr) p = owner_->FindParameter("Program", false);
      if (p == nullptr || GetWidget() == nullptr) break;
      // The chosen item's command (34927 + index) goes to the module, which
      // selects that program.
      if (g_program_menu == nullptr) {
        // The built-in popup reports its choice through the callback, so this path ends here. A
        // replacement handler answers the command directly, and the lines below send it on.
        PopUpModuleMenu(GetWidget(), ProgramListMenu(p), owner_);
        break;
      }
      const int command = g_program_menu(GetWidget(), p);
      if (command != 0) owner_->OnCommand(command);
      break;
    }
    case kFileMenu: {
      // Without an anchor (a plain bitmap control) there is nowhere to open.
      if (GetAnchor() == nullptr) break;
      // The items carry module commands, so the module does the loading and saving; the mapper
      // just forwards the number.
      if (g_file_menu == nullptr) {
        CMenu menu;
        menu.AppendItem(kLoadBank, "Load Bank");
        menu.AppendItem(kSaveBank, "Save Bank");
        menu.AppendItem(kLoadProgram, "Load Inst");
        menu.AppendItem(kSaveProgram, "Save Inst");
        PopUpModuleMenu(GetAnchor(), menu, owner_);
        break;
      }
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
    // The sequencer panel's own actions; nothing without its sequencer.
    case kClearPattern:
      if (sequencer_ != nullptr) sequencer_->ClearPattern(true);
      break;
    case kCopyPattern: {
      // A text button sets the anchor and a bitmap control sets the widget, so the dialog gets
      // whichever of them is there, with the anchor first.
      CVisualOb* over = GetAnchor();
      if (over == nullptr) over = GetWidget();
      if (sequencer_ != nullptr) dlg_pattern_copy::Show(over, sequencer_);
      break;
    }
    case kCopyProgram:
      owner_->OnCommand(kCopyProgramCommand);
      break;
    default:
      break;
  }
}

void control_mapper_bmc_menu::OnMenuCommand(int /*view*/, int command) {
  // A command from a menu is forwarded whatever action this mapper was made for, and the view code
  // is not used.
  if (owner_ != nullptr) owner_->OnCommand(command);
}
