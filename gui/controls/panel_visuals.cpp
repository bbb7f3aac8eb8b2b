/*
 * Fills the visual of a panel control with live widgets. InitPanelControlVisual accepts a control
 * only when it is a Ctl_Slider; InitSliderVisual then turns the slider's appearance number into
 * one widget, may add an edit field as readout, and has StackWidgets place them. Widget and
 * readout are bound to the same slider, so both work on one parameter, and the visual takes
 * ownership of them as children.
 */
#include "gui/controls/panel_visuals.h"

#include <algorithm>
#include <vector>

#include "document/panel_controls.h"
#include "document/plug.h"
#include "engine/conversion.h"
#include "gui/controls/control_mapper.h"
#include "gui/controls/my_bmp_ctrl.h"
#include "gui/controls/native_buttons.h"
#include "gui/controls/native_edit.h"

namespace {

// Slider appearances.
enum SliderAppearance {
  kNone = -1,
  kPlainSlider = 0,
  kVertSlider = 1,
  kHorizSlider = 2,
  kKnob = 3,
  kButton = 4,
  kToggleButton = 5,
  kPlainButton = 6,
  kSmallKnob = 7,
  kSmallButton = 8,
  kSmallToggleButton = 9,
};

constexpr int kReadoutChars = 5;

// The mapper made here passes to the widget, which owns it, so the caller keeps just the widget.
CMyBmpCtrl* SkinnedWidget(Ctl_Slider* slider, const char* bitmap, bool toggle) {
  auto* widget = new CMyBmpCtrl(bitmap, new control_mapper_bmc_param(slider));
  widget->SetToggle(toggle);
  return widget;
}

// Appearances 4 and 5 use the same bitmap and differ only in the toggle flag, and so do 8 and 9. A
// null answer means that the slider gets no widget; the caller must test for it.
CVisualOb* SliderWidget(Ctl_Slider* slider, int appearance) {
  switch (appearance) {
    case kPlainSlider: {
      auto* track = new CMySliderCtrl();
      track->SetParameter(slider);
      return track;
    }
    case kVertSlider:
      return SkinnedWidget(slider, "vslider_med", false);
    case kHorizSlider:
      return SkinnedWidget(slider, "hslider_med", false);
    case kKnob:
      return SkinnedWidget(slider, "knob_med", false);
    case kButton:
      return SkinnedWidget(slider, "button", false);
    case kToggleButton:
      return SkinnedWidget(slider, "button", true);
    case kPlainButton: {
      auto* button = new CMyButton(CString(), CRect(), nullptr);
      button->SetParameter(slider);
      return button;
    }
    case kSmallKnob:
      return SkinnedWidget(slider, "knob_sm", false);
    case kSmallButton:
      return SkinnedWidget(slider, "button_sm", false);
    case kSmallToggleButton:
      return SkinnedWidget(slider, "button_sm", true);
    default:
      return nullptr;  // "None" and values the list does not hold
  }
}

}  // namespace

void StackWidgets(CVisualOb* visual) {
  // The children are collected first, so the iterator has finished its walk before SetRect moves
  // one of them.
  std::vector<CVisualOb*> children;
  auto it = visual->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) children.push_back(it->CurrentItem());
  const int width = visual->GetClientRect().Width();
  int y = 0;
  for (CVisualOb* child : children) {
    const CSize size = child->GetDesiredSize();
    // In a client width of 100 a child 40 wide starts at x = 30. A child wider than the client
    // would get a negative x, so it starts at 0 and runs over on the right.
    const int x = std::max(0, (width - size.cx) / 2);
    child->SetRect(CRect(x, y, x + size.cx, y + size.cy));
    y += size.cy;
  }
}

void InitSliderVisual(Ctl_Slider* slider, CVisualOb* visual) {
  if (CVisualOb* widget = SliderWidget(slider, slider->Appearance())) {
    widget->SetTabIndex(1);
    visual->AddOwnedChild(widget, false);
  }
  CPlug2* show = slider->FindPlug(CString("Show Readout"));
  // A slider without this plug shows its readout; with the plug, its text must read as 1.
  if (show == nullptr || StringToInt(show->GetValueText().view()) == 1) {
    auto* readout = new CMyEdit(datatype::kDouble);
    readout->SetWidthInChars(kReadoutChars);
    readout->SetParameter(slider);
    readout->SetTabIndex(2);
    visual->AddOwnedChild(readout, false);
  }
  // Stacking comes last because it places just the children that exist at the time of the call.
  StackWidgets(visual);
}

// False tells the caller that nothing was added to the visual.
bool InitPanelControlVisual(CDocOb* control, CVisualOb* visual) {
  if (control == nullptr || visual == nullptr) return false;
  if (auto* slider = DYNAMIC_DOWNCAST(Ctl_Slider, control)) {
    InitSliderVisual(slider, visual);
    return true;
  }
  return false;
}
