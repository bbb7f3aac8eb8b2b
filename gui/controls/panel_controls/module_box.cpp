/*
 * Shows a module as a framed column of labels and keeps its wires attached. Opening the box builds
 * a group with the title and the plug labels, and closing drops it, so the labels last only while
 * the box is open. A change of place travels down: the box tells its plug labels, and each maps
 * its pin into the view and stores the point in its plug. A change of selection comes from the
 * module: the title recolours itself, and the box has its plug labels pass the change on to the
 * wires.
 */
#include "gui/controls/panel_controls/module_box.h"

#include <algorithm>

#include "document/control.h"
#include "document/plug.h"
#include "document/ug.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/owner_drawn.h"

namespace {

COLORREF ToColorRef(const PlugColour& c) { return RGB(c.red, c.green, c.blue); }

}  // namespace

// ---- Ctl_Wnd ----------------------------------------------------------------

Ctl_Wnd::Ctl_Wnd(CUG* module) : CBorder(), module_(module) {
  SetDocOb(module);
  SetStyle(vstyle::kAutoSize | vstyle::kHasToolTip | vstyle::kSelectionDrawn | vstyle::kMovable |
               vstyle::kOwned,
           true);
}

Ctl_Wnd::~Ctl_Wnd() { Ctl_Wnd::Close(); }

void Ctl_Wnd::Open() {
  if (IsOpen()) return;
  // The check keeps the box from being registered twice, which would deliver each notification
  // twice.
  if (!module_->Contains(this)) module_->AddListener(this);
  if (group_ == nullptr) {
    group_ = new CGroup();
    group_->SetSpacing(0, 0);
    group_->SetStyle(vstyle::kToolTipFromParent | vstyle::kOwned, true);
    // Goes straight to the border. From here on group_ is set, so the AddChild calls below make
    // rows of the group instead.
    CBorder::AddChild(group_, true);
    AddChild(new CUGWndTitle(module_), true);
    for (CPlug2* plug : module_->Plugs())
      if (plug->IsShownInStructure()) AddChild(new CPlugWnd(plug), true);
    // Runs after the plug labels, so whatever the module adds to the box lands in rows beneath
    // them.
    module_->InitVisual(this);
  }
  const CRect stored = module_->GetRect(GetViewType());
  CSize size = GetDesiredSize();
  // With kKeepSize the larger of the two sizes wins in each direction: a desired 60 x 40 and a
  // stored 100 x 30 give 100 x 40. Without it only the stored position counts.
  if (TestStyle(vstyle::kKeepSize)) {
    size.cx = std::max(size.cx, static_cast<LONG>(stored.Width()));
    size.cy = std::max(size.cy, static_cast<LONG>(stored.Height()));
  }
  SetRect(CRect(stored.left, stored.top, stored.left + size.cx, stored.top + size.cy));
  CPaintObject::Open();
  // The labels could not map their pins before the tree was open.
  SendToPlugLabels(notify::kPinMoved);
}

void Ctl_Wnd::Close() {
  if (module_ != nullptr) module_->RemoveListener(this);
  // Closing deletes the owned group with its labels; opening makes them anew.
  const bool open = IsOpen();
  CBorder::Close();
  // The open state is read before the base class closes, because afterwards it could no longer be
  // told. The pointer must not outlive the deleted group: Open builds a new one only when it is
  // null.
  if (open) group_ = nullptr;
}

void Ctl_Wnd::AddChild(CVisualOb* child, bool on_top) {
  // Before the group exists there are no rows to add to, and the group itself must become the
  // border's child, not its own.
  if (group_ == nullptr || child == group_) {
    CBorder::AddChild(child, on_top);
    return;
  }
  // The row count is the index of the first free row: with three rows the child goes to row 3,
  // column 0.
  group_->AddItem(child, group_->RowCount(), 0);
}

void Ctl_Wnd::SetRect(const CRect& rect) {
  CBorder::SetRect(rect);
  SendToPlugLabels(notify::kPinMoved);
}

void Ctl_Wnd::SendToPlugLabels(int code) {
  if (group_ == nullptr) return;
  // The labels are called directly and not through the module's listeners, so nobody else sees the
  // code. The title and other widgets in the group fail the cast and are passed over.
  auto it = group_->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (auto* label = dynamic_cast<CPlugWnd*>(it->CurrentItem()))
      label->OnNotify(module_, code, nullptr);
}

