// Drawing areas of modules that draw their own panel (`hasOwnerDrawn`
// clients): the area turns paint, mouse and key events into calls of the
// client, and repaints when the client's notifier sends code 28.
//   CMyOwnerDrawn   a window-backed area (a virtual window of the editor's
//                   window, black under what the client paints);
//   CMyOwnerDrawn2  a windowless painted area;
//   CMyCpuLoadWnd   a small processor-load bar.
// The client is told once when an area opens and once when it closes. A
// client that fills the area's context menu gets the chosen command as its
// document object's OnCommand; an empty menu is the parent's to build.
//
// GUI thread only.
#pragma once

#include "document/modules/panel_controls.h"
#include "document/panel_palette.h"
#include "gui/framework/paint_object.h"
#include "gui/framework/wnd_ob.h"
#include "platform/gfx/device_context.h"

// Style of a new area: menu from parent, fill row and fill column.
constexpr std::uint32_t kDrawAreaStyle = 0x2810;

// The area for `client` in `parent` (windowed or windowless), added to the
// parent as an owned child and listening to `notifier` (may be null). An
// area in a parent with the keep-size style (a frame) asks for 1 x 1 and
// takes the size it is given.
CVisualOb* CreateDrawArea(hasOwnerDrawn* client, Notifier* notifier, bool windowed,
                          CVisualOb* parent);

class CMyOwnerDrawn2 : public CPaintObject {
 public:
  CMyOwnerDrawn2(hasOwnerDrawn* client, Notifier* notifier, bool in_frame);
  ~CMyOwnerDrawn2() override;

  void OnNotify(Notifier* from, int code, void* data) override;
  bool IsHitTarget() override { return true; }
  void Open() override;
  void Close() override;
  CSize GetDesiredSize() override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;
  void DoKeyUp(UINT key, UINT repeat, UINT flags) override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void DoMouseMove(UINT flags, int x, int y) override;
  void BuildContextMenu(CMenu* menu, int x, int y) override;
  void OnMenuCommand(int command, int x, int y) override;

 private:
  hasOwnerDrawn* client_;
  Notifier* notifier_;
  bool in_frame_;
};

class CMyOwnerDrawn : public CWndOb {
 public:
  static constexpr COLORREF kBackground = palette::kScreen;

  CMyOwnerDrawn(hasOwnerDrawn* client, Notifier* notifier, bool in_frame);
  ~CMyOwnerDrawn() override;

  void OnNotify(Notifier* from, int code, void* data) override;
  bool IsHitTarget() override { return true; }
  void Open() override;
  void Close() override;
  CSize GetDesiredSize() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
  void OnLButtonDown(UINT flags, int x, int y) override;
  void OnLButtonUp(UINT flags, int x, int y) override;
  void OnMouseMove(UINT flags, int x, int y) override;
  void BuildContextMenu(CMenu* menu, int x, int y) override;
  void OnMenuCommand(int command, int x, int y) override;
  // Black, then what the client paints.
  void PaintBackground(CDC* dc) override;

 private:
  hasOwnerDrawn* client_;
  Notifier* notifier_;
  bool in_frame_;
};

class CMyCpuLoadWnd : public CWndOb {
 public:
  // The button-face colour around the bar.
  static constexpr COLORREF kButtonFace = 0xF0F0F0;
  static constexpr int kBarTop = 7;
  static constexpr int kBarBottom = 15;
  static constexpr int kBarEnd = 100;

  // Percent; repaints (without erasing) when it changes.
  void SetLoad(float percent);
  float GetLoad() const { return load_; }
  void PaintBackground(CDC* dc) override;

 private:
  float load_ = 0.0f;
};
