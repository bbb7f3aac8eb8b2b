// The widgets of the panel controls: given a control's document object and
// the panel visual the view framework made for it, these create the
// widgets its "Appearance" asks for, bind them to the control's parameter
// and add them (owned) to the visual. The view framework's panel hook
// calls InitPanelControlVisual for every panel control it shows.
//
// GUI thread only.
#pragma once

class CDocOb;
class CUG;
class CVisualOb;
class Ctl_Slider;
class Ctl_Combo;
class Ctl_Text;
class Ctl_Meter;

// Slider and knob: the widget of the appearance (tab position 1) and,
// unless "Show Readout" says otherwise, a read-out edit (tab position 2).
// Appearances outside the list make no widget.
void InitSliderVisual(Ctl_Slider* slider, CVisualOb* visual);

// List entry: a drop-down list, LED or button stacks with a step button,
// a selector, a rotary switch with its entry texts around it, or arrows
// with the current entry; appearances outside the list build nothing.
void InitListVisual(Ctl_Combo* control, CVisualOb* visual);

// Text entry: an edit box on the control's text and, when the text is a
// file name, a browse button right beside it.
void InitTextEntryVisual(Ctl_Text* control, CVisualOb* visual);

// Meters: the LED lamp and the peak meter's bar graph (read-only skinned
// images following the control's value), the volt meter's read-out label.
void InitMeterVisual(Ctl_Meter* meter, CVisualOb* visual);

// The visual of any panel control whose widgets this layer makes (controls
// that draw themselves get their drawing area); false for other document
// objects (nothing is added then).
bool InitPanelControlVisual(CDocOb* control, CVisualOb* visual);
// The same with the control's title above it (AddPanelTitle), as the
// panel shows it: not for the sequencers, nor for the two-state sliders,
// whose caption is their title; the obsolete "Button" shows its title
// alone.
bool InitTitledControlVisual(CDocOb* control, CVisualOb* visual);

// Moves what `visual` holds down by a line and puts the module's title
// label above it, across the visual; when the module's "Show Title On
// Panel" is "0", a blank label takes the line.
void AddPanelTitle(CUG* module, CVisualOb* visual);

// Stacks the visual's children (in the order they were added at the
// bottom of the z-order) top to bottom at their desired sizes, centred
// across the visual.
void StackWidgets(CVisualOb* visual);
