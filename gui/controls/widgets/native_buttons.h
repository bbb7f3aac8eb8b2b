// Push button, browse button, vertical track bar and spin control drawn by
// us, each bound to a parameter through ParamWatcher: the push button
// writes 1 while held and 0 on release, the browse button asks the file
// prompt for a path, the track bar shows and sets the normalised value (0 at
// the bottom), the spin control steps a number in its buddy edit and
// commits it.
//
// GUI thread only.
#pragma once

#include "gui/controls/widgets/control_mapper.h"
#include "gui/framework/paint_object.h"
#include "params/param_watcher.h"
#include "platform/mfc/afx.h"

class CMyEdit;

class CMyButton : public CPaintObject, public ParamWatcher {
 public:
  static constexpr std::uint32_t kInitialStyle = 0x96004;

  // Takes ownership of `mapper` (may be null).
  CMyButton(const CString& caption, const CRect& rect, control_mapper_bmc* mapper);
  ~CMyButton() override;

  bool IsPressed() const { return pressed_; }
  const CString& GetCaption() const { return caption_; }
  // The "Position" the button last wrote: 1 while held.
  float GetPosition() const { return position_; }

  // The button does not show its parameter.
  void OnValueChanged() override {}

  bool CanTakeFocus() override { return true; }
  bool IsHitTarget() override { return true; }
  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;
  void DoKeyUp(UINT key, UINT repeat, UINT flags) override;

 private:
  void Write(float value);

  CString caption_;
  control_mapper_bmc* mapper_;
  bool pressed_ = false;
  float position_ = 0.0f;
};

class CMyBrowseButton : public CPaintObject, public ParamWatcher {
 public:
  explicit CMyBrowseButton(int unused = 0);

  const CString& GetPath() const { return path_; }
  const CString& GetExtension() const { return extension_; }

  // Also takes the parameter's file extension.
  void SetParameter(generic_parameter* parameter) override;
  void OnValueChanged() override;

  // The file prompt the button asks; by default the document's.
  using PromptFn = bool (*)(CVisualOb* asking, const CString& extension, CString& path);
  static void SetPromptHandler(PromptFn fn);

  bool CanTakeFocus() override { return true; }
  bool IsHitTarget() override { return true; }
  void Open() override;
  CSize GetDesiredSize() override { return {20, 20}; }
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;

 private:
  CString extension_ = "wav";
  CString path_;
};

class CMySliderCtrl : public CPaintObject, public ParamWatcher {
 public:
  static constexpr int kRangeMax = 100;

  CMySliderCtrl();

  // Track position: 0 at the top.
  int GetPos() const { return pos_; }

  void OnValueChanged() override;

  bool CanTakeFocus() override { return true; }
  bool IsHitTarget() override { return true; }
  void Open() override;
  CSize GetDesiredSize() override { return {30, 56}; }
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoMouseMove(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;

 private:
  CRect Channel();
  int PosAt(int y);
  void MoveTo(int pos);

  int pos_ = 0;
};

class CMySpinButtonCtrl : public CPaintObject, public ParamWatcher {
 public:
  CMySpinButtonCtrl();

  void SetBuddy(CMyEdit* buddy) { buddy_ = buddy; }
  int GetPos() const { return pos_; }
  int GetMin() const { return min_; }
  int GetMax() const { return max_; }
  bool IsEnabled() const { return enabled_; }

  void OnValueChanged() override;
  void OnEditableChanged() override;

  bool CanTakeFocus() override { return true; }
  bool IsHitTarget() override { return true; }
  void Open() override;
  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;

 private:
  void Step(int delta);

  CMyEdit* buddy_ = nullptr;
  int pos_ = 1;
  int min_ = 1;
  int max_ = 128;
  bool enabled_ = true;
};
