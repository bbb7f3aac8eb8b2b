// The panels of a hosted plug-in.
#include "gui/controls/panel_controls/hosted_plugin_panels.h"

#include "document/modules/vst_plugin.h"
#include "gui/controls/panel_controls/patch_sel_strip.h"
#include "gui/controls/widgets/text_label.h"
#include "gui/framework/scroll_decorator.h"
#include "params/param_msg_map.h"
#include "platform/ui/window_factory.h"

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

// Rows and tab indices are counted separately: if rows 1 and 3 have edit controls and row 2 has
// none, the controls get tab indices 0 and 1.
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
    if (edit == nullptr && !p->IsMidiAutomatable()) continue;
    if (edit != nullptr) {
      edit->SetStyle(vstyle::kOwned, true);
      edit->SetTabIndex(tab++);
      AddItem(edit, row, 1);
    }
    AddItem(NewCell(p->GetUnitLabel()), row, 2);
    // The cell comes first because its value text is the label's caption; name_cells_ then keeps
    // it alive while the label points to it.
    auto cell = std::make_unique<ParamMsgMap>(p, ParamMsgMap::kName);
    CMyTextLabel* name = NewCell(cell->GetValueText());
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

CControlClient_vst2::CControlClient_vst2(Ctl_VST_Plugin* module) : module_(module) {
  SetStyle(vstyle::kOwned, true);
}

CControlClient_vst2::~CControlClient_vst2() {
  Close();
  if (fallback_ != nullptr) {
    CVisualOb* table = fallback_;
    CVisualOb::RemoveChild(table);
    delete table;
  }
}

CControlClient_vst1* CControlClient_vst2::Fallback() const {
  return static_cast<CControlClient_vst1*>(fallback_);
}

CSize CControlClient_vst2::GetDesiredSize() {
  if (fallback_ != nullptr) return fallback_->GetDesiredSize();
  // The size is the difference of the editor's edges: left 10, right 410, top 0, bottom 300 gives
  // 400 by 300. An empty or inverted rectangle counts as no size, and both sides become
  // kNoRectSide.
  const VstEditorRect r = module_->Wrapper().GetEditorRect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return {kNoRectSide, kNoRectSide};
  return {w, h};
}

// Finds the nearest ancestor that has a window. A CWndOb ancestor whose window is not there is
// passed over, and the result is null when the chain ends without one.
CWndOb* CControlClient_vst2::NativeHost() {
  for (CVisualOb* v = GetParent(); v != nullptr; v = v->GetParent())
    if (auto* w = dynamic_cast<CWndOb*>(v); w != nullptr && w->GetWnd() != nullptr) return w;
  return nullptr;
}

// Shifts the panel's rectangle from its parent's coordinates to the host window's, with the host's
// scroll offset taken off. If the mapped point is (10, -20), a rectangle (0, 0, 400, 300) becomes
// (10, -20, 410, 280). Without a host or parent it comes back unshifted.
CRect CControlClient_vst2::RectInNativeHost() {
  CRect r = GetRect();
  CWndOb* host = NativeHost();
  if (host != nullptr && GetParent() != nullptr) {
    const CPoint hs = host->GetScrollOffset();
    const CPoint mapped = GetParent()->MapPointTo(host, {-hs.x, -hs.y});
    r.OffsetRect(mapped.x, mapped.y);
  }
  return r;
}

void CControlClient_vst2::SetRect(const CRect& rect) {
  CWndOb::SetRect(rect);
  // The native window is placed relative to the host, so it needs the mapped rectangle. Before
  // Open attaches a window there is nothing to move, and Open computes the position itself.
  if (GetWnd() != nullptr) GetWnd()->SetWindowRect(RectInNativeHost());
}

void CControlClient_vst2::OnParentMoved(CPoint delta) {
  CWndOb::OnParentMoved(delta);
  if (GetWnd() != nullptr) GetWnd()->SetWindowRect(RectInNativeHost());
}

void CControlClient_vst2::Open() {
  CWndOb* host = NativeHost();
  const std::uintptr_t parent = host != nullptr ? host->GetWnd()->NativeHandle() : 0;
  std::unique_ptr<ui::NativeWindow> window;
  if (parent != 0) {
    std::string error;
    window = ui::CreateChildWindow(this, RectInNativeHost(), parent, error);
    // A window without a native handle cannot hold the editor; dropping it sends this case down
    // the same path as a missing host or a failed creation.
    if (window != nullptr && window->NativeHandle() == 0) window.reset();
  }
  if (window == nullptr) {
    // No window the editor can live in: the parameter table instead,
    // laid out again by the frame around it.
    if (fallback_ == nullptr) {
      auto* table = new CControlClient_vst1(module_);
      AddChild(table, true);
      const CSize size = table->GetDesiredSize();
      table->SetRect(CRect(0, 0, size.cx, size.cy));
    }
    CWndOb::Open();
    if (CVisualOb* frame = GetParent()) frame->SetRect(frame->GetRect());
    return;
  }
  // Read the handle before the move below, which leaves window empty.
  const std::uintptr_t editor_parent = window->NativeHandle();
  AttachWindow(std::move(window));
  CWndOb::Open();
  module_->Wrapper().OpenEditor(reinterpret_cast<void*>(editor_parent));
  // Set only on this path, so CloseEditor does nothing after an Open that ended with the table.
  editor_shown_ = true;
  module_->SetEditorActive(true);
}

// Undoes the editor part of Open. Clearing the flag first makes repeated calls harmless, which
// matters because the destructor calls Close again after an ordinary close.
void CControlClient_vst2::CloseEditor() {
  if (!editor_shown_) return;
  editor_shown_ = false;
  module_->SetEditorActive(false);
  module_->Wrapper().CloseEditor();
}

void CControlClient_vst2::Close() {
  // The editor goes before the window it lives in.
  CloseEditor();
  CWndOb::Close();
}

void DecorateHostedPluginPanel(Ctl_VST_Plugin* module, CVisualOb* visual) {
  // The cast gives both branches a common pointer type. HasEditor only picks the panel class;
  // whether a window can be made is settled later, in CControlClient_vst2::Open.
  CVisualOb* panel = module->Wrapper().HasEditor()
                         ? static_cast<CVisualOb*>(new CControlClient_vst2(module))
                         : new CControlClient_vst1(module);
  auto* scroller = new ScrollDecorator(panel, module);
  panel->SetTabIndex(0);
  auto* strip = new CPatchSelDecorator(module);
  strip->AddGroupItem(scroller, CPatchSelDecorator::kPanel, 0);
  scroller->SetTabIndex(0);
  visual->AddChild(strip, true);
}
