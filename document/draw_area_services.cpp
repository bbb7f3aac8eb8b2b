// Drawing-area services: see draw_area_services.h.
#include "document/draw_area_services.h"

#include <atomic>

namespace {
// Installed once by the GUI layer; read by every instance's GUI thread.
std::atomic<DrawAreaServices*> g_services{nullptr};
}  // namespace

// The release store pairs with the acquire load in GetDrawAreaServices: a thread that sees the
// pointer also sees the object behind it fully constructed.
void SetDrawAreaServices(DrawAreaServices* services) {
  g_services.store(services, std::memory_order_release);
}

DrawAreaServices* GetDrawAreaServices() { return g_services.load(std::memory_order_acquire); }

CRect DrawAreaRect(void* area) {
  DrawAreaServices* services = GetDrawAreaServices();
  return services != nullptr && area != nullptr ? services->AreaRect(area) : CRect(0, 0, 0, 0);
}

// A null area is passed on to the services here, whereas DrawAreaRect answers an empty rectangle
// for one.
COLORREF SelectAreaSkinFont(void* area, gfx::CDC& dc, std::string_view category) {
  DrawAreaServices* services = GetDrawAreaServices();
  return services != nullptr ? services->SelectSkinFont(area, dc, category) : dc.GetTextColor();
}

// An empty menu answers 0 without being shown; AreaToScreen is needed because the popup takes
// screen coordinates.
int TrackAreaMenu(void* area, const ui::Menu& menu, CPoint point) {
  DrawAreaServices* services = GetDrawAreaServices();
  if (services == nullptr || menu.IsEmpty()) return 0;
  return ui::TrackPopupMenu(menu, services->AreaToScreen(area, point));
}
