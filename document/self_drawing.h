// Ctl_SelfDrawing: the base of the panel controls that draw themselves and
// hold a value per program (the multistage envelope's editor). It adds no
// stored data to CControl; its drawing area and input come with the panel
// framework. The plug connections that CControl answers are not used here.
// GUI thread.
#pragma once

#include "document/control.h"

class Ctl_SelfDrawing : public CControl {
  DECLARE_SERIAL(Ctl_SelfDrawing)
public:
  Ctl_SelfDrawing() = default;
  explicit Ctl_SelfDrawing(Module_Info* type) : CControl(type) {}

  void OnPlugConnected(CLine2* /*wire*/) override {}
  void OnPlugDisconnected(CPlug2* /*plug*/) override {}
  // Queued for a redraw: the drawing area repaints (code 28).
  void Refresh() override { Redraw(); }
  void Redraw() { CDocOb::Notify(notify::kRepaint); }
};
