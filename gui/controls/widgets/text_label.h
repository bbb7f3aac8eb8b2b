// CMyTextLabel: a painted one-line text in a skin font category, optionally
// bound to a parameter whose display text it shows. CMyTextButton: a label
// that acts as a button: it writes its parameter on press and release,
// shows the parameter's state by its text colour and may carry a menu
// mapper whose action runs on release. A framed text button draws a border
// around its text (blanks at its ends trimmed), a darker face while held
// and the accent face while its parameter is on; its text keeps its colour.
//
// GUI thread only.
#pragma once

#include "document/panel_palette.h"
#include "gui/controls/widgets/control_mapper.h"
#include "gui/framework/paint_object.h"
#include "params/param_watcher.h"
#include "platform/gfx/device_context.h"
#include "platform/mfc/afx.h"

class CMyTextLabel : public CPaintObject, public ParamWatcher {
 public:
  // Flag bits.
  static constexpr int kTransparent = 0x1;
  static constexpr int kCentred = 0x8;
  static constexpr int kRightAligned = 0x10;
  // A text colour of white means "not set": the skin font's colour is
  // taken when the label opens.
  static constexpr COLORREF kUnsetColour = 0xFFFFFF;

  CMyTextLabel(const CString& text, const CRect& rect, bool transparent);

  void SetText(const CString& text);
  const CString& GetText() const { return text_; }
  void SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const { return text_colour_; }
  void SetBkColor(COLORREF colour);
  void SetTransparent(bool on);
  void SetCentered(bool on);
  void SetFontName(const CString& category) { font_category_ = category; }
  int GetFlags() const { return flags_; }

  void OnNotify(Notifier* from, int code, void* data) override;
  void Open() override;
  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;
  void OnValueChanged() override;

 protected:
  void SetFlag(int bit, bool on);

  int flags_;
  CString text_;
  COLORREF text_colour_ = kUnsetColour;
  COLORREF background_colour_ = 0xFF0000;
  CString font_category_ = "control_label";
};

class CMyTextButton : public CMyTextLabel {
 public:
  // Takes ownership of `menu` (may be null) and becomes its anchor.
  CMyTextButton(const CString& text, const CRect& rect, COLORREF on_colour, COLORREF off_colour,
                control_mapper_bmc_menu* menu);
  ~CMyTextButton() override;

  void SetToggle(bool toggle) { toggle_ = toggle; }
  void SetFramed(bool framed);
  bool IsHeld() const { return held_; }
  bool IsLit() const { return lit_; }

  static constexpr int kFramePadX = 6;  // between the border and the text
  static constexpr int kFramePadY = 2;
  static constexpr COLORREF kFrameColour = palette::kFrame;
  static constexpr COLORREF kHeldFace = palette::kFieldHeld;
  static constexpr COLORREF kLitFace = palette::kAccent;

  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;

  bool IsHitTarget() override { return true; }
  void OnMenuCommand(int command, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;
  void DoKeyUp(UINT key, UINT repeat, UINT flags) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void OnValueChanged() override;

 private:
  void Press();
  void Release();

  COLORREF off_colour_;
  COLORREF on_colour_;
  bool toggle_ = false;
  bool framed_ = false;
  bool held_ = false;
  bool lit_ = false;
  control_mapper_bmc_menu* menu_;
};
