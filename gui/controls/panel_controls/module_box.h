// Module boxes of the structure view (and of the panel, for modules without
// a panel visual of their own):
//   Ctl_Wnd      a framed box around a column of labels, one per row;
//   CUGWndTitle  the module's title, coloured by the module's selection;
//   CPlugWnd     one plug's name in its data-type colour; it stores where
//                its connection point lies in the view in its plug, so
//                that the plug's wires follow when the box moves.
//
// GUI thread only.
#pragma once

#include "gui/controls/widgets/text_label.h"
#include "gui/framework/layout_groups.h"

class CPlug2;
class CUG;

class Ctl_Wnd : public CBorder {
 public:
  explicit Ctl_Wnd(CUG* module);
  ~Ctl_Wnd() override;

  // Makes the group, fills it with the title and the plugs shown in the
  // structure and takes the module's stored rectangle (at least its
  // desired size).
  void Open() override;
  void Close() override;
  // A child becomes a new row of the group.
  void AddChild(CVisualOb* child, bool on_top) override;
  // Plug labels update their connection points after every change.
  void SetRect(const CRect& rect) override;
  void OnNotify(Notifier* from, int code, void* data) override;
  // Presses on the box and its title reach the box (plug labels keep
  // theirs): a double click opens the module's structure.
  bool IsHitTarget() override { return true; }
  void DoLButtonDblClk(UINT flags, int x, int y) override;
  void OnDraw(CDC* dc) override;
  CString GetToolTipText() override;
  CUG* GetModule() const { return module_; }
  CGroup* GetGroup() const { return group_; }

 private:
  void SendToPlugLabels(int code);

  CUG* module_;
  CGroup* group_ = nullptr;
};

class CPlugWnd : public CMyTextLabel {
 public:
  // Background of a GUI plug's label: light enough that every data type's
  // text colour keeps a contrast of 4.5:1 on it.
  static constexpr COLORREF kGuiPlugBackground = RGB(0xDC, 0xE6, 0xEE);

  explicit CPlugWnd(CPlug2* plug);
  ~CPlugWnd() override;

  void Open() override;
  // A press on a plug label does nothing (it does not reach the box).
  bool IsHitTarget() override { return true; }
  void DoLButtonDown(UINT, int, int) override {}
  void OnNotify(Notifier* from, int code, void* data) override;
  // The connection point relative to the label.
  CPoint GetPinOffset();
  // Maps the pin offset into the view (label, group, box, view) and stores
  // it in the plug.
  void UpdateConnectionPoint();
  // The plug's help text up to its first full stop (unless the text
  // starts with one).
  CString GetToolTipText() override;
  CPlug2* GetPlug() const { return plug_; }

 private:
  void BuildText();

  CPlug2* plug_;
};

class CUGWndTitle : public CMyTextLabel {
 public:
  // Flag bits: the disabled icon and the second status icon.
  static constexpr int kStatusIcon = 0x2;
  static constexpr int kSecondStatusIcon = 0x20;
  // Selected and unselected caption colours (text on background); white
  // on a dark blue, so that a selected module's title stays readable.
  static constexpr COLORREF kActiveCaptionText = 0xFFFFFF;
  static constexpr COLORREF kActiveCaption = RGB(0x2B, 0x57, 0x8A);
  static constexpr COLORREF kInactiveCaptionText = 0x000000;
  static constexpr COLORREF kInactiveCaption = 0xDBCDBF;
  // The small-icon width the title makes room for.
  static constexpr int kSmallIcon = 16;

  // Listens to the module (selection, disabled state, title) while it
  // lives.
  explicit CUGWndTitle(CUG* module);
  ~CUGWndTitle() override;

  void Open() override;
  void OnNotify(Notifier* from, int code, void* data) override;
  void ShowStatusIcon(bool on);
  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;

 private:
  int status_icon_ = 0;
  CUG* module_;
};

// Installs the panel visuals with module boxes (once per process).
void InstallModuleBoxes();