void Ctl_Wnd::OnNotify(Notifier* from, int code, void* data) {
  // The title label is registered with the module itself, so the box has nothing to do for a new
  // title.
  if (code == notify::kTitleChanged) return;
  if (code == notify::kSelectionChanged) SendToPlugLabels(notify::kRecolourWires);
  CBorder::OnNotify(from, code, data);
}

void Ctl_Wnd::DoLButtonDblClk(UINT, int, int) { module_->OpenStructure(); }

void Ctl_Wnd::OnDraw(CDC* dc) {
  // The fill comes before the border's own drawing, which would otherwise be painted over.
  if (TestStyle(vstyle::kFilledBox)) dc->FillSolidRect(GetClientRect(), CMyCpuLoadWnd::kButtonFace);
  CBorder::OnDraw(dc);
}

CString Ctl_Wnd::GetToolTipText() {
  // Only a module that is a control has a tip. The hint "Level" and the read-out "5" give "Level :
  // 5"; without a hint the read-out stands alone.
  auto* control = dynamic_cast<CControl*>(module_);
  if (control == nullptr) return CString();
  CString text = control->GetHint();
  if (!text.IsEmpty()) text += " : ";
  text += control->GetReadoutText(-999);
  return text;
}

// ---- CPlugWnd ---------------------------------------------------------------

CPlugWnd::CPlugWnd(CPlug2* plug) : CMyTextLabel(CString(), CRect(0, 0, 10, 10), true), plug_(plug) {
  SetStyle(vstyle::kHasToolTip | vstyle::kMenuFromParent | vstyle::kOwned | vstyle::kFillColumn,
           true);
  SetFontName("plug");
  // Undone in the destructor, unless the plug announces its end first and plug_ has become null.
  plug_->AddListener(this);
  BuildText();
}

CPlugWnd::~CPlugWnd() {
  if (plug_ != nullptr) plug_->RemoveListener(this);
  CPlugWnd::Close();
}

void CPlugWnd::BuildText() {
  if (plug_ == nullptr) return;
  const int direction = plug_->GetDirection();
  CString text = plug_->GetName();
  // The dash stands on the side of the pin: a plug "Gain" reads "-Gain" as an input and "Gain-",
  // right-aligned, as an output. With other directions the bare name stays.
  SetFlag(kRightAligned, direction == DR_OUT);
  if (direction == DR_IN)
    text = CString("-") + text;
  else if (direction == DR_OUT)
    text += "-";
  text_ = text;
  SetFlag(kTransparent, true);
  text_colour_ = ToColorRef(CPlug2::GetDataTypeColour(plug_->GetDataType(), false));
}

void CPlugWnd::Open() {
  // The name, direction or data type may have changed since the constructor built the text.
  BuildText();
  CMyTextLabel::Open();
  if (plug_ != nullptr && plug_->IsGuiPlug()) {
    // Has to follow BuildText, which makes each label transparent; the background colour would not
    // show otherwise.
    SetFlag(kTransparent, false);
    background_colour_ = kGuiPlugBackground;
  }
}

void CPlugWnd::OnNotify(Notifier* from, int code, void* data) {
  switch (code) {
    case notify::kGoingAway:
      // The sender is compared, so only this label's own plug clears the pointer. After that the
      // other methods see null and leave the plug alone.
      if (plug_ != nullptr && from == static_cast<Notifier*>(plug_)) {
        plug_ = nullptr;
        return;
      }
      break;
    case notify::kColourChanged:
      if (data != nullptr) SetTextColor(*static_cast<COLORREF*>(data));
      return;
    case notify::kPinMoved:
      UpdateConnectionPoint();
      return;
    case notify::kRecolourWires:
      if (plug_ != nullptr) plug_->NotifyWires(notify::kSelectionChanged, nullptr);
      return;
    default:
      break;
  }
  CMyTextLabel::OnNotify(from, code, data);
}

CPoint CPlugWnd::GetPinOffset() {
  const CRect r = GetRect();
  const bool output = plug_ != nullptr && plug_->GetDirection() == DR_OUT;
  // The pin lies one pixel outside the label at half its height: a 50 x 12 label has it at (51, 6)
  // for an output and at (-1, 6) otherwise.
  return {output ? r.Width() + 1 : -1, r.Height() / 2};
}

