/*
 * Turns a normalised value into a frame of a skin image, and mouse and key input back into that
 * value. Input handlers end in SetValue, which writes the animation feature; its notification
 * arrives in OnControlValueChanged, where the frame is recomputed and a repaint requested. Drawing
 * and hit testing then read the same frame_position_ and GetFrameOrigin, so both agree on what is
 * on screen. The image must be loaded before a value is applied, because a value notification is
 * ignored without one. The joystick variant replaces the drag and the frame's origin, the tinted
 * variant the drawing.
 */
#include "gui/controls/widgets/feature_bmp_ctrl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/widget_keys.h"
#include "params/feature_rows.h"
#include "params/generic_parameter.h"
#include "platform/ui/window.h"

namespace {

// At this rate 200 pixels of travel cover the whole 0..1 range; the fine rate needs 1000.
constexpr float kDragPerPixel = 0.005f;
constexpr float kFineDragPerPixel = 0.001f;
constexpr float kKeyStep = 0.01f;
constexpr COLORREF kPlaceholderColour = RGB(125, 125, 125);
constexpr std::uint32_t kJoystickStyle = 0x830;
// The top byte counts transparency here, not opacity: 0xFF there means that nothing of the pixel
// shows.
constexpr std::uint32_t kFullyTransparent = 0xFF000000u;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// ---- plain image -----------------------------------------------------------------

CMyBmpCtrl2::CMyBmpCtrl2() { SetStyle(CMyBmpCtrl::kInitialStyle, true); }

CMyBmpCtrl2::~CMyBmpCtrl2() {
  if (bitmap_ != nullptr) bitmap_->Release();
}

// The table is static and shared by all instances, so its rows name members, and FeatureFromRows
// ties them to this object.
bool CMyBmpCtrl2::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Animation Position", datatype::kFloat, "",
       FeatureControl<&CMyBmpCtrl2::animation_position_>, 1},
      {"Filename", datatype::kText, "bmp", FeatureControl<&CMyBmpCtrl2::file_name_>},
      {"Mouse Down", datatype::kBool, "", FeatureControl<&CMyBmpCtrl2::mouse_down_>},
      {"Frame Count", datatype::kInt, "", FeatureControl<&CMyBmpCtrl2::frame_count_>, 1},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

// Without an image the control still takes the mouse, so the placeholder can be clicked. A bar
// graph, or an image with no mouse response set, lets it pass.
bool CMyBmpCtrl2::IsHitTarget() {
  if (bitmap_ == nullptr) return true;
  return bitmap_->Type() != skin_image::kBarGraph &&
         bitmap_->MouseResponse() != skin_image::kMouseUnset;
}

void CMyBmpCtrl2::LoadBitmap() {
  SkinInfo* skin = GetSkin();
  // Open and GetDesiredSize both come through here in either order; the null test keeps the second
  // call from taking another counted reference.
  if (bitmap_ == nullptr && skin != nullptr && !file_name_.GetValue().IsEmpty())
    bitmap_ = skin->GetBitmap(file_name_.GetValue().str(), GetBitmapMode());
  // The count is written even when nothing was loaded, so a missing image reads as 0 frames. A
  // last index of 9 gives 10.
  frame_count_.SetValue(bitmap_ != nullptr ? bitmap_->LastFrameIndex() + 1 : 0);
}

CPoint CMyBmpCtrl2::GetFrameOrigin() {
  return bitmap_ != nullptr ? bitmap_->GetFrameOffset() : CPoint(0, 0);
}

void CMyBmpCtrl2::Open() {
  // The image comes first because the notification sent below returns early while bitmap_ is null,
  // which would leave the first frame showing whatever the feature holds.
  LoadBitmap();
  CPaintObject::Open();
  OnControlValueChanged(&animation_position_);
}

CSize CMyBmpCtrl2::GetDesiredSize() {
  LoadBitmap();
  return bitmap_ != nullptr ? bitmap_->GetCellSize() : CSize(20, 20);
}

