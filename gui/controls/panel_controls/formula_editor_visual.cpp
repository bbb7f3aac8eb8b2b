/*
 * Builds a two-row column, with the shaper's owner-drawn area in row 0 and a label attached to a
 * plug's variable in row 1, then hands the group to the visual as an owned child.
 */
#include "gui/controls/panel_controls/formula_editor_visual.h"

#include "document/modules/wave_shape_edit.h"
#include "document/plug.h"
#include "gui/controls/widgets/feature_text.h"
#include "gui/framework/layout_groups.h"
#include "gui/framework/owner_drawn.h"

void InitFormulaEditorVisual(Ctl_WaveShape2* shaper, CVisualOb* visual) {
  // One column: the graph takes the space the label leaves.
  auto* group = new CGroup();
  group->SetSpacing(0, 0);
  group->SetStyle(vstyle::kFillRow | vstyle::kFillColumn, true);
  auto* area = new CMyOwnerDrawn(shaper, shaper, false);
  area->SetStyle(vstyle::kOwned, true);
  group->AddItem(area, 0, 0);
  auto* label = new CMyTextLabel3();
  label->SetStyle(vstyle::kOwned | vstyle::kFillColumn, true);
  // Without a "shape" plug the label is still added, but stays unattached.
  if (CPlug2* plug = shaper->FindPlug(CString("shape")))
    label->text_.Attach(plug->GetBoundVariable());
  group->AddItem(label, 1, 0);
  visual->AddOwnedChild(group, true);
}
