/*
 * Forwards drawing-area requests to the visual behind an opaque area pointer. Most calls accept a
 * null area and answer with an empty or neutral result, while capture and keyboard target are
 * state shared by all visuals, so those calls compare the current holder with the area.
 */
#include "gui/framework/addon_area_services.h"

#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_font_select.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/visual_ob.h"
#include "gui/framework/wnd_ob.h"

namespace {
// The pointer must have started as a CVisualOb*: a cast from void* adjusts no address, so one made
// from another base class would be wrong.
CVisualOb* Visual(void* area) { return static_cast<CVisualOb*>(area); }
}  // namespace

CRect VisualAreaServices::AreaRect(void* area) {
  return area != nullptr ? Visual(area)->GetClientRect() : CRect(0, 0, 0, 0);
}

void VisualAreaServices::SetCapture(void* area) {
  if (area != nullptr) Visual(area)->SetCapture();
}

void VisualAreaServices::ReleaseCapture() {
  // Takes no area: whichever visual holds the capture loses it.
  if (CVisualOb* holder = CVisualOb::GetCapture()) holder->ReleaseCapture();
}

bool VisualAreaServices::HasCapture(void* area) {
  return area != nullptr && CVisualOb::GetCapture() == Visual(area);
}

intptr_t VisualAreaServices::WindowHandle(void* area) {
  // Gives 0 for a null area and for a visual that is not itself a window.
  auto* window = dynamic_cast<CWndOb*>(Visual(area));
  return window != nullptr ? reinterpret_cast<intptr_t>(window->GetWnd()) : 0;
}

intptr_t VisualAreaServices::FontInfo(void* area, const std::string& category, int32_t words[5]) {
  SkinInfo* skin = area != nullptr ? Visual(area)->GetSkin() : nullptr;
  const SkinFontInfo* font = skin != nullptr ? skin->GetFontInfo(category) : nullptr;
  // On failure words is left untouched, so the caller must test the result before reading it.
  if (font == nullptr) return 0;
  // The four stored settings, then the character height (the pixel size).
  words[0] = font->size;
  words[1] = font->colour;
  words[2] = font->background;
  words[3] = font->flags;
  words[4] = font->size;
  return reinterpret_cast<intptr_t>(font);
}

COLORREF VisualAreaServices::SelectSkinFont(void* area, gfx::CDC& dc, std::string_view category) {
  // The area's paint restores the device context after its client drew.
  SkinFontSelect font(area != nullptr ? Visual(area)->GetSkin() : nullptr, dc, category,
                      text_align::kLeft);
  return dc.GetTextColor();
}

CPoint VisualAreaServices::AreaToScreen(void* area, CPoint point) {
  return area != nullptr ? Visual(area)->ClientToScreen(point) : point;
}

void VisualAreaServices::SetKeyboardTarget(void* area, bool on) {
  // Switching off acts only while this area is the target, so a late call cannot take the keys
  // from another one.
  if (on)
    CVisualOb::SetKeyboardTarget(Visual(area));
  else if (CVisualOb::GetKeyboardTarget() == Visual(area))
    CVisualOb::SetKeyboardTarget(nullptr);
}

void VisualAreaServices::SelectArea(void* area) {
  if (area != nullptr) Visual(area)->Select(true);
}

void InstallVisualAreaServices() {
  // Static, because both registrations keep using its address after this function returns.
  static VisualAreaServices services;
  SetAddonAreaServices(&services);
  SetDrawAreaServices(&services);
}
