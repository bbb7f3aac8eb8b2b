// The panel widget factory: widget modules store a widget type number and
// ask here for the visual. The caller owns the new, not yet opened widget;
// type numbers this factory does not make (a damaged document's) answer
// null.
#pragma once

class CVisualOb;

namespace widget_type {
constexpr int kButton = 1;
constexpr int kTintedImage = 2;
constexpr int kJoystick = 3;
constexpr int kTextLabel = 4;
constexpr int kListEntry = 5;
}  // namespace widget_type

CVisualOb* CreateControlVisual(int type);
