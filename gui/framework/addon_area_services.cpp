#include "gui/framework/addon_area_services.h"

#include "gui/framework/skin_font_info.h"
#include "gui/framework/skin_info.h"
#include "gui/framework/skin_registry.h"
#include "gui/framework/visual_ob.h"
#include "gui/framework/wnd_ob.h"

namespace {
CVisualOb* Visual(void* area) { return static_cast<CVisualOb*>(area); }
}  // namespace

CRect VisualAreaServices::AreaRect(void* area) {
  return area != nullptr ? Visual(area)->GetClientRect() : CRect(0, 0, 0, 0);
}

void VisualAreaServices::SetCapture(void* area) {
  if (area != nullptr) Visual(area)->SetCapture();
}

void VisualAreaServices::ReleaseCapture() {
  if (CVisualOb* holder = CVisualOb::GetCapture()) holder->ReleaseCapture();
}

bool VisualAreaServices::HasCapture(void* area) {
  return area != nullptr && CVisualOb::GetCapture() == Visual(area);
}

intptr_t VisualAreaServices::WindowHandle(void* area) {
  auto* window = dynamic_cast<CWndOb*>(Visual(area));
  return window != nullptr ? reinterpret_cast<intptr_t>(window->GetWnd()) : 0;
}

intptr_t VisualAreaServices::FontInfo(void* area, const std::string& category, int32_t words[5]) {
  SkinInfo* skin = area != nullptr ? Visual(area)->GetSkin() : nullptr;
  const SkinFontInfo* font = skin != nullptr ? skin->GetFontInfo(category) : nullptr;
  if (font == nullptr) return 0;
  // The four stored settings, then the character height (the pixel size).
  words[0] = font->size;
  words[1] = font->colour;
  words[2] = font->background;
  words[3] = font->flags;
  words[4] = font->size;
  return reinterpret_cast<intptr_t>(font);
}

void VisualAreaServices::SelectFont(void* area, gfx::CDC& dc, const std::string& category) {
  SkinInfo* skin = area != nullptr ? Visual(area)->GetSkin() : nullptr;
  const SkinFontInfo* font = skin != nullptr ? skin->GetFontInfo(category) : nullptr;
  if (font == nullptr) return;
  SkinRegistry::Instance().GetFontCache(*font)->Font().SelectInto(dc);
  dc.SetTextColor(static_cast<COLORREF>(font->colour) & 0xFFFFFF);
}

void InstallVisualAreaServices() {
  static VisualAreaServices services;
  SetAddonAreaServices(&services);
}
