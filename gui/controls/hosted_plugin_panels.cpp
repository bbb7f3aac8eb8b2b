// The panels of a hosted plug-in.
#include "gui/controls/hosted_plugin_panels.h"

#include "document/vst_plugin.h"
#include "gui/controls/patch_sel_strip.h"
#include "gui/controls/text_label.h"
#include "gui/framework/scroll_decorator.h"
#include "params/param_msg_map.h"

namespace {

CMyTextLabel* NewCell(const CString& text) {
  auto* label = new CMyTextLabel(text, CRect(0, 0, 0, 0), true);
  label->SetStyle(vstyle::kOwned, true);
  return label;
}

bool IsProgramPseudoParameter(const CString& name) {
  return name == CString("Program") || name == CString("Program Name");
}

}  // namespace

// Row 0 holds the headings and parameters start at row 1. The row number advances only after a
// parameter passes both filters, so skipped ones leave no gap: if the second of three is skipped,
// the other two take rows 1 and 2.
CControlClient_vst1::CControlClient_vst1(Ctl_VST_Plugin* module) {
  SetStyle(vstyle::kOwned, true);
  AddItem(NewCell("Name"), 0, 0);
  AddItem(NewCell("Value"), 0, 1);
  AddItem(NewCell("Units"), 0, 2);
  int row = 1;
  int tab = 0;
  auto it = module->CreateParameterIterator();
  for (it->First(); !it->IsDone(); it->Next()) {
    generic_parameter* p = it->CurrentItem();
    if (p == nullptr || !p->UsesPatchMemory() || IsProgramPseudoParameter(p->GetName())) continue;
    CVisualOb* edit = p->CreateEditControl();
    // A parameter without an edit control still gets a row when it is MIDI automatable; its Value
    // cell then stays empty and it uses up no tab index.
    if (edit == nullptr && !p->IsMidiAutomatable()) continue;
    if (edit != nullptr) {
      edit->SetStyle(vstyle::kOwned, true);
      edit->SetTabIndex(tab++);
      AddItem(edit, row, 1);
    }
    AddItem(NewCell(p->GetUnitLabel()), row, 2);
    auto cell = std::make_unique<ParamMsgMap>(p, ParamMsgMap::kName);
    CMyTextLabel* name = NewCell(cell->GetValueText());
    // The label gets the raw pointer while name_cells_ takes ownership below. Moving the
    // unique_ptr leaves the object at the same address, so the pointer stays valid.
    name->SetParameter(cell.get());
    AddItem(name, row, 0);
    name_cells_.push_back(std::move(cell));
    ++row;
  }
}

CControlClient_vst1::~CControlClient_vst1() {
  // The name cells go before the labels that watch them; the labels let
  // go of a cell that goes away.
  Close();
}

void CControlClient_vst1::OnDraw(CDC* dc) {
  EraseBackground(dc);
  CGroup::OnDraw(dc);
}

// Nests from the inside out: table, scroller, program strip, then visual.
void DecorateHostedPluginPanel(Ctl_VST_Plugin* module, CVisualOb* visual) {
  CVisualOb* panel = new CControlClient_vst1(module);
  auto* scroller = new ScrollDecorator(panel, module);
  panel->SetTabIndex(0);
  auto* strip = new CPatchSelDecorator(module);
  strip->AddGroupItem(scroller, CPatchSelDecorator::kPanel, 0);
  scroller->SetTabIndex(0);
  visual->AddChild(strip, true);
}
