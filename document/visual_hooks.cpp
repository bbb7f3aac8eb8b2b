#include "document/visual_hooks.h"

#include <atomic>

namespace {
// Installed once by the GUI layer; read by every instance's GUI thread.
std::atomic<PanelVisualHooks*> g_hooks{nullptr};
}  // namespace

PanelVisualHooks* GetPanelVisualHooks() { return g_hooks.load(std::memory_order_acquire); }

PanelVisualHooks* SetPanelVisualHooks(PanelVisualHooks* hooks) {
  return g_hooks.exchange(hooks, std::memory_order_acq_rel);
}
