#include "gui/framework/tool_tips.h"

#include "gui/framework/wnd_ob.h"

namespace {

struct TipState {
  CWndOb* window = nullptr;  // where the pointer rests; null when nothing waits
  CPoint at;
  std::uint32_t since = 0;
  bool waiting = false;
  std::string showing;
};

TipState g_tip;

void TakeDown() {
  if (!g_tip.showing.empty() && g_tip.window != nullptr && g_tip.window->GetWnd() != nullptr)
    g_tip.window->GetWnd()->HideToolTip();
  g_tip.showing.clear();
}

}  // namespace

void CToolTips::MouseMoved(CWndOb* window, CPoint client) {
  TakeDown();
  g_tip.window = window;
  g_tip.at = client;
  g_tip.since = CVisualOb::Now();
  g_tip.waiting = true;
}

void CToolTips::Hide() {
  TakeDown();
  g_tip.waiting = false;
}

void CToolTips::Forget(CWndOb* window) {
  if (g_tip.window != window) return;
  TakeDown();
  g_tip = TipState{};
}

void CToolTips::Idle() {
  if (!g_tip.waiting || g_tip.window == nullptr) return;
  if (CVisualOb::Now() - g_tip.since < kDelayMs) return;
  g_tip.waiting = false;
  if (CVisualOb::GetCapture() != nullptr) return;  // no tips during a drag
  ui::NativeWindow* native = g_tip.window->GetWnd();
  if (native == nullptr) return;
  // The object under the resting pointer, asked now: the tree may have
  // changed since the pointer stopped.
  CVisualOb* object = g_tip.window->ObjectFromPoint(g_tip.at.x, g_tip.at.y, nullptr);
  if (object == nullptr || !object->TestStyle(vstyle::kHasToolTip)) return;
  const CString text = object->GetToolTipText();
  if (text.IsEmpty()) return;
  g_tip.showing = text.str();
  native->ShowToolTip(g_tip.showing, g_tip.at);
}

const std::string& CToolTips::ShowingText() { return g_tip.showing; }
