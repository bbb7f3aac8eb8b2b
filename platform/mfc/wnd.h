// CWnd: the runtime-class base of the window-based records of old
// documents (CGraphicObject and what derives from it), so that their class
// chain reads as it was stored. It holds no window: windows are the ui
// layer's (platform/ui), and visual objects are the gui layer's.
#pragma once

#include "platform/mfc/object.h"

class CWnd : public CObject {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
};
