// Ctl_SelfDrawing: the base of panel controls that hold a value and draw
// their own area on the panel (the console, the envelope editor, the
// analysers). Its record is CControl's; wires to its plugs do not change its
// value, and a refresh repaints it. The drawing area itself belongs to the
// panel framework. GUI thread only.
#pragma once

#include "document/control.h"

class Ctl_SelfDrawing : public CControl {
  DECLARE_SERIAL(Ctl_SelfDrawing)
public:
  static constexpr int kDefaultSize = 100;  // pixels, both ways

  Ctl_SelfDrawing() = default;
  explicit Ctl_SelfDrawing(Module_Info* type) : CControl(type) {}

  void OnPlugConnected(CLine2*) override {}
  void OnPlugDisconnected(CPlug2*) override {}
  void Refresh() override { Redraw(); }
  // Asks the drawing area to repaint.
  void Redraw();
};
