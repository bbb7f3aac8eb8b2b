// What a module that draws its own panel area asks of that area besides
// paint and input: the area's skin fonts, and popup menus at a point of the
// area. The panel framework installs the services
// (gui/framework/addon_area_services.h); without them a font request
// leaves the device context as it is and no menu shows. GUI thread only.
#pragma once

#include <string_view>

#include "platform/gfx/device_context.h"
#include "platform/ui/menu.h"

class DrawAreaServices {
 public:
  virtual ~DrawAreaServices() = default;
  // Selects the font of `category` in the area's skin (face, size, text
  // colour) into `dc` and answers its colour.
  virtual COLORREF SelectSkinFont(void* area, gfx::CDC& dc, std::string_view category) = 0;
  // A point of the area's client pixels on the screen.
  virtual CPoint AreaToScreen(void* area, CPoint point) = 0;
};

// Installs the services (not owned; null removes them).
void SetDrawAreaServices(DrawAreaServices* services);
DrawAreaServices* GetDrawAreaServices();

// SelectSkinFont through the installed services; without them the font
// stays and the answer is the current text colour.
COLORREF SelectAreaSkinFont(void* area, gfx::CDC& dc, std::string_view category);
// Shows `menu` at `point` of the area and answers the chosen command, 0
// when none was chosen (or no services are installed).
int TrackAreaMenu(void* area, const ui::Menu& menu, CPoint point);
