/*
 * Shows the plug-in container's panel inside the host's window. The editor object keeps the size
 * and makes one view on first use, which then serves each later open and off-screen snapshot.
 * Opening decorates that view with the container's panel, creates a child window, attaches it and
 * then opens the view; closing runs the other way and keeps the view object. The host's idle call
 * drives message pumping, the message strip, tool tips and repainting. Around an undo step the
 * panel must be detached before the container is replaced and attached again afterwards.
 */
#include "shell/mv_vst_editor.h"

#include <algorithm>

#include "document/container.h"
#include "gui/controls/panel_controls/module_box.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/tool_tips.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/png_image.h"
#include "platform/ui/window_factory.h"
#include "platform/win/message_sink.h"
#include "shell/moduvane_app.h"

namespace {

constexpr UINT kKeySpace = 0x20;
constexpr UINT kKeyY = 'Y';
constexpr UINT kKeyZ = 'Z';

}  // namespace

// --- CModuvaneViewBase ------------------------------------------------------

CModuvaneViewBase::~CModuvaneViewBase() { Close(); }

CSize CModuvaneViewBase::GetDesiredSize() {
  return child_ != nullptr ? child_->GetDesiredSize() : CVisualOb::GetDesiredSize();
}

void CModuvaneViewBase::SetRect(const CRect& rect) {
  // The child gets the same rectangle as the window object, so the panel fills the whole client
  // area.
  if (child_ != nullptr) child_->SetRect(rect);
  CWndOb::SetRect(rect);
}

// --- CModuvaneViewVST -------------------------------------------------------

CModuvaneViewVST::CModuvaneViewVST() {
  view_type_ = kPanelView;
  SetStyle(vstyle::kNoScrollingWindow, true);
}

void CModuvaneViewVST::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == kKeySpace && app_ != nullptr) {
    app_->ToggleSoundEngine();
    return;
  }
  // Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo.
  if ((flags & ui::kKeyControl) != 0 && (key == kKeyZ || key == kKeyY) && app_ != nullptr) {
    // The argument is true for redo: Ctrl+Z passes false, while Ctrl+Y and Ctrl+Shift+Z pass true.
    app_->GetCommandMgr().RequestStep(key == kKeyY || (flags & ui::kKeyShift) != 0);
    return;
  }
  CWndOb::OnKeyDown(key, repeat, flags);
}

void CModuvaneViewVST::OnWindowLButtonDown(unsigned flags, CPoint p) {
  // The strip's area is taken before Dismiss, because the region to repaint is the one the strip
  // covered while it still showed.
  const CRect strip = messages_.Area(GetClientRect());
  if (strip.PtInRect(p)) {
    messages_.Dismiss();
    InvalidateRect(strip.left, strip.top, strip.right, strip.bottom);
    return;
  }
  CModuvaneViewBase::OnWindowLButtonDown(flags, p);
}

void CModuvaneViewVST::ShowPendingMessages() {
  // The old area has to be read before TakePending changes the messages. The repaint covers the
  // union of both: a strip growing from bottom 20 to bottom 40 repaints down to 40, and one
  // shrinking from 40 to 20 does too, which clears the leftover part.
  const CRect before = messages_.Area(GetClientRect());
  if (!messages_.TakePending()) return;
  const CRect after = messages_.Area(GetClientRect());
  const CRect u(std::min(before.left, after.left), std::min(before.top, after.top),
                std::max(before.right, after.right), std::max(before.bottom, after.bottom));
  InvalidateRect(u.left, u.top, u.right, u.bottom);
}

// --- mv_vst_editor ----------------------------------------------------------

mv_vst_editor::mv_vst_editor(AudioEffect* owner, CContainer* plugin, CModuvaneAppBase* app,
                             int width, int height)
    : AEffEditor(owner), plugin_(plugin), app_(app) {
  // Process-wide hooks, installed by the first editor (idempotent).
  InstallVisualAreaServices();  // add-on GUI parts reach their drawing areas
  InstallPanelVisuals();
  InstallModuleBoxes();  // the structure view's module boxes
  // The clamp works on the full int values, before the casts below narrow them to the 16-bit
  // fields of ERect.
  const int w = gfx::ClampSurfaceSide(width), h = gfx::ClampSurfaceSide(height);
  rect_.top = 0;
  rect_.left = 0;
  rect_.bottom = static_cast<std::int16_t>(h);
  rect_.right = static_cast<std::int16_t>(w);
}

