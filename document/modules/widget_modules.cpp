// Widget modules: records, feature plugs and features.
#include "document/modules/widget_modules.h"

#include <algorithm>

#include "document/feature_plugs.h"
#include "document/plug_family.h"
#include "document/visual_hooks.h"

// Turns the feature list of a panel widget into plugs of a module and joins the two. Constant
// tables describe each widget's features, and Init gives a new module a plug for each row, with
// the row's position as the feature index. That index is the link everywhere: GetFeatureInfo uses
// it to offer a plug's holder as the module's own feature, and BindWidget uses it to attach the
// widget's controls to the same holders. Widget and wires thus work on one shared value.
IMPLEMENT_SERIAL(control_ob, control_ob_base, 1)
IMPLEMENT_SERIAL(control_ob_bitmap, control_ob, 1)
IMPLEMENT_SERIAL(control_ob_bitmap_joystick, control_ob, 1)
IMPLEMENT_SERIAL(control_ob_bitmap_tinted, control_ob, 1)
IMPLEMENT_SERIAL(control_ob_list, control_ob, 1)
IMPLEMENT_SERIAL(control_ob_text, control_ob, 1)

namespace {

constexpr const char* kStyles = "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3";

// A row's position in these tables is its feature index. Plugs are matched by that index, so a row
// inserted in the middle would pair existing plugs with the wrong features; new rows belong at the
// end.
constexpr widget_feature kImageFeatures[] = {{"Animation Position", 6, "", true},
                                             {"Filename", 1, "bmp", false},
                                             {"Mouse Down", 4, "", false},
                                             {"Frame Count", 8, "", true}};
constexpr widget_feature kJoystickFeatures[] = {{"Animation Position", 6, "", true},
                                                {"Position X", 6, "", true},
                                                {"Position Y", 6, "", true},
                                                {"Filename", 1, "bmp", false},
                                                {"Mouse Down", 4, "", false}};
constexpr widget_feature kTintedFeatures[] = {{"Animation Position", 6, "", true},
                                              {"Filename", 1, "bmp", false},
                                              {"Hue", 6, "", false},
                                              {"Saturation", 6, "", false},
                                              {"Brightness", 6, "", false},
                                              {"Mouse Down", 4, "", false}};
constexpr widget_feature kTextLabelFeatures[] = {{"Text", 1, "", true},
                                                 {"Style", 0, kStyles, false},
                                                 {"Mode", 0, "Normal,Read-Only", false},
                                                 {"Multiline", 4, "", false}};
constexpr widget_feature kListEntryFeatures[] = {{"List", 0, "", true},
                                                 {"Style", 0, kStyles, false}};

}  // namespace

std::span<const widget_feature> control_ob::FeaturesOfWidget(int widget_type) {
  switch (widget_type) {
    case kImage:
      return kImageFeatures;
    case kJoystick:
      return kJoystickFeatures;
    case kTinted:
      return kTintedFeatures;
    case kTextLabel:
      return kTextLabelFeatures;
    case kListEntry:
      return kListEntryFeatures;
    // Kinds without a table, such as kButton and kNone, get an empty span and so no feature plugs.
    default:
      return {};
  }
}

std::span<const widget_feature> control_ob::WidgetFeatures() {
  return FeaturesOfWidget(GetWidgetType());
}

void control_ob::Serialize(CArchive& ar) {
  control_ob_base::Serialize(ar);
  // Records of four words that the authoring tool kept, ended by -1; read,
  // not used, and not written again.
  if (ar.IsStoring()) {
    // An end mark alone is an empty list, which the loading loop below accepts.
    ar << -1;
    return;
  }
  // Only the first word of a record can end the list: the words 7, -1, 2, 3, -1 are one record
  // followed by the end mark.
  for (;;) {
    int32_t first = 0;
    ar >> first;
    if (first == -1) break;
    int32_t rest[3];
    ar >> rest[0] >> rest[1] >> rest[2];
  }
}

