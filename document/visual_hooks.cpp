#include "document/visual_hooks.h"

namespace {
PanelVisualHooks* g_hooks = nullptr;
}  // namespace

PanelVisualHooks* GetPanelVisualHooks() { return g_hooks; }

PanelVisualHooks* SetPanelVisualHooks(PanelVisualHooks* hooks) {
  PanelVisualHooks* previous = g_hooks;
  g_hooks = hooks;
  return previous;
}