// The result is in pixels, not a frame number: for a knob the top row of the frame in the vertical
// strip, for a bar graph the height of the lit part.
int CMyBmpCtrl2::ComputeFramePosition() const {
  if (bitmap_ == nullptr) return 0;
  const int last = bitmap_->LastFrameIndex();
  switch (bitmap_->Type()) {
    case skin_image::kKnob: {
      int frame = 0;
      if (animation_scale_ == 0.0f) {
        // Rounds to the nearest frame, with both ends reachable: for last = 10, a value of 0.34
        // gives floor(3.9) = 3 and 1.0 gives 10.
        frame = static_cast<int>(std::floor(static_cast<float>(last) * value_ + 0.5f));
      } else {
        // With a scale set, the frames form a closed circle. Scale 1, offset 0.5 and value 0.8
        // give 1.3, which wraps to 0.3; with ten frames that is trunc(3.5) = frame 3.
        float m = value_ * animation_scale_ + animation_offset_;
        if (m < 0.0f)
          m += 1.0f;
        else if (m > 1.0f)
          m -= 1.0f;
        // Just one turn is wrapped above, so a larger scale or offset ends up at the nearer end of
        // the range.
        m = Clamp01(m);
        frame = static_cast<int>(std::trunc(static_cast<float>(last + 1) * m + 0.5f));
        // The circle has last + 1 steps, so its top end rounds to one past the last frame, which
        // is the first again: ten frames at 0.97 give trunc(10.2) = 10, shown as frame 0.
        if (frame > last) frame = 0;
      }
      return frame * bitmap_->FrameSize().cy;
    }
    case skin_image::kBarGraph: {
      const CPoint range = bitmap_->GetHandleRange();
      // range.x is the starting height and range.y the height per step. Ten segments with range
      // (4, 3) give 3 pixels at value 0 and trunc(36.5) = 36 at value 1. The result is not bounded
      // by the frame here; OnDraw does that.
      return static_cast<int>(std::trunc(static_cast<float>(bitmap_->SegmentCount() + 1) * value_ *
                                             static_cast<float>(range.y) +
                                         static_cast<float>(range.x) - 1.0f + 0.5f));
    }
    default:
      return 0;
  }
}

void CMyBmpCtrl2::UpdateFrame() {
  const int position = ComputeFramePosition();
  // Many nearby values land on the same frame, and these cost no repaint.
  if (position == frame_position_) return;
  frame_position_ = position;
  InvalidateOwnRect();
}

void CMyBmpCtrl2::SetValue(float value) {
  value = Clamp01(value);
  // Ends the round trip: a notification that leads back here with the same value stops at this
  // test.
  if (value == value_) return;
  value_ = value;
  // The attached variable notifies back (OnControlValueChanged).
  if (IsOpen()) animation_position_.SetValue(value);
}

void CMyBmpCtrl2::OnControlValueChanged(generic_control* control) {
  if (control == &animation_position_) {
    // Without an image there is no frame to choose, so the value stays in the feature until Open
    // applies it.
    if (bitmap_ == nullptr) return;
    value_ = Clamp01(animation_position_.GetValue());
    UpdateFrame();
  } else if (control == &file_name_ && IsOpen()) {
    if (bitmap_ != nullptr) bitmap_->Release();
    bitmap_ = nullptr;
    frame_position_ = 0;
    LoadBitmap();
    // The new image can have another frame count or height, so the same value may sit at another
    // pixel offset. UpdateFrame is not used, since the repaint is needed even if the offset stays
    // equal.
    frame_position_ = ComputeFramePosition();
    // The desired size follows the image's cell size, so the parent has to hear of the change.
    if (GetParent() != nullptr) GetParent()->OnChildResized(this);
    InvalidateOwnRect();
  }
}

