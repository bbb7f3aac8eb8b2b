// The panel framework's side of the add-on GUI callback: a CPlugin2's
// drawing area is a visual object (the `area` of its hasOwnerDrawn calls),
// and its capture, native window and skin fonts are the visual's. GUI thread
// only.
#pragma once

#include "document/plugin_module.h"

class VisualAreaServices : public AddonAreaServices {
 public:
  CRect AreaRect(void* area) override;
  void SetCapture(void* area) override;
  void ReleaseCapture() override;
  bool HasCapture(void* area) override;
  intptr_t WindowHandle(void* area) override;
  intptr_t FontInfo(void* area, const std::string& category, int32_t words[5]) override;
  void SelectFont(void* area, gfx::CDC& dc, const std::string& category) override;
};

// Installs the process's one VisualAreaServices (the editor does at start).
void InstallVisualAreaServices();
