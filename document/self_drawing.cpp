// Self-drawing control base: its runtime class.
#include "document/self_drawing.h"

IMPLEMENT_SERIAL(Ctl_SelfDrawing, CControl, 1)
