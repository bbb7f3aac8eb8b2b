// The panel framework's side of the drawing-area services and the add-on
// GUI callback: a drawing area is a visual object (the `area` of the
// hasOwnerDrawn calls), and its capture, native window, screen position,
// keys and skin fonts are the visual's. The same services serve every
// self-drawing module's area and add-on GUI parts. GUI thread only.
#pragma once

#include "document/modules/plugin_module.h"

class VisualAreaServices : public AddonAreaServices {
 public:
  CRect AreaRect(void* area) override;
  void SetCapture(void* area) override;
  void ReleaseCapture() override;
  bool HasCapture(void* area) override;
  intptr_t WindowHandle(void* area) override;
  intptr_t FontInfo(void* area, const std::string& category, int32_t words[5]) override;
  COLORREF SelectSkinFont(void* area, gfx::CDC& dc, std::string_view category) override;
  CPoint AreaToScreen(void* area, CPoint point) override;
  void SetKeyboardTarget(void* area, bool on) override;
  void SelectArea(void* area) override;
};

// Installs the process's one VisualAreaServices for add-on GUI parts and
// self-drawing modules (the editor does at start).
void InstallVisualAreaServices();
