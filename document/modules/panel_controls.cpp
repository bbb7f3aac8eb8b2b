// Slider, list entry, text entry and owner-drawn control bases.
#include "document/modules/panel_controls.h"

#include <cmath>
#include <string>

#include "document/container.h"
#include "document/plug.h"
#include "document/visual_hooks.h"
#include "engine/conversion.h"
#include "engine/document_version.h"
#include "modules/control/panel/ug_panel_controls.h"
#include "params/feature_rows.h"

// Gives panel controls their shared behaviour: box sizes for owner-drawn modules, the slider's
// range arithmetic, the list entry's choices and the text entry's file and program-name modes.
// Range, appearance, choices and file type are read from the module's plugs when asked for, so an
// edit or a new wire takes effect without a copy to update. Changes that affect how a control
// looks are passed on as notifications.
IMPLEMENT_SERIAL(Ctl_SelfDrawing, CControl, 1)
IMPLEMENT_SERIAL(Ctl_SelfDrawing2, CUG, 1)
IMPLEMENT_SERIAL(Ctl_Slider, CControl, 1)
IMPLEMENT_SERIAL(Ctl_Combo, CControl, 1)
IMPLEMENT_SERIAL(Ctl_Text, CControl, 1)
IMPLEMENT_SERIAL(CSwitch, CUG, 1)
IMPLEMENT_SERIAL(Ctl_PushButton, CControl, 1)

void FitOwnerToDrawArea(CUG* module, hasOwnerDrawn* client) {
  OwnerDrawSize size;
  client->GetDefaultSize(size);
  const CRect structure = module->GetRect(kStructureView);
  module->SetRect(kStructureView, CRect(structure.left, structure.top, structure.left + size.width,
                                        structure.top + size.height));
  // Both boxes keep their top-left corner. The panel box is taller by the title's height, because
  // the title shares it with the drawing area.
  const CRect panel = module->GetRect(kPanelView);
  module->SetRect(kPanelView, CRect(panel.left, panel.top, panel.left + size.width,
                                    panel.top + size.height + kOwnerDrawTitleHeight));
}

// ---- owner-drawn bases

void Ctl_SelfDrawing::Init(bool loaded) {
  CControl::Init(loaded);
  if (!loaded) FitOwnerToDrawArea(this, this);
}

void Ctl_SelfDrawing2::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  // Read and written after the base class's data; saved documents depend on this order.
  ar.Transfer(panel_rect_);
}

void Ctl_SelfDrawing2::Init(bool loaded) {
  CUG::Init(loaded);
  if (!loaded) FitOwnerToDrawArea(this, this);
}

void Ctl_SelfDrawing2::InitVisual(CVisualOb* visual) {
  if (PanelVisualHooks* hooks = GetPanelVisualHooks()) {
    hooks->CreateDrawArea(this, this, true, visual);
    hooks->AddPanelTitle(this, visual);
  }
}

CRect Ctl_SelfDrawing2::GetRect(int view) {
  // This class holds just the panel rectangle; other views are left to CUG.
  return view == kPanelView ? panel_rect_ : CUG::GetRect(view);
}

void Ctl_SelfDrawing2::SetRect(int view, const CRect& rect) {
  if (view != kPanelView) {
    CUG::SetRect(view, rect);
    return;
  }
  // Setting the same rectangle again stops here, so listeners aren't told of a change that didn't
  // happen.
  if (rect == panel_rect_) return;
  panel_rect_ = rect;
  CDocOb::NotifySafe(notify::kRectChanged,
                     reinterpret_cast<void*>(static_cast<intptr_t>(kPanelView)));
}

// ---- Ctl_Slider

Ctl_Slider::Ctl_Slider() { SetValueType(ControlValueType::kDouble); }

Ctl_Slider::Ctl_Slider(Module_Info* type) : CControl(type) {
  SetValueType(ControlValueType::kDouble);
}

