// The panel of "WaveShaper2": its drawing area (the plotted formula) over a
// feature-bound label that shows the formula, the "shape" plug's text, and
// edits it in place. GUI thread only.
#pragma once

class CVisualOb;
class Ctl_WaveShape2;

void InitFormulaEditorVisual(Ctl_WaveShape2* shaper, CVisualOb* visual);
