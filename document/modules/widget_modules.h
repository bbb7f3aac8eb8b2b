// Widget modules: panel-only modules that show one feature-bound widget
// (an image, a joystick image, a tinted image, a list chooser, a text
// label). Each feature of the widget is a plug of the module (a relay
// feature an output whose holder passes values both ways), so widget
// values can be wired to GUI-side modules, other widget modules and
// patch-parameter modules; the module offers its plugs' holders as its own
// features. The widgets come with the panel framework: the feature list of
// each widget kind is described here so that new modules get their plugs
// without a screen. GUI thread only.
#pragma once

#include <span>

#include "document/panel_layout.h"

struct widget_feature {
  const char* name;
  int data_type;
  const char* extra_text;
  bool relay;
};

class control_ob : public control_ob_base {
  DECLARE_SERIAL(control_ob)
 public:
  // Widget kinds (the widget factory's numbers).
  enum WidgetType {
    kNone = -1,
    kButton = 1,
    kTinted = 2,
    kJoystick = 3,
    kTextLabel = 4,
    kListEntry = 5,
    kImage = 100
  };

  control_ob() = default;
  explicit control_ob(Module_Info* type) : control_ob_base(type) {}

  void Serialize(CArchive& ar) override;
  // A new module gets a plug per widget feature past the highest feature
  // index it has; a loaded one keeps its stored plugs.
  void Init(bool loaded) override;
  void OnFeaturesChanged() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  // The widget, in every view.
  void InitVisual(CVisualOb* visual) override;
  // The widget, its features attached to the plugs' holders (nothing
  // without panel hooks or for a type that makes no widget).
  void PopulateVisual(CVisualOb* visual) override;
  // Attaches each feature control of `widget` to the holder of the plug
  // with the same feature index, so the widget shows and writes the
  // plug's value. Features without a plug, or plugs without a holder,
  // stay unbound.
  void BindWidget(has_features* widget);

  virtual int GetWidgetType() { return kNone; }
  // The features of this module's widget (empty without a widget).
  std::span<const widget_feature> WidgetFeatures();
  static std::span<const widget_feature> FeaturesOfWidget(int widget_type);
};

class control_ob_bitmap : public control_ob {
  DECLARE_SERIAL(control_ob_bitmap)
 public:
  control_ob_bitmap() = default;
  explicit control_ob_bitmap(Module_Info* type) : control_ob(type) {}
  int GetWidgetType() override { return kImage; }
};

class control_ob_bitmap_joystick : public control_ob {
  DECLARE_SERIAL(control_ob_bitmap_joystick)
 public:
  control_ob_bitmap_joystick() = default;
  explicit control_ob_bitmap_joystick(Module_Info* type) : control_ob(type) {}
  int GetWidgetType() override { return kJoystick; }
};

class control_ob_bitmap_tinted : public control_ob {
  DECLARE_SERIAL(control_ob_bitmap_tinted)
 public:
  control_ob_bitmap_tinted() = default;
  explicit control_ob_bitmap_tinted(Module_Info* type) : control_ob(type) {}
  int GetWidgetType() override { return kTinted; }
};

class control_ob_list : public control_ob {
  DECLARE_SERIAL(control_ob_list)
 public:
  control_ob_list() = default;
  explicit control_ob_list(Module_Info* type) : control_ob(type) {}
  int GetWidgetType() override { return kListEntry; }
};

class control_ob_text : public control_ob {
  DECLARE_SERIAL(control_ob_text)
 public:
  control_ob_text() = default;
  explicit control_ob_text(Module_Info* type) : control_ob(type) {}
  int GetWidgetType() override { return kTextLabel; }
};
