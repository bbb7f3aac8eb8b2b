/*
 * Builds the widgets that edit a parameter, choosing among them by the kind in an EditControlPlan.
 * InstallParameterEditors registers the factory, whose CreateEditControl binds each new widget to
 * the parameter and returns it. Editors made of two widgets are put in a WidgetRow, which owns
 * them and sets them side by side from their desired sizes.
 */
#include "gui/controls/widgets/parameter_editors.h"

#include <algorithm>

#include "gui/controls/widgets/control_mapper.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/controls/widgets/native_buttons.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/controls/widgets/text_label.h"

// Has to happen here rather than in the base destructor: by then children_ is destroyed and the
// overridden child iterator no longer applies.
WidgetRow::~WidgetRow() {
  Close();
  DeleteOwnedChildren();
}

void WidgetRow::Append(CVisualOb* child) { AddOwnedChild(child, false); }

CSize WidgetRow::GetDesiredSize() {
  int w = 0, h = 0;
  for (CVisualOb* c : children_) {
    const CSize s = c->GetDesiredSize();
    // The gap goes only between children: widths 30 and 10 give 30 + 2 + 10 = 42.
    w += s.cx + (w > 0 ? kGap : 0);
    h = std::max<int>(h, s.cy);
  }
  return {w, h};
}

void WidgetRow::Layout() {
  const int height = GetClientRect().Height();
  int x = 0;
  for (CVisualOb* c : children_) {
    const CSize s = c->GetDesiredSize();
    // A child of 14 in a row of 20 starts at 3. A child taller than the row starts at 0 and
    // reaches past the bottom, since it is not shrunk.
    const int y = std::max(0, (height - s.cy) / 2);
    c->SetRect(CRect(x, y, x + s.cx, y + s.cy));
    x += s.cx + kGap;
  }
}

void WidgetRow::SetRect(const CRect& rect) {
  // The base call comes first because Layout reads the row's new client height.
  CPaintObject::SetRect(rect);
  Layout();
}

void WidgetRow::Open() {
  // Desired sizes may have changed since the last SetRect, so the children are placed again before
  // they open.
  Layout();
  CPaintObject::Open();
}

namespace {

// A text button: framed, the accent face while its value is on, its
// caption dark on either face.
constexpr COLORREF kTextButtonText = palette::kPanelText;
constexpr COLORREF kTextButtonFace = palette::kField;

class Editors : public ParameterEditorFactory {
 public:
  // Hands back a newly allocated widget as a raw pointer, or null for a kind it does not know, so
  // callers must check the result.
  CVisualOb* CreateEditControl(generic_parameter* p, const EditControlPlan& plan) override {
    switch (plan.kind) {
      case EditControlPlan::kRangeEdit: {
        auto* row = new WidgetRow();
        // No width is set, so the edit falls back on its own default for the data type. The spin
        // button gets the edit as its buddy and the same parameter.
        auto* edit = new CMyEdit(p->GetDataType());
        edit->SetParameter(p);
        auto* spin = new CMySpinButtonCtrl();
        spin->SetBuddy(edit);
        spin->SetParameter(p);
        // Append order is screen order, left to right; from here the row owns both widgets.
        row->Append(edit);
        row->Append(spin);
        return row;
      }
      case EditControlPlan::kCombo: {
        auto* combo = new CMyCombobox(CRect());
        combo->SetWidthInChars(plan.width);
        combo->SetParameter(p);
        return combo;
      }
      case EditControlPlan::kToggle: {
        auto* toggle = new CMyBmpCtrl("button_sm", new control_mapper_bmc_param(p));
        toggle->SetToggle(true);
        return toggle;
      }
      case EditControlPlan::kKnobWithReadout: {
        auto* row = new WidgetRow();
        row->Append(new CMyBmpCtrl("knob_sm", new control_mapper_bmc_param(p)));
        auto* readout = new CMyEdit(p->GetDataType());
        readout->SetParameter(p);
        readout->SetReadOnly(true);
        row->Append(readout);
        return row;
      }
      case EditControlPlan::kEdit: {
        auto* edit = new CMyEdit(p->GetDataType());
        edit->SetWidthInChars(plan.width);
        edit->SetParameter(p);
        return edit;
      }
      case EditControlPlan::kEditWithBrowse: {
        auto* row = new WidgetRow();
        auto* edit = new CMyEdit(p->GetDataType());
        edit->SetWidthInChars(plan.width);
        edit->SetParameter(p);
        auto* browse = new CMyBrowseButton();
        browse->SetParameter(p);
        row->Append(edit);
        row->Append(browse);
        return row;
      }
      case EditControlPlan::kIndicator: {
        auto* lamp = new CMyBmpCtrl(CString(plan.image), new control_mapper_bmc_param(p));
        // Same kind of control as the bitmap button below, but marked read-only instead of made a
        // toggle.
        lamp->SetStyle(vstyle::kReadOnly, true);
        return lamp;
      }
      case EditControlPlan::kBitmapButton: {
        auto* button = new CMyBmpCtrl(CString(plan.image), new control_mapper_bmc_param(p));
        button->SetToggle(true);
        return button;
      }
      case EditControlPlan::kTextButton: {
        auto* button = new CMyTextButton(CString(plan.caption), CRect(), kTextButtonText,
                                         kTextButtonText, nullptr);
        button->SetBkColor(kTextButtonFace);
        button->SetFramed(true);
        button->SetParameter(p);
        return button;
      }
      case EditControlPlan::kLabel: {
        auto* label = new CMyTextLabel(CString(), CRect(), true);
        label->SetParameter(p);
        return label;
      }
      default:
        return nullptr;
    }
  }
};

}  // namespace

void InstallParameterEditors() {
  // Being static, the factory outlives every editor request made through the stored pointer, and
  // C++ guarantees that it is constructed once even when threads arrive together.
  static Editors editors;
  // Editors made on several threads at once may all get here: the factory
  // is an atomic pointer, and each stores the same one.
  if (GetParameterEditorFactory() == nullptr) SetParameterEditorFactory(&editors);
}
