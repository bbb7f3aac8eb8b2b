// What a module that draws its own panel area (the `area` of the
// hasOwnerDrawn calls) asks of that area besides paint and input: its size,
// the mouse capture, the area's skin fonts, the keys, and popup menus at a
// point of the area. The panel framework installs the services
// (gui/framework/addon_area_services.h); without them an area has no size,
// no capture and no skin, a font request leaves the device context as it
// is, and no menu shows. GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/device_context.h"
#include "platform/ui/menu.h"

class DrawAreaServices {
 public:
  virtual ~DrawAreaServices() = default;
  virtual CRect AreaRect(void* area) = 0;  // the area's client rectangle
  virtual void SetCapture(void* area) = 0;
  virtual void ReleaseCapture() = 0;
  virtual bool HasCapture(void* area) = 0;
  // Selects the font of `category` in the area's skin (face, size, weight,
  // text colour) into `dc` and answers its colour.
  virtual COLORREF SelectSkinFont(void* area, gfx::CDC& dc, std::string_view category) = 0;
  void SelectFont(void* area, const std::string& category, gfx::CDC& dc) {
    SelectSkinFont(area, dc, category);
  }
  // A point of the area's client pixels on the screen.
  virtual CPoint AreaToScreen(void* area, CPoint point) = 0;
  // Key presses that no focused widget takes go to the area (`on`), or no
  // longer (`!on`, when it is the target).
  virtual void SetKeyboardTarget(void* area, bool on) = 0;
  // Selects the area (it takes the keys).
  virtual void SelectArea(void* area) = 0;
};

// Installs the services (not owned; null removes them).
void SetDrawAreaServices(DrawAreaServices* services);
// Null until the panel framework installed its services.
DrawAreaServices* GetDrawAreaServices();

// The area's client rectangle, empty without services.
CRect DrawAreaRect(void* area);
// SelectSkinFont through the installed services; without them the font
// stays and the answer is the current text colour.
COLORREF SelectAreaSkinFont(void* area, gfx::CDC& dc, std::string_view category);
// Shows `menu` at `point` of the area and answers the chosen command, 0
// when none was chosen (or no services are installed).
int TrackAreaMenu(void* area, const ui::Menu& menu, CPoint point);
