// The edit box and the drop-down list of the panel, drawn by us: CMyEdit
// edits a parameter's value text (caret, selection by mouse, Shift-less
// keyboard editing, commit on leaving), CMyCombobox shows a list parameter
// and drops its entries down below itself for choosing, in a popup of its
// own (platform/ui/menu.h) that the editor's edges do not cut off. Both follow their
// parameter through ParamWatcher.
//
// GUI thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gui/framework/paint_object.h"
#include "gui/framework/skins/skin_font_select.h"
#include "params/param_watcher.h"
#include "platform/gfx/device_context.h"
#include "platform/mfc/afx.h"

class SkinFontInfo;

// Longest text an edit commits; longer texts are cut.
constexpr std::size_t kMaxEditCommit = 255;

class CMyEdit : public CPaintObject, public ParamWatcher {
 public:
  explicit CMyEdit(int kind);
  CMyEdit(const CRect& rect, int kind);

  void SetText(const CString& text);
  void SetInt(int n);
  CString GetText() const { return CString(text_); }
  int GetInt() const;
  void SetReadOnly(bool on);
  void SetEditable(bool on) { SetReadOnly(!on); }
  void SetWidthInChars(int n) { width_chars_ = n; }
  bool IsModified() const { return modified_; }
  // Writes the text (cut to kMaxEditCommit bytes) to the bound parameter,
  // modified or not.
  void CommitText();

  // Caret and selection (byte offsets of the UTF-8 text).
  int GetCaret() const { return caret_; }
  int GetSelectionStart() const { return std::min(anchor_, caret_); }
  int GetSelectionEnd() const { return std::max(anchor_, caret_); }

  void SetParameter(generic_parameter* parameter) override;
  void OnValueChanged() override;
  void OnEditableChanged() override;
  CString GetToolTipText() override;

  bool CanTakeFocus() override { return true; }
  bool IsHitTarget() override { return true; }
  void Open() override;
  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;
  void SetFocus() override;
  void OnKillFocus() override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoMouseMove(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;
  void DoChar(UINT key, UINT repeat, UINT flags) override;

 protected:
  // Selects the font the text is drawn in (the "control_edit" category
  // here); the caller restores it.
  virtual SkinFontSelect SelectEditFont(gfx::CDC& dc);
  // Whether line breaks in the text start new lines (one line here).
  virtual bool IsMultiline() const { return false; }
  void ReplaceSelection(const std::string& with);
  void ShowText(const std::string& text);
  const std::string& RawText() const { return text_; }
  void ClearModified() { modified_ = false; }

 private:
  // The byte offset nearest to a point of the control.
  int OffsetAt(int x, int y);
  // The lines as [first, last) byte ranges without their breaks.
  std::vector<std::pair<int, int>> Lines() const;
  // The caret one line up (-1) or down (1) at the same character column;
  // the caret itself on the first or last line.
  int LineStep(int direction) const;
  bool HasFocus() { return GetFocusObject() == this; }

  int width_chars_ = -1;
  int kind_;
  bool modified_ = false;
  std::string text_;
  int caret_ = 0;
  int anchor_ = 0;
  int scroll_x_ = 0;  // pixels of text scrolled out to the left
  int scroll_y_ = 0;  // pixels of lines scrolled out at the top
};

class CMyCombobox : public CPaintObject, public ParamWatcher {
 public:
  explicit CMyCombobox(const CRect& rect);
  ~CMyCombobox() override;

  void SetWidthInChars(int n) { width_chars_ = n; }
  // Entries and selection as shown.
  int GetCount() const { return static_cast<int>(items_.size()); }
  const std::string& GetItemText(int i) const { return items_[static_cast<std::size_t>(i)].name; }
  int GetCurSel() const { return selected_; }
  bool IsDropped() const;
  // A choice from the list (user action): selects and writes the value.
  void ChooseItem(int index);

  void OnValueChanged() override;
  void OnListChanged() override;
  CString GetToolTipText() override;

  bool CanTakeFocus() override { return true; }
  bool IsHitTarget() override { return true; }
  void Open() override;
  void Close() override;
  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;
  void DoChar(UINT key, UINT repeat, UINT flags) override;

  // Closes the dropped list without a choice.
  void CloseDropDown();
  // Drops the list down (nothing when empty or outside a window); the
  // popup answers later with the choice, or nothing.
  void OpenDropDown();

 protected:
  // Selects the font the entries are drawn in (the "control_edit" category
  // here); the caller restores it.
  virtual SkinFontSelect SelectEditFont(gfx::CDC& dc);
  // Refills the entries from their source (the parameter's list here).
  virtual void Fill();
  // Writes a chosen entry's value to the source.
  virtual void WriteChoice(int value);
  void FillFromList(const std::string& list);
  void SelectValue(int value);

 private:
  struct Item {
    std::string name;
    int value;
  };

  int width_chars_ = 3;
  std::vector<Item> items_;
  int selected_ = -1;
};
