/*
 * Builds a strip of program controls from whichever parameters the module offers and lays it out
 * above a panel that is added through AddGroupItem. The constructor creates the controls once.
 * AddControl numbers them for the tab order and records them in items_, which the layout walks,
 * while SetFocus walks children_. LayOut does the arithmetic for both measuring and placing, so
 * GetDesiredSize and SetRect agree on the strip's height when given the same width.
 */
#include "gui/controls/panel_controls/patch_sel_strip.h"

#include <algorithm>

#include "document/container.h"
#include "document/ug.h"
#include "gui/controls/widgets/control_mapper.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/controls/widgets/parameter_editors.h"
#include "gui/controls/widgets/text_label.h"
#include "gui/framework/skins/skin_registry.h"
#include "platform/ui/keyboard.h"

namespace {
constexpr int kProgramNameChars = 15;
constexpr COLORREF kButtonTextColour = palette::kPanelText;
}  // namespace

CPatchSelDecorator::CPatchSelDecorator(CUG* module) : module_(module) {
  SetStyle(vstyle::kOwned, true);
  SetTabIndex(1);
  InstallParameterEditors();
  if (module->FindParameter("Program", false) != nullptr) {
    AddControl(new CMyBmpCtrl(
        "arrow_left", new control_mapper_bmc_menu(control_mapper_bmc_menu::kPreviousProgram, module,
                                                  nullptr, nullptr)));
    AddControl(new CMyBmpCtrl(
        "arrow_right", new control_mapper_bmc_menu(control_mapper_bmc_menu::kNextProgram, module,
                                                   nullptr, nullptr)));
  }
  // CreateEditControl may answer null, and then only the drop-down button is added. The width in
  // characters applies only to a CMyEdit; another kind of editor keeps its own.
  if (generic_parameter* name = module->FindParameter("Program Name", false)) {
    if (CVisualOb* editor = name->CreateEditControl()) {
      if (auto* edit = dynamic_cast<CMyEdit*>(editor)) edit->SetWidthInChars(kProgramNameChars);
      AddControl(editor);
    }
    AddControl(new CMyBmpCtrl(
        "drop_down", new control_mapper_bmc_menu(control_mapper_bmc_menu::kProgramMenu, module,
                                                 nullptr, nullptr)));
  }
  // Label and editor share one WidgetRow, so LayOut sees a single item and can't wrap between the
  // two.
  if (generic_parameter* channel = module->FindParameter("Channel", false)) {
    auto* group = new WidgetRow();
    auto* label = new CMyTextLabel("Chan", CRect(), false);
    label->SetTextColor(RGB(0, 0, 0));
    label->SetBkColor(RGB(255, 255, 255));
    group->Append(label);
    if (CVisualOb* editor = channel->CreateEditControl()) group->Append(editor);
    AddControl(group);
  }
  for (const auto& [text, action] :
       {std::pair<const char*, int>{"FILE", control_mapper_bmc_menu::kFileMenu},
        std::pair<const char*, int>{" COPY", control_mapper_bmc_menu::kCopyProgram}}) {
    auto* button = new CMyTextButton(text, CRect(), kButtonTextColour, kButtonTextColour,
                                     new control_mapper_bmc_menu(action, module, nullptr, nullptr));
    button->SetBkColor(RGB(255, 255, 255));
    button->SetTextColor(kButtonTextColour);
    button->SetFramed(true);
    AddControl(button);
  }
}

// The owned children must go here: children_ is a member of this class and no longer exists when
// the base destructor runs.
CPatchSelDecorator::~CPatchSelDecorator() {
  Close();
  DeleteOwnedChildren();
}

// Tab indices follow the order of adding, from 1, so a parameter the module lacks leaves no gap in
// them.
void CPatchSelDecorator::AddControl(CVisualOb* control) {
  const int index = static_cast<int>(items_.size());
  control->SetTabIndex(index + 1);
  control->SetStyle(vstyle::kOwned, true);
  AddGroupItem(control, kStripControl, index);
}

CVisualOb* CPatchSelDecorator::AddGroupItem(CVisualOb* visual, int kind, int index) {
  AddChild(visual, false);
  items_.push_back({visual, kind, index});
  return visual;
}

// items_ holds plain pointers, so the entry has to go too, or LayOut would still ask a removed
// visual for its size.
void CPatchSelDecorator::RemoveChild(CVisualOb* child) {
  CPaintObject::RemoveChild(child);
  std::erase_if(items_, [child](const GroupItem& item) { return item.visual == child; });
}

int CPatchSelDecorator::LayOut(int width, bool move) {
  int x = kMargin, row_top = kMargin, strip_height = 0;
  for (const GroupItem& item : items_) {
    if (item.kind != kStripControl) continue;
    const CSize s = item.visual->GetDesiredSize();
    // The test on x lets the first control of a row stay there even when it is too wide. With a
    // width of 100 and controls 30, 30 and 40 wide, x runs 4, 38, 72; 72 + 40 passes 96, so the
    // third control starts a new row at x 4 and row_top 28.
    if (x > kMargin && x + s.cx > width - kMargin) {
      row_top += kRowHeight;
      x = kMargin;
    }
    const CRect r(x, row_top + (kRowHeight - s.cy) / 2, x + s.cx,
                  row_top + (kRowHeight - s.cy) / 2 + s.cy);
    if (move) item.visual->SetRect(r);
    x += s.cx + kItemGap;
    strip_height = std::max<int>(strip_height, r.bottom + kMargin);
  }
  return strip_height;
}

CSize CPatchSelDecorator::GetDesiredSize() {
  for (const GroupItem& item : items_)
    if (item.kind == kPanel) {
      const CSize panel = item.visual->GetDesiredSize();
      return {panel.cx, panel.cy + LayOut(panel.cx, false)};
    }
  return {0, LayOut(0, false)};  // never used without a panel
}

void CPatchSelDecorator::SetRect(const CRect& rect) {
  const CRect old = GetRect();
  // The children's rectangles count from this visual's own corner, so a pure move leaves them
  // valid and only a new size needs LayOut.
  if (old.Width() == rect.Width() && old.Height() == rect.Height()) {
    CPaintObject::SetRect(rect);
    return;
  }
  CPaintObject::SetRect(rect);
  const int strip = LayOut(rect.Width(), true);
  for (const GroupItem& item : items_)
    if (item.kind == kPanel) item.visual->SetRect(CRect(0, strip, rect.Width(), rect.Height()));
}

void CPatchSelDecorator::SetFocus() {
  // Entered backwards (Shift held), the last control takes the focus.
  const bool last = ui::IsShiftDown();
  // Ends as the lowest tab index, or the highest with Shift held. Negative indices don't take
  // part, and on a tie the earlier child stays.
  CVisualOb* first = nullptr;
  for (CVisualOb* c : children_) {
    const int t = c->GetTabIndex();
    if (t < 0) continue;
    if (first == nullptr || (last ? t > first->GetTabIndex() : t < first->GetTabIndex())) first = c;
  }
  if (first != nullptr)
    first->SetFocus();
  else
    CPaintObject::SetFocus();
}

SkinInfo* CPatchSelDecorator::GetSkin() {
  if (auto* container = dynamic_cast<CContainer*>(module_))
    if (SkinInfo* skin = SkinRegistry::Instance().FindSkin(container->GetSkinName().str()))
      return skin;
  return CPaintObject::GetSkin();
}

void CPatchSelDecorator::OnDraw(CDC* dc) { dc->FillSolidRect(GetClientRect(), RGB(255, 255, 255)); }