bool CMyBmpCtrl2::HitTest(CPoint p) {
  if (!CPaintObject::HitTest(p)) return false;
  // The placeholder has no pixels to test, so the whole rectangle counts.
  if (bitmap_ == nullptr) return true;
  const CPoint o = GetFrameOrigin();
  const int x = p.x - o.x, y = p.y - o.y;
  if (x < 0 || y < 0 || x >= bitmap_->FrameSize().cx || y >= bitmap_->FrameSize().cy) return false;
  switch (bitmap_->Type()) {
    case skin_image::kKnob:
      // The test reads the frame now shown, hence the added offset, so the clickable shape can
      // change with the value.
      if (bitmap_->IsCoverage()) return bitmap_->GetCoverage(x, y + frame_position_) > 0;
      return (bitmap_->GetPixel32(x, y + frame_position_) & kFullyTransparent) != kFullyTransparent;
    case skin_image::kBarGraph:
      // The first frame gives the shape whatever the value, so the unlit part of the bar is hit as
      // well.
      return bitmap_->GetPixel32(x, y) != 0;
    default:
      return false;
  }
}

void CMyBmpCtrl2::DrawPlaceholder(CDC* dc) { dc->FrameRect(GetClientRect(), kPlaceholderColour); }

void CMyBmpCtrl2::OnDraw(CDC* dc) {
  if (bitmap_ == nullptr) {
    DrawPlaceholder(dc);
    return;
  }
  const CPoint p = GetFrameOrigin();
  const int fw = bitmap_->FrameSize().cx;
  const int fh = bitmap_->FrameSize().cy;
  if (bitmap_->Type() == skin_image::kKnob) {
    bitmap_->BlitGamma(*dc, p.x, p.y, fw, fh, 0, frame_position_);
  } else if (bitmap_->Type() == skin_image::kBarGraph) {
    // The lit part from the first frame, the rest from the second.
    const int lit = std::clamp(frame_position_, 0, fh);
    bitmap_->BlitGamma(*dc, p.x, p.y + fh - lit, fw, lit, 0, fh - lit);
    bitmap_->BlitGamma(*dc, p.x, p.y, fw, fh - lit, 0, fh);
  }
}