double Ctl_Slider::PlugDouble(const char* name, plug_cache& cache, double fallback) {
  CPlug2* plug = FindPlugCached(name, cache);
  // The fallback stands in for a missing plug, not for one whose text is empty.
  return plug != nullptr ? StringToDouble(plug->GetValueText().view()) : fallback;
}

int Ctl_Slider::Appearance() {
  CPlug2* plug = FindPlugCached("Appearance", appearance_);
  return plug != nullptr ? StringToInt(plug->GetValueText().view()) : 0;
}

bool Ctl_Slider::IsTwoState(int appearance) {
  return appearance == 4 || appearance == 5 || appearance == 6 || appearance == 8 ||
         appearance == 9;
}

void Ctl_Slider::OnPlugValueChanged(CPlug2* plug) {
  CControl::OnPlugValueChanged(plug);
  const CString name = plug->GetName();
  // The limits shape what the control shows, so a change of either one refreshes the value.
  if (name == "Lo Value" || name == "Hi Value") RefreshValue();
}

double Ctl_Slider::GetPatchValue(int patch) {
  const double v = CControl::GetPatchValue(patch);
  if (!IsTwoState(Appearance())) return v;
  const double lo = PlugDouble("Lo Value", lo_, 0.0);
  const double hi = PlugDouble("Hi Value", hi_, 10.0);
  // Snaps to the nearer end, with a tie going to the high one: between 0 and 10, a stored 5 reads
  // as 10 and 4.9 as 0. The stored value itself isn't changed.
  return std::fabs(v - hi) <= std::fabs(v - lo) ? hi : lo;
}

void Ctl_Slider::AdoptPlugRange(const double range[4]) {
  CString hi, lo;
  // Index 2 holds the high limit and index 3 the low one. Both are rounded to three decimals, so
  // 0.12345 becomes 0.123.
  hi.Format("%.3f", range[2]);
  lo.Format("%.3f", range[3]);
  if (CPlug2* p = FindPlug(CString("Hi Value"))) p->SetValueText(hi);
  if (CPlug2* p = FindPlug(CString("Lo Value"))) p->SetValueText(lo);
}

float Ctl_Slider::GetNormalised() {
  if (GetValueType() != ControlValueType::kDouble) return CControl::GetNormalised();
  const double lo = PlugDouble("Lo Value", lo_, 0.0);
  const double hi = PlugDouble("Hi Value", hi_, 10.0);
  // A range of zero width would divide by zero.
  if (hi == lo) return 0.0f;
  // A reversed range works too: with lo 10 and hi 0, a value of 2.5 gives -7.5 / -10 = 0.75.
  const double x = (GetPatchValue(-1) - lo) / (hi - lo);
  // The negated test sends NaN to 0 along with values below the range.
  if (!(x > 0.0)) return 0.0f;
  return x > 1.0 ? 1.0f : static_cast<float>(x);
}

void Ctl_Slider::SetNormalised(float x) {
  if (GetValueType() != ControlValueType::kDouble) {
    CControl::SetNormalised(x);
    return;
  }
  const double lo = PlugDouble("Lo Value", lo_, 0.0);
  const double hi = PlugDouble("Hi Value", hi_, 10.0);
  // The inverse of GetNormalised for positions from 0 to 1: with lo -5 and hi 5, 0.75 stores 2.5.
  // The position isn't limited here, so 1.2 would store 7.
  SetPatchValue(-1, lo + (hi - lo) * static_cast<double>(x));
}

CString Ctl_Slider::GetTextForNormalised(float x) {
  if (GetValueType() != ControlValueType::kDouble) return CControl::GetTextForNormalised(x);
  const float lo = static_cast<float>(PlugDouble("Lo Value", lo_, 0.0));
  const float hi = static_cast<float>(PlugDouble("Hi Value", hi_, 10.0));
  CString text;
  // Formats the value a position would have without storing it, so a caller can show it ahead of a
  // change.
  text.Format("%.3f", static_cast<double>(lo + (hi - lo) * x));
  return text;
}

