// Owner-drawn control base.
#include "document/self_drawing.h"

#include "engine/notifier.h"

// Turns a repaint request into a kRepaint notice to the control's observers.
IMPLEMENT_SERIAL(Ctl_SelfDrawing, CControl, 1)

void Ctl_SelfDrawing::Redraw() { CDocOb::NotifySafe(notify::kRepaint); }