void control_ob::Init(bool loaded) {
  CUG::Init(loaded);
  if (loaded) return;
  // The span refers to constant tables that live as long as the program, so the lambdas can hold
  // it by value.
  const std::span<const widget_feature> features = WidgetFeatures();
  RefreshFeaturePlugs<CPlugFeature3>(
      *this,
      [features](int index) -> std::optional<FeaturePlugText> {
        // An index past the table has no text, which marks the end of the widget's features.
        if (index < 0 || index >= static_cast<int>(features.size())) return std::nullopt;
        const widget_feature& f = features[static_cast<size_t>(index)];
        return FeaturePlugText{CString(f.name), CString(f.extra_text)};
      },
      [this, features](int index) {
        const widget_feature& f = features[static_cast<size_t>(index)];
        // A relay feature becomes an output plug and the others become inputs; GetFeatureInfo
        // later tells them apart by this direction.
        auto* plug =
            new CPlugFeature3(this, index, -1, CString(), CString(f.name), f.relay ? DR_OUT : DR_IN,
                              f.data_type, CString(f.extra_text));
        plug->SetRelay(f.relay);
        plug->CreateBinding();
        return plug;
      });
}

void control_ob::OnFeaturesChanged() {
  CUG::OnFeaturesChanged();
  // Running Init as for a new module lets a loaded one also gain plugs for features past its
  // highest index.
  Init(false);
}

// Finds the plug by its feature index, not by its place in the list, since a module may also have
// plugs that are not feature plugs. Returns false when no plug carries the index.
bool control_ob::GetFeatureInfo(int index, feature_info& info) {
  for (CPlug2* p : Plugs()) {
    auto* f = DYNAMIC_DOWNCAST(CPlugFeature3, p);
    if (f == nullptr || f->GetFeatureIndex() != index) continue;
    info.name = f->GetName();
    info.data_type = f->GetDataType();
    // The plug's own holder (its feature lookup would ask this module).
    generic_feature* holder = f->CPlug2::GetBoundVariable();
    if (f->GetDirection() == DR_OUT) {
      // A relay is the widget's variable and the wire's control at once.
      info.control = dynamic_cast<generic_control*>(holder);
      info.variable = holder;
    } else {
      info.variable = holder;
      // The extra text comes from the holder itself, not from the widget's table, so it reflects
      // what the plug really holds. A null holder fails both casts and leaves the text alone.
      if (auto* list = dynamic_cast<variable<short, MetaData_enum>*>(holder))
        info.extra_text = list->GetEnumList();
      else if (auto* text = dynamic_cast<variable<CString, MetaData_filename>*>(holder))
        info.extra_text = text->GetFileExtension();
    }
    return true;
  }
  return false;
}

// The module box of other views brings its own title and plugs.
void control_ob::InitVisual(CVisualOb* visual) { PopulateVisual(visual); }

void control_ob::PopulateVisual(CVisualOb* visual) {
  // Both visual entry points end here, and without hooks the visual simply stays empty.
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  if (hooks != nullptr && visual != nullptr)
    hooks->PopulateWidgetModule(this, GetWidgetType(), visual);
}

void control_ob::BindWidget(has_features* widget) {
  for (CPlug2* p : Plugs()) {
    auto* f = DYNAMIC_DOWNCAST(CPlugFeature3, p);
    if (f == nullptr) continue;
    // Asks the base class for the plug's own holder, as GetFeatureInfo does, to avoid being led
    // back into this module.
    generic_feature* holder = f->CPlug2::GetBoundVariable();
    feature_info info;
    // A plug the widget does not know is skipped without ending the loop, so the remaining
    // features still get bound.
    if (holder == nullptr || !widget->GetFeatureInfo(f->GetFeatureIndex(), info)) continue;
    // The widget's control is attached to the holder, not the other way round: the value belongs
    // to the plug and outlasts any one view's widget.
    if (info.control != nullptr) info.control->Attach(holder);
  }
}
