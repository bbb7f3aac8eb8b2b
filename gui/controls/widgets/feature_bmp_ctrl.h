// The feature-bound bitmap controls of the widget modules "Image",
// "Joystick Image" and "Tinted Image": like CMyBmpCtrl they draw one skin
// image by frames and take mouse and key input, but every value they show
// or produce is a feature (normalised 0..1) that becomes a plug of their
// module. CMyBmpCtrl2 is the plain image, MyBmpCtrl_Joystick moves its
// image in two dimensions, CMyBmpCtrlTinted paints a coverage image in a
// colour given as hue, saturation and brightness.
//
// GUI thread only.
#pragma once

#include "gui/framework/paint_object.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "params/features.h"
#include "platform/gfx/device_context.h"

class CMyBmpCtrl2 : public CPaintObject, public has_features {
 public:
  CMyBmpCtrl2();
  ~CMyBmpCtrl2() override;

  // Shows and writes a value (clamped to 0..1) through "Animation Position".
  void SetValue(float value);
  float GetValue() const { return value_; }
  int GetFramePosition() const { return frame_position_; }
  CAnimBitmap* GetBitmap() const { return bitmap_; }
  void SetAnimation(float offset, float scale) {
    animation_offset_ = offset;
    animation_scale_ = scale;
  }

  bool CanTakeFocus() override { return true; }
  bool IsHitTarget() override;
  bool HitTest(CPoint p) override;
  void Open() override;
  CSize GetDesiredSize() override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void DoMouseMove(UINT flags, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;
  void DoKeyUp(UINT key, UINT repeat, UINT flags) override;

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;

  // 0: the image is looked up as 32-bit pixels; 1 as a coverage plane.
  virtual int GetBitmapMode() { return 0; }
  // Where the frame is drawn in the control.
  virtual CPoint GetFrameOrigin();

  control_addin<float, MetaData_float> animation_position_{this};
  control_std<int, MetaData_none> frame_count_;
  control_addin<CString, MetaData_filename> file_name_{this};
  control_std<bool, MetaData_none> mouse_down_;

 protected:
  void LoadBitmap();
  int ComputeFramePosition() const;
  void UpdateFrame();
  void DrawPlaceholder(CDC* dc);

  CAnimBitmap* bitmap_ = nullptr;  // one counted reference
  int frame_position_ = 0;
  float rotary_bias_ = 0.0f;
  float value_ = 0.0f;
  float animation_offset_ = 0.0f;
  float animation_scale_ = 0.0f;
};

class MyBmpCtrl_Joystick : public CMyBmpCtrl2 {
 public:
  MyBmpCtrl_Joystick();

  float GetX() const { return x_; }
  float GetY() const { return y_; }

  bool IsHitTarget() override { return true; }
  void Open() override;
  void DoMouseMove(UINT flags, int x, int y) override;
  CPoint GetFrameOrigin() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;

  control_addin<float, MetaData_float> position_x_{this};
  control_addin<float, MetaData_float> position_y_{this};

 private:
  float x_ = 0.0f;
  float y_ = 0.0f;
};

class CMyBmpCtrlTinted : public CMyBmpCtrl2 {
 public:
  COLORREF GetTint() const { return tint_; }

  void OnDraw(CDC* dc) override;
  int GetBitmapMode() override { return CSkinBitmap::kCoverageMode; }
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnControlValueChanged(generic_control* control) override;

  control_addin<float, MetaData_float> hue_{this};
  control_addin<float, MetaData_float> saturation_{this};
  control_addin<float, MetaData_float> brightness_{this};

 private:
  void UpdateTint();

  COLORREF tint_ = 0;
};

// Hue, saturation and brightness (each 0..1) as a gamma-encoded colour.
COLORREF TintFromHsv(float hue, float saturation, float brightness);
