// CMyBmpCtrl: the skinned knob, slider, switch, button and bar graph of the
// panel. A windowless painted object that shows one skin image by a value
// in percent (0..100) and changes the value by mouse and keys the way the
// image's mouse response says (vertical, horizontal, click, rotary, step).
// What the value means is its mapper's business: the control owns one
// control_mapper_bmc, reports every user change to it, and shows what the
// mapper tells it through SetValue.
//
// GUI thread only.
#pragma once

#include "gui/controls/widgets/control_mapper.h"
#include "gui/framework/paint_object.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "platform/mfc/afx.h"

class CMyBmpCtrl : public CPaintObject {
 public:
  // Style bits every bitmap control starts with.
  static constexpr std::uint32_t kInitialStyle = 0x8E004;

  // Takes ownership of `mapper` (may be null).
  CMyBmpCtrl(const CString& bitmap_name, control_mapper_bmc* mapper);
  ~CMyBmpCtrl() override;

  // Shows a value (0..1) without calling the mapper.
  void SetValue(float normalised);
  // A user change, in percent: stored, then handed to the mapper (which
  // shows the result through SetValue); without a mapper shown at once.
  void SetPercent(float percent);
  float GetPercent() const { return value_; }

  void SetToggle(bool toggle) { toggle_ = toggle; }
  void SetAnimation(float offset, float scale) {
    animation_offset_ = offset;
    animation_scale_ = scale;
  }
  control_mapper_bmc* GetMapper() const { return mapper_; }
  CAnimBitmap* GetBitmap() const { return bitmap_; }
  // Source row of the current frame, the handle's position or the lit
  // length of a bar graph.
  int GetFramePosition() const { return frame_position_; }

  CString GetToolTipText() override;

  bool CanTakeFocus() override { return true; }
  bool IsHitTarget() override;
  void OnMenuCommand(int command, int x, int y) override;
  void Open() override;
  CSize GetDesiredSize() override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;
  void DoKeyUp(UINT key, UINT repeat, UINT flags) override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void DoMouseMove(UINT flags, int x, int y) override;

 private:
  bool LoadBitmap();
  int ComputeFramePosition() const;
  // Recomputes the frame position and repaints when it moved.
  void UpdateFrame();
  void RotaryMove(UINT flags, int x, int y);
  void StepPress();
  void Press();

  CAnimBitmap* bitmap_ = nullptr;  // one counted reference
  int frame_position_ = 0;
  float rotary_bias_ = 0.0f;
  bool toggle_ = false;
  CString bitmap_name_;
  float value_ = 0.0f;
  control_mapper_bmc* mapper_;
  float animation_offset_ = 0.0f;
  float animation_scale_ = 0.0f;
};
