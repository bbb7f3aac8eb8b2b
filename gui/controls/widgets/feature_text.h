// The feature-bound text and list widgets of the widget modules "Text
// Entry2" and "List Entry2": CMyTextLabel2 paints a text feature in the
// skin font its "Style" feature picks and opens an in-place CMyEdit2 on a
// click; CMyListEntry paints the current entry of a list feature and drops
// a temporary CMyComboBox2 down on a click. The in-place editors attach
// their controls to the label's variables, so label and editor share one
// value per feature; a temporary editor deletes itself when it loses the
// focus.
//
// GUI thread only.
#pragma once

#include "gui/controls/widgets/native_edit.h"
#include "gui/framework/paint_object.h"
#include "params/features.h"

class SkinFontInfo;

class CMyEdit2 : public CMyEdit, public has_features {
 public:
  CMyEdit2();

  // A temporary editor deletes itself when the focus leaves it.
  void SetTemporary(bool on) { temporary_ = on; }

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;

  CString GetToolTipText() override { return CString(); }
  void Open() override;
  void OnKillFocus() override;
  void DoChar(UINT key, UINT repeat, UINT flags) override;

  control_addin<CString, MetaData_filename> text_{this};
  control_addin<short, MetaData_enum> style_{this};
  control_addin<bool, MetaData_none> multiline_{this};

 protected:
  SkinFontSelect SelectEditFont(gfx::CDC& dc) override;
  bool IsMultiline() const override { return multiline_.GetValue(); }

 private:
  bool temporary_ = false;
};

class CMyComboBox2 : public CMyCombobox, public has_features {
 public:
  CMyComboBox2();

  void SetTemporary(bool on) { temporary_ = on; }

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;
  void OnControlAttached(generic_control* control) override;

  CString GetToolTipText() override { return CString(); }
  void Open() override;
  void OnKillFocus() override;
  void DoLButtonDown(UINT flags, int x, int y) override;

  control_addin<short, MetaData_enum> list_{this};
  control_addin<short, MetaData_enum> style_{this};

 protected:
  SkinFontSelect SelectEditFont(gfx::CDC& dc) override;
  void Fill() override;
  void WriteChoice(int value) override;

 private:
  bool temporary_ = false;
};

class CMyTextLabel2 : public CPaintObject, public has_features {
 public:
  // "Mode" values.
  static constexpr short kModeNormal = 0;
  static constexpr short kModeReadOnly = 1;

  CMyTextLabel2();

  bool IsHitTarget() override { return true; }
  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;

  control_addin<short, MetaData_enum> style_{this};
  control_addin<CString, MetaData_filename> text_{this};
  control_addin<bool, MetaData_none> multiline_{this};
  control_std<short, MetaData_enum> mode_;

 protected:
  // Selects the skin font of the "Style" index; the caller restores it.
  SkinFontSelect SelectStyleFont(gfx::CDC& dc);
  // Draws `text` inset by 3 pixels in the style's font, over its
  // background when it has one.
  void DrawLabelText(CDC* dc, const std::string& text);
  // The label's rectangle in the coordinates of the nearest container view,
  // and that view (the parent when there is none).
  CVisualOb* FindEditorParent(CRect& rect);
  CSize ExtentOfSample();
};

// The label with a fixed minimum size in every view.
class CMyTextLabel3 : public CMyTextLabel2 {
 public:
  CMyTextLabel3();
  CSize GetDesiredSize() override;
};

class CMyListEntry : public CMyTextLabel2 {
 public:
  CMyListEntry();

  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;

  // The text shown: the display text of the list value.
  std::string GetShownText();

  control_addin<short, MetaData_enum> list_{this};
};
