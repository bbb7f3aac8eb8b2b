// Drawing-area services: see draw_area_services.h.
#include "document/draw_area_services.h"

namespace {
DrawAreaServices* g_services = nullptr;
}  // namespace

void SetDrawAreaServices(DrawAreaServices* services) { g_services = services; }

DrawAreaServices* GetDrawAreaServices() { return g_services; }

CRect DrawAreaRect(void* area) {
  return g_services != nullptr && area != nullptr ? g_services->AreaRect(area) : CRect(0, 0, 0, 0);
}

COLORREF SelectAreaSkinFont(void* area, gfx::CDC& dc, std::string_view category) {
  return g_services != nullptr ? g_services->SelectSkinFont(area, dc, category) : dc.GetTextColor();
}

int TrackAreaMenu(void* area, const ui::Menu& menu, CPoint point) {
  if (g_services == nullptr || menu.IsEmpty()) return 0;
  return ui::TrackPopupMenu(menu, g_services->AreaToScreen(area, point));
}