void CMyBmpCtrl2::DoLButtonDown(UINT flags, int x, int y) {
  mouse_down_.SetValue(true);
  if (bitmap_ != nullptr && !TestStyle(vstyle::kReadOnly)) {
    SetCapture();
    const int last = bitmap_->LastFrameIndex();
    switch (bitmap_->MouseResponse()) {
      case skin_image::kMouseClick:
        // A press inverts the value; DoLButtonUp then sets it to 0, so the image acts as a push
        // button.
        SetValue(value_ != 0.0f ? 0.0f : 1.0f);
        break;
      case skin_image::kMouseStep: {
        // A single frame has nothing to step to.
        if (last <= 0) break;
        // One click should show another frame, but with an animation scale, or a value altered on
        // its way through the feature, a single step may leave the picture as it was. The loop
        // steps on until the frame moves or the cycle is back at its start, and the pass limit
        // ends it otherwise. With last = 3, value 0.33 is frame 1, so 2/3 is tried next; value 1.0
        // goes round to 0.
        const float start = value_;
        const int start_position = frame_position_;
        for (int pass = 0; pass <= last + 1; ++pass) {
          int next = static_cast<int>(std::floor(static_cast<float>(last) * value_ + 0.5f)) + 1;
          if (next > last) next = 0;
          const float v = static_cast<float>(next) / static_cast<float>(last);
          SetValue(v);
          if (v == start || frame_position_ != start_position) break;
        }
        break;
      }
      default:
        // The anchor for the first DoMouseMove; the bias is cleared so that the previous drag does
        // not decide how this one is read.
        LastMousePoint() = {x, y};
        rotary_bias_ = 0.0f;
        break;
    }
  }
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyBmpCtrl2::DoMouseMove(UINT flags, int x, int y) {
  // Moves count as a drag only while the press in this control holds the capture.
  if (GetCapture() != this || bitmap_ == nullptr) return;
  const CPoint last = LastMousePoint();
  const bool fine = (flags & ui::kMouseControl) != 0;
  switch (bitmap_->MouseResponse()) {
    case skin_image::kMouseClick:
    case skin_image::kMouseStep:
      break;
    case skin_image::kMouseRotary: {
      const CRect r = GetClientRect();
      const CPoint c(r.Width() / 2, r.Height() / 2);
      const float ax = static_cast<float>(x - c.x), ay = static_cast<float>(y - c.y);
      const float bx = static_cast<float>(last.x - c.x), by = static_cast<float>(last.y - c.y);
      const int wh = r.Width() + r.Height();
      // Weighs the turn by the distance from the centre, where a pixel of movement makes a large
      // angle. In a 40 by 40 control a point 10 right and 10 below gives 2 * 20 / 80 = 0.5; the
      // rim gives 1.
      const float q = wh > 0 ? std::min(2.0f * (std::fabs(ax) + std::fabs(ay)) / wh, 1.0f) : 1.0f;
      constexpr float kPi = std::numbers::pi_v<float>;
      // Angles jump between pi and -pi on the left side of the centre. Going from 3.1 to -3.1
      // gives -6.2, which the correction turns into the real step of about 0.08.
      float t = std::atan2(ay, ax) - std::atan2(by, bx);
      if (t > kPi)
        t -= 2.0f * kPi;
      else if (t < -kPi)
        t += 2.0f * kPi;
      const float turn = t * q * 20.0f;
      // Vertical movement counts fully on the vertical centre line and not at all from 10 pixels
      // beside it, where it is more likely part of a turn; at 4 pixels the weight is 0.6.
      const float k = std::max(1.0f - std::min(std::fabs(ax), 10.0f) * 0.1f, 0.0f);
      const float dy = static_cast<float>(y - last.y);
      // A running average decides between turning and vertical dragging, so one uneven move does
      // not switch the mode. On a fresh drag the first move decides; from a bias near 1 it takes
      // about seven vertical moves to change sign.
      rotary_bias_ = std::fabs(turn) > std::fabs(k * dy) ? 0.9f * rotary_bias_ + 0.1f
                                                         : 0.9f * rotary_bias_ - 0.1f;
      // With y growing downward a clockwise turn is positive, and dragging up gives a positive
      // -dy, so both raise the value. A quarter turn at the rim adds 1.57 * 20 * 0.01, about 0.31.
      float change = rotary_bias_ > 0.0f ? turn : -dy;
      if (fine) change *= 0.1f;
      SetValue(value_ + change * 0.01f);
      break;
    }
    default: {
      const float s = fine ? kFineDragPerPixel : kDragPerPixel;
      SetValue(bitmap_->MouseResponse() == skin_image::kMouseVertical
                   ? value_ - s * static_cast<float>(y - last.y)
                   : value_ + s * static_cast<float>(x - last.x));
      break;
    }
  }
  // Each move is measured from the one before. Travel beyond an end of the range is dropped by the
  // clamp, so reversing takes effect at once.
  LastMousePoint() = {x, y};
}

void CMyBmpCtrl2::DoLButtonUp(UINT flags, int x, int y) {
  if (GetCapture() == this) {
    ReleaseCapture();
    mouse_down_.SetValue(false);
    if (bitmap_ != nullptr && bitmap_->MouseResponse() == skin_image::kMouseClick) SetValue(0.0f);
  }
  CPaintObject::DoLButtonUp(flags, x, y);
}

void CMyBmpCtrl2::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  CPaintObject::DoKeyDown(key, repeat, flags);
  if (bitmap_ == nullptr) return;
  const int response = bitmap_->MouseResponse();
  // Arrow keys work just for images that can be dragged. Space holds a push button at 1 until
  // DoKeyUp sets it back to 0.
  const bool draggable = response == skin_image::kMouseVertical ||
                         response == skin_image::kMouseHorizontal ||
                         response == skin_image::kMouseRotary;
  if (draggable && (key == widget_keys::kUp || key == widget_keys::kRight))
    SetValue(value_ + kKeyStep);
  else if (draggable && (key == widget_keys::kDown || key == widget_keys::kLeft))
    SetValue(value_ - kKeyStep);
  else if (key == widget_keys::kSpace && response == skin_image::kMouseClick)
    SetValue(1.0f);
}