mv_vst_editor::~mv_vst_editor() { close(); }

CModuvaneViewVST& mv_vst_editor::View() {
  if (view_ == nullptr) {
    view_ = std::make_unique<CModuvaneViewVST>();
    view_->SetApp(app_);
    view_->SetDocOb(plugin_);
    view_->SetRect(CRect(0, 0, rect_.right, rect_.bottom));
  }
  return *view_;
}

bool mv_vst_editor::getRect(ERect** rect) {
  *rect = &rect_;
  return true;
}

bool mv_vst_editor::open(void* parent) {
  // Some hosts call open twice: the second call rebuilds the panel.
  if (IsOpen()) close();
  AEffEditor::open(parent);
  CModuvaneViewVST& view = View();
  // The panel's visuals are made before the window, so a failed window creation below has to
  // delete them again.
  if (plugin_ != nullptr) plugin_->DecoratePanel(&view);
  const CRect r(0, 0, rect_.right, rect_.bottom);
  // Edits made in the editor can be undone back to the patch as it was
  // when the editor first opened.
  if (app_ != nullptr && app_->GetCommandMgr().GetCheckpointCount() == 0)
    app_->GetCommandMgr().Reset();
  std::string error;
  auto window = ui::CreateChildWindow(&view, r, reinterpret_cast<std::uintptr_t>(parent), error);
  if (window == nullptr) {
    ShowUserMessage("The editor cannot open: " + error + ".");
    view.DeleteOwnedChildren();  // the panel made for it
    // Balances the base class open made above, so a failed open leaves the base editor closed.
    AEffEditor::close();
    return false;
  }
  view.AttachWindow(std::move(window));
  view.SetRect(r);
  view.Open();
  view.Invalidate(true);
  view.Messages().StartObserving();
  return true;
}

bool mv_vst_editor::SnapshotPng(const std::string& path, std::string& error) {
  // The snapshot borrows the same view as the open editor, and that view would lose its window to
  // the off-screen one.
  if (IsOpen()) {
    error = "the editor is open";
    return false;
  }
  CModuvaneViewVST& view = View();
  if (plugin_ != nullptr) plugin_->DecoratePanel(&view);
  const CRect r(0, 0, rect_.right, rect_.bottom);
  auto window = std::make_unique<ui::OffscreenWindow>(&view, r);
  ui::OffscreenWindow* image = window.get();
  view.AttachWindow(std::move(window));
  view.SetRect(r);
  view.Open();
  view.Invalidate(true);
  // Paints now: the image is read straight afterwards, with no idle call in between.
  image->Update();
  gfx::Bitmap bitmap;
  const bool ok = image->Image().ToBitmap(bitmap) && gfx::WritePngFile(path, bitmap);
  // Closes on success and failure alike, so the next open or snapshot starts with a closed view.
  view.Close();
  if (!ok) error = "cannot write " + path;
  return ok;
}

void mv_vst_editor::DetachPanel() {
  if (view_ == nullptr) return;
  view_->CancelCapture();
  view_->DropContextMenu();
  CToolTips::Hide();
  // The panel's visuals observe the container's objects: they go first.
  view_->DeleteOwnedChildren();
  view_->SetDocOb(nullptr);
  plugin_ = nullptr;
}

void mv_vst_editor::AttachPanel(CContainer* plugin) {
  // Stored even when no view exists, so a view made later starts with the container in force.
  plugin_ = plugin;
  if (view_ == nullptr) return;
  view_->SetDocOb(plugin_);
  if (!view_->IsOpen()) return;
  // An open editor shows the restored panel in the same window.
  if (plugin_ != nullptr) plugin_->DecoratePanel(view_.get());
  const CRect r(0, 0, rect_.right, rect_.bottom);
  view_->SetRect(r);
  view_->OpenChildren();
  view_->Invalidate(true);
}

void mv_vst_editor::close() {
  if (view_ != nullptr) {
    view_->Messages().StopObserving();
    view_->Messages().Dismiss();
    view_->Close();
  }
  AEffEditor::close();
}

void mv_vst_editor::idle() {
  // Pumps before the view test, so the application's messages are handled even in an instance
  // whose editor was never opened.
  if (app_ != nullptr) app_->PumpMessages();
  if (view_ == nullptr) return;  // never opened: nothing to show
  if (view_->IsOpen()) view_->ShowPendingMessages();
  CToolTips::Idle();
  if (ui::NativeWindow* window = view_->GetWnd()) window->Update();
}
