// The wave shapers' document halves: the curve text as a patch parameter.
#include "document/wave_shape_edit.h"

#include "document/plug.h"
#include "engine/document_version.h"
#include "params/patch_manager.h"

// Keeps a wave shaper's curve as text in a variable bound to its shape pin and turns that text
// into the points that are drawn. BindFeaturePlug creates the variable, Init then attaches a patch
// parameter, and both Init and later value changes go through LoadShape.
IMPLEMENT_SERIAL(Ctl_WaveShape, Ctl_SelfDrawing2, 1)
IMPLEMENT_SERIAL(Ctl_WaveShape2, Ctl_WaveShape, 1)

void Ctl_WaveShape::Serialize(CArchive& ar) {
  // Older documents stored no panel rectangle for these modules.
  if (GetDocumentVersion() >= kPanelRectVersion)
    Ctl_SelfDrawing2::Serialize(ar);
  else
    CUG::Serialize(ar);
}

void Ctl_WaveShape::BindFeaturePlug(int pin_index, CPlug2* plug) {
  if (pin_index != kShapePin) return;
  auto* shape = new variable_addin<CString, MetaData_filename>(this, plug->GetStoredValueText());
  plug->SetBoundVariable(std::unique_ptr<generic_feature>(shape));
  // The plug holds the variable through the unique_ptr; shape_ is a plain pointer to it, which
  // OnFeatureChange compares by identity.
  shape_ = shape;
}

void Ctl_WaveShape::Init(bool loaded) {
  Ctl_SelfDrawing2::Init(loaded);
  CPatchManager* manager = GetPatchManager();
  CPlug2* plug = nullptr;
  for (CPlug2* p : plugs_)
    if (p->GetPinIndex() == kShapePin) plug = p;
  if (manager != nullptr && plug != nullptr && shape_ != nullptr)
    parameter_ = manager->GetOrCreateParameter(plug, 0);
  LoadShape();
}

void Ctl_WaveShape::Delete() {
  if (CPatchManager* manager = GetPatchManager()) manager->RemoveParametersOf(this);
  // Cleared so that no pointer to a removed parameter is kept.
  parameter_ = nullptr;
  Ctl_SelfDrawing2::Delete();
}

void Ctl_WaveShape::OnFeatureChange(generic_variable* variable) {
  if (variable != nullptr && variable == shape_) {
    LoadShape();
    return;
  }
  Ctl_SelfDrawing2::OnFeatureChange(variable);
}

CString Ctl_WaveShape::GetShapeText() {
  if (shape_ != nullptr) return shape_->Value();
  // With no variable bound, the text comes from the plug itself, or is empty without one.
  CPlug2* plug = FindPlug(CString("shape"));
  return plug != nullptr ? plug->GetValueText() : CString();
}

void Ctl_WaveShape::SetShapeText(const CString& text) {
  if (shape_ != nullptr) shape_->SetValue(text);
}

void Ctl_WaveShape::LoadShape() {
  const CString text = GetShapeText();
  if (text.IsEmpty()) {
    // This pass parses nothing: points_ is filled only by a pass that finds text.
    if (shape_ != nullptr) SetShapeText(DefaultShape());
    return;
  }
  ParseShape(points_, text.view());
  Redraw();
}