bool Ctl_Slider::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Short Name", datatype::kText, "", FeatureVariable<&Ctl_Slider::TitleVariable>, 0, 0},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// ---- Ctl_Combo

Ctl_Combo::Ctl_Combo() { SetValueType(ControlValueType::kInt); }

Ctl_Combo::Ctl_Combo(Module_Info* type) : CControl(type) { SetValueType(ControlValueType::kInt); }

CString Ctl_Combo::GetEnumList() {
  CPlug2* choice = FindPlug(CString("Choice"));
  const CString list = choice != nullptr ? choice->GetEnumList() : CString();
  // A missing plug and an empty list give the same single entry, so the result is never empty.
  return list.IsEmpty() ? CString("<none>") : list;
}

ug_base* Ctl_Combo::BuildDSP() {
  ug_base* dsp = CControl::BuildDSP();
  // The list is handed over at build time. The cast gives null when no DSP object was built or it
  // is of another type, and the step is then skipped.
  if (auto* combo = dynamic_cast<ug_combobox*>(dsp)) combo->SetListText(GetEnumList().str());
  return dsp;
}

int Ctl_Combo::AnswerPlugQuery(CPlug2* plug, CPlug2* asking, int code) {
  switch (code) {
    case kQueryRefreshList: {
      CPlug2* appearance = FindPlug(CString("Appearance"));
      const int value = appearance != nullptr ? StringToInt(appearance->GetValueText().view()) : 0;
      // With appearance 0, which a missing plug also counts as, a list notice is enough. Other
      // appearances have the container told that this module's plugs changed.
      if (value != 0) {
        if (container_ != nullptr) container_->NotifySafe(notify::kPlugsChanged, this);
      } else {
        NotifyListChanged();
      }
      return code;
    }
    case kQueryTakeValue:
      // The asking plug's value becomes this control's own; without an asking plug nothing
      // changes, and the code is returned either way.
      if (asking != nullptr) SetValueText(asking->GetValueText());
      return code;
    default:
      (void)plug;
      return code;
  }
}

// ---- Ctl_Text

Ctl_Text::Ctl_Text() { SetValueType(ControlValueType::kText); }

Ctl_Text::Ctl_Text(Module_Info* type) : CControl(type) { SetValueType(ControlValueType::kText); }

void Ctl_Text::AdoptPlugFileExtension(const CString& extension) {
  // Returning on an equal extension avoids a needless notification to the container.
  if (extension == file_extension_) return;
  file_extension_ = extension;
  if (container_ != nullptr) container_->NotifySafe(notify::kPlugsChanged, this);
}

bool Ctl_Text::IsFileName() {
  CPlug2* out = FindPlug(CString("Text Out"));
  // The answer is the output plug's, and a module without that plug counts as plain text.
  return out != nullptr && out->IsFileName();
}

CString Ctl_Text::GetFileExtension() {
  CPlug2* out = FindPlug(CString("Text Out"));
  return out != nullptr ? out->GetFileExtension() : CString();
}

int Ctl_Text::GetMax() {
  if (!EditsProgramNames()) return CControl::GetMax();
  // Programs are numbered from 0, so 128 of them give a maximum of 127.
  return GetEffectivePatchCount() - 1;
}

CString Ctl_Text::GetEnumList() {
  if (!EditsProgramNames()) return CString();
  const int n = GetEffectivePatchCount();
  if (n <= 0) return CString();
  // "=0" first: a leading '=' makes the list reader take it as a name.
  std::string list = "=0";
  // Names are appended in program order, so their place in the list follows the program number:
  // two programs named A and B give "=0,A,B".
  for (int i = 0; i < n; ++i) {
    list += ',';
    list += GetReadoutText(i).str();
  }
  return CString(list);
}