void CMyBmpCtrl2::DoKeyUp(UINT key, UINT repeat, UINT flags) {
  CPaintObject::DoKeyUp(key, repeat, flags);
  if (bitmap_ != nullptr && key == widget_keys::kSpace &&
      bitmap_->MouseResponse() == skin_image::kMouseClick)
    SetValue(0.0f);
}

// ---- joystick ----------------------------------------------------------------------

MyBmpCtrl_Joystick::MyBmpCtrl_Joystick() { SetStyle(kJoystickStyle, true); }

bool MyBmpCtrl_Joystick::GetFeatureInfo(int index, feature_info& info) {
  // This table replaces the one of the base class, so inherited features have to be listed again
  // to remain available.
  static const feature_row kRows[] = {
      {"Animation Position", datatype::kFloat, "",
       FeatureControl<&MyBmpCtrl_Joystick::animation_position_>, 1},
      {"Position X", datatype::kFloat, "", FeatureControl<&MyBmpCtrl_Joystick::position_x_>, 1},
      {"Position Y", datatype::kFloat, "", FeatureControl<&MyBmpCtrl_Joystick::position_y_>, 1},
      {"Filename", datatype::kText, "bmp", FeatureControl<&MyBmpCtrl_Joystick::file_name_>},
      {"Mouse Down", datatype::kBool, "", FeatureControl<&MyBmpCtrl_Joystick::mouse_down_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

CPoint MyBmpCtrl_Joystick::GetFrameOrigin() {
  if (bitmap_ == nullptr) return {0, 0};
  // The position spreads over the room the cell leaves free: a control 200 wide with a cell 40
  // wide and x_ = 0.5 puts the cell at 80, plus the margin. y_ counts upward, so 1 is the top
  // edge. Base drawing and hit testing call this override and follow the image.
  const CRect r = GetClientRect();
  const CSize cell = bitmap_->GetCellSize();
  const CPoint margin = bitmap_->GetFrameOffset();
  return {static_cast<int>(std::trunc(static_cast<float>(r.Width() - cell.cx) * x_)) + margin.x,
          static_cast<int>(std::trunc((1.0f - y_) * static_cast<float>(r.Height() - cell.cy))) +
              margin.y};
}

void MyBmpCtrl_Joystick::Open() {
  CMyBmpCtrl2::Open();
  OnControlValueChanged(&position_x_);
  OnControlValueChanged(&position_y_);
}

// Replaces the base drag, so moves change the two positions and leave value_ alone. The press is
// still handled by the base class, which takes the capture tested here.
void MyBmpCtrl_Joystick::DoMouseMove(UINT flags, int x, int y) {
  if (GetCapture() != this || bitmap_ == nullptr) return;
  const CPoint last = LastMousePoint();
  const float s = (flags & ui::kMouseControl) != 0 ? kFineDragPerPixel : kDragPerPixel;
  const float nx = Clamp01(x_ + s * static_cast<float>(x - last.x));
  const float ny = Clamp01(y_ - s * static_cast<float>(y - last.y));
  // An unchanged axis is not written, so a drag along one axis, or against an end, sends no
  // notification for it. The repaint comes from OnControlValueChanged.
  if (nx != x_) {
    x_ = nx;
    position_x_.SetValue(nx);
  }
  if (ny != y_) {
    y_ = ny;
    position_y_.SetValue(ny);
  }
  LastMousePoint() = {x, y};
}

void MyBmpCtrl_Joystick::OnControlValueChanged(generic_control* control) {
  CMyBmpCtrl2::OnControlValueChanged(control);
  if (control == &position_x_) x_ = Clamp01(position_x_.GetValue());
  if (control == &position_y_) y_ = Clamp01(position_y_.GetValue());
  frame_position_ = ComputeFramePosition();
  // A new position moves the image without changing its frame, so UpdateFrame alone would miss it.
  InvalidateOwnRect();
}

// ---- tinted image --------------------------------------------------------------------

COLORREF TintFromHsv(float h, float s, float v) {
  h = Clamp01(h);
  s = Clamp01(s);
  v = Clamp01(v);
  float r = v, g = v, b = v;
  if (s != 0.0f) {
    // The hue circle has six sectors. A hue of 1 would open a seventh, so it stays in the last one
    // with f = 1, which gives the same red as hue 0.
    const int i = std::min(static_cast<int>(std::floor(6.0f * h)), 5);
    const float f = 6.0f * h - static_cast<float>(i);
    // p is the lowest component, q the falling and t the rising one. Hue 0.25 with s = v = 1 lies
    // in sector 1 with f = 0.5, giving (0.5, 1, 0), encoded below as (186, 255, 0).
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (i) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 1:
        r = q, g = v, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      case 4:
        r = t, g = p, b = v;
        break;
      default:
        r = v, g = p, b = q;
        break;
    }
  }
  constexpr float kInverseGamma = 1.0f / 2.2f;
  const auto encode = [](float c) {
    return static_cast<int>(std::trunc(std::pow(c, kInverseGamma) * 255.0f + 0.5f));
  };
  return RGB(encode(r), encode(g), encode(b));
}

bool CMyBmpCtrlTinted::GetFeatureInfo(int index, feature_info& info) {
  static const feature_row kRows[] = {
      {"Animation Position", datatype::kFloat, "",
       FeatureControl<&CMyBmpCtrlTinted::animation_position_>, 1},
      {"Filename", datatype::kText, "bmp", FeatureControl<&CMyBmpCtrlTinted::file_name_>},
      {"Hue", datatype::kFloat, "", FeatureControl<&CMyBmpCtrlTinted::hue_>},
      {"Saturation", datatype::kFloat, "", FeatureControl<&CMyBmpCtrlTinted::saturation_>},
      {"Brightness", datatype::kFloat, "", FeatureControl<&CMyBmpCtrlTinted::brightness_>},
      {"Mouse Down", datatype::kBool, "", FeatureControl<&CMyBmpCtrlTinted::mouse_down_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void CMyBmpCtrlTinted::UpdateTint() {
  const COLORREF tint =
      TintFromHsv(hue_.GetValue(), saturation_.GetValue(), brightness_.GetValue());
  // Compares finished colours, so a change lost in rounding, or a new hue at zero saturation,
  // causes no repaint.
  if (tint == tint_) return;
  tint_ = tint;
  InvalidateOwnRect();
}

void CMyBmpCtrlTinted::OnControlValueChanged(generic_control* control) {
  CMyBmpCtrl2::OnControlValueChanged(control);
  // Runs for every control, not just the three colour ones: Open notifies for the animation
  // position, and that call computes the first tint.
  UpdateTint();
}

void CMyBmpCtrlTinted::OnDraw(CDC* dc) {
  if (bitmap_ == nullptr) {
    DrawPlaceholder(dc);
    return;
  }
  // Only frame strips are painted. The image gives coverage alone, and the whole colour comes from
  // tint_.
  if (bitmap_->Type() != skin_image::kKnob) return;
  const int fw = bitmap_->FrameSize().cx;
  const int fh = bitmap_->FrameSize().cy;
  const CPoint p = GetFrameOrigin();
  bitmap_->BlitCoverage(*dc, p.x, p.y, fw, fh, 0, frame_position_, tint_);
}
