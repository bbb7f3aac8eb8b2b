// The property-editor widgets of parameters: the widget layer's answer to
// generic_parameter::CreateEditControl. The parameter model chooses the
// kind of editor (EditControlPlan); this factory builds it from the widgets
// of this folder. WidgetRow is the small group that holds an editor made of
// several widgets (an edit with its spin or browse button, a knob with its
// read-out), side by side.
//
// GUI thread only.
#pragma once

#include <list>

#include "gui/framework/paint_object.h"
#include "params/generic_parameter.h"

class WidgetRow : public CPaintObject {
 public:
  static constexpr int kGap = 2;

  WidgetRow() = default;
  ~WidgetRow() override;
  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  // Adds an owned child at the right end.
  void Append(CVisualOb* child);
  CSize GetDesiredSize() override;
  // Lays the children out left to right at their desired sizes, centred
  // in the row's height.
  void SetRect(const CRect& rect) override;
  void Open() override;

 private:
  void Layout();

  std::list<CVisualOb*> children_;
};

// Installs the factory (once; later calls do nothing).
void InstallParameterEditors();