void CPlugWnd::UpdateConnectionPoint() {
  if (plug_ == nullptr) return;
  CVisualOb* group = GetParent();
  CVisualOb* box = group != nullptr ? group->GetParent() : nullptr;
  CVisualOb* view = box != nullptr ? box->GetParent() : nullptr;
  // Until label, group, box and view are all linked there is nothing to map into, and the plug
  // keeps the position it had.
  if (view == nullptr) return;
  const CPoint p = MapPointTo(view, GetPinOffset());
  plug_->SetPinPosition(p.x, p.y);
}

CString CPlugWnd::GetToolTipText() {
  if (plug_ == nullptr) return CString();
  const std::string help = plug_->GetHelpText().str();
  const std::size_t stop = help.find('.');
  if (stop == std::string::npos || stop == 0) return CString(help);
  return CString(help.substr(0, stop));
}

// ---- CUGWndTitle ------------------------------------------------------------

CUGWndTitle::CUGWndTitle(CUG* module)
    : CMyTextLabel(module->GetTitle(), CRect(0, 0, 10, 10), false), module_(module) {
  // Owned too: the box's group deletes it with the plug labels.
  SetStyle(vstyle::kFillColumn | vstyle::kOwned, true);
}

CUGWndTitle::~CUGWndTitle() {
  module_->RemoveListener(this);
  CUGWndTitle::Close();
}

void CUGWndTitle::Open() {
  if (!module_->Contains(this)) module_->AddListener(this);
  CMyTextLabel::Open();
  // Notifications come only on a change, so the title asks for its first colours itself.
  OnNotify(module_, notify::kSelectionChanged, nullptr);
}

void CUGWndTitle::OnNotify(Notifier* from, int code, void* data) {
  switch (code) {
    case notify::kSelectionChanged:
      // In other views the colours stay as they are, so a title used on a panel does not show the
      // selection.
      if (GetViewType() == kStructureView) {
        const bool selected = module_->IsSelected();
        text_colour_ = selected ? kActiveCaptionText : kInactiveCaptionText;
        background_colour_ = selected ? kActiveCaption : kInactiveCaption;
        InvalidateOwnRect();
      }
      return;
    case notify::kDisabledChanged:
      if (data != nullptr) ShowStatusIcon(*static_cast<bool*>(data));
      return;
    case notify::kVisualRebuilt:
      if (data != nullptr) {
        SetFlag(kSecondStatusIcon, *static_cast<bool*>(data));
        InvalidateOwnRect();
      }
      return;
    default:
      break;
  }
  CMyTextLabel::OnNotify(from, code, data);
}

void CUGWndTitle::ShowStatusIcon(bool on) {
  SetFlag(kStatusIcon, on);
  InvalidateOwnRect();
}

CSize CUGWndTitle::GetDesiredSize() {
  CSize s = CMyTextLabel::GetDesiredSize();
  // The minimum applies before the icon is added: a text 3 pixels wide with the disabled icon
  // gives 6 + 16 = 22.
  s.cx = std::max(s.cx, static_cast<decltype(s.cx)>(6));
  if (status_icon_ != 0 || (flags_ & kStatusIcon) != 0) s.cx += kSmallIcon;
  return s;
}

void CUGWndTitle::OnDraw(CDC* dc) {
  CMyTextLabel::OnDraw(dc);
  if ((flags_ & kStatusIcon) == 0) return;
  // The disabled mark, a red cross, at the parent's right edge; the second
  // status flag and status icon ids have no image of their own to show.
  CVisualOb* parent = GetParent();
  const int right = parent != nullptr ? parent->GetClientRect().Width() : GetRect().Width();
  const CRect icon(right - kSmallIcon, 0, right, kSmallIcon);
  const CRect r = GetClientRect();
  // The cross fits the lower of icon and title: a title 14 high gives 12, drawn from y = 1 to 13.
  // A title of 4 pixels or less gets no cross.
  const int size = std::min(kSmallIcon, r.Height()) - 2;
  if (size <= 2) return;
  dc->SetPen(0x0000FF, 2);
  const int x = icon.left + 1, y = 1;
  dc->MoveTo(x, y);
  dc->LineTo(x + size, y + size);
  dc->MoveTo(x + size, y);
  dc->LineTo(x, y + size);
}

void InstallModuleBoxes() {
  InstallPanelVisuals();
  // The view argument is not needed, because the box asks for its own view type when it opens. A
  // lambda without captures converts to the plain function pointer the factory type wants.
  SetModuleBoxFactory([](CUG* module, int) -> CVisualOb* { return new Ctl_Wnd(module); });
}
