/*
 * Shows a percent value as a frame, handle offset or lit length of a skin image, and turns mouse
 * and key input back into that value. The input handlers pick their behaviour from the image's
 * mouse response and end in SetPercent, which passes the value to the mapper. The mapper's answer
 * arrives through SetValue, and UpdateFrame repaints only if the picture would differ. OnDraw
 * works from the stored frame position alone, so a new way of changing the value has to refresh
 * that too.
 */
#include "gui/controls/widgets/my_bmp_ctrl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/framework/skins/skin_info.h"
#include "gui/framework/widget_keys.h"
#include "platform/ui/window.h"

namespace {

constexpr float kDragPercentPerPixel = 0.5f;
constexpr float kFineDragPercentPerPixel = 0.1f;
// Percent per radian of turn at the rim of a rotary control.
constexpr float kRotaryPercentPerRadian = 20.0f;

float ClampPercent(float p) { return std::clamp(p, 0.0f, 100.0f); }

}  // namespace

CMyBmpCtrl::CMyBmpCtrl(const CString& bitmap_name, control_mapper_bmc* mapper)
    : bitmap_name_(bitmap_name), mapper_(mapper) {
  if (mapper_ != nullptr) mapper_->SetWidget(this);
  SetStyle(kInitialStyle, true);
}

CMyBmpCtrl::~CMyBmpCtrl() {
  // The mapper is owned and deleted, while the image is a counted reference and is only released.
  delete mapper_;
  if (bitmap_ != nullptr) bitmap_->Release();
}

CString CMyBmpCtrl::GetToolTipText() {
  CString out;
  if (mapper_ != nullptr) mapper_->GetToolTipText(out);
  return out;
}

// Bar graphs and images without a mouse response only display, so they let the mouse pass. Until
// the image is loaded the control counts as a target.
bool CMyBmpCtrl::IsHitTarget() {
  if (bitmap_ == nullptr) return true;
  return bitmap_->Type() != skin_image::kBarGraph &&
         bitmap_->MouseResponse() != skin_image::kMouseUnset;
}

void CMyBmpCtrl::OnMenuCommand(int command, int /*x*/, int /*y*/) {
  if (mapper_ != nullptr) mapper_->OnMenuCommand(GetViewType(), command);
}

// Open and GetDesiredSize both come here, in either order. The image is fetched only while bitmap_
// is null, so the control never holds more than one reference.
bool CMyBmpCtrl::LoadBitmap() {
  SkinInfo* skin = GetSkin();
  if (bitmap_ == nullptr && skin != nullptr && !bitmap_name_.IsEmpty())
    bitmap_ = skin->GetBitmap(bitmap_name_.str(), 0);
  return bitmap_ != nullptr;
}

void CMyBmpCtrl::Open() {
  // Without its image the control stays closed: not drawn, not operable.
  if (!LoadBitmap()) return;
  // The mapper works in 0..1 and the control in percent: 0.25 becomes 25. This replaces a value
  // set while the control was closed.
  if (mapper_ != nullptr) value_ = mapper_->GetValue() * 100.0f;
  CPaintObject::Open();
  frame_position_ = ComputeFramePosition();
}

CSize CMyBmpCtrl::GetDesiredSize() {
  if (!LoadBitmap()) return {20, 20};
  return bitmap_->GetCellSize();
}

// Does not call the mapper, because the mapper itself calls this to show its result; reporting
// back would make the two call each other in a circle.
void CMyBmpCtrl::SetValue(float normalised) {
  value_ = normalised * 100.0f;
  if (IsOpen()) UpdateFrame();
}

void CMyBmpCtrl::SetPercent(float percent) {
  // An unchanged value ends here, so a drag held against a limit does not notify the mapper again.
  if (percent == value_) return;
  value_ = percent;
  if (!IsOpen()) return;
  // With a mapper the frame is left alone here: the mapper may settle on another value, and its
  // SetValue call brings the repaint.
  if (mapper_ != nullptr)
    mapper_->OnWidgetChanged(percent * 0.01f);
  else
    UpdateFrame();
}

// Several values can share a frame: with a last frame index of 10, both 50 and 52 percent give
// frame 5, and no repaint follows.
void CMyBmpCtrl::UpdateFrame() {
  const int position = ComputeFramePosition();
  if (position == frame_position_) return;
  frame_position_ = position;
  InvalidateOwnRect();
}

int CMyBmpCtrl::ComputeFramePosition() const {
  if (bitmap_ == nullptr) return 0;
  // c is the value rounded to a whole percent; n is the unrounded fraction, used where whole
  // percents would be too coarse.
  const int c = std::clamp(static_cast<int>(std::trunc(value_ + 0.5f)), 0, 100);
  const float n = std::clamp(value_ * 0.01f, 0.0f, 1.0f);
  const int last = bitmap_->LastFrameIndex();
  const CPoint range = bitmap_->GetHandleRange();  // (start, end)
  switch (bitmap_->Type()) {
    case skin_image::kSlider:
      // A vertical slider is at the end of its range at 0 % and at the
      // start at 100 %.
      if (bitmap_->MouseResponse() == skin_image::kMouseVertical)
        return static_cast<int>(range.y - (range.y - range.x) * c * 0.01f);
      // For a range of (10, 110), 25 percent gives 35 here and 85 on a vertical slider.
      return static_cast<int>(range.x + (range.y - range.x) * c * 0.01f);
    case skin_image::kKnob: {
      int frame = 0;
      if (animation_scale_ == 0.0f) {
        // Adding 50 before the division rounds to the nearest frame: last index 30 at 50 percent
        // gives 1550 / 100 = 15.
        frame = (last * c + 50) / 100;
      } else {
        // An animated knob reads the mapper's value directly, then scales, shifts and wraps it by
        // one turn. Value 0.75 with scale 1 and offset 0.5 gives 1.25, wrapped to 0.25; with 100
        // frames that is frame 25.
        float m =
            (mapper_ != nullptr ? mapper_->GetValue() : n) * animation_scale_ + animation_offset_;
        if (m < 0.0f)
          m += 1.0f;
        else if (m > 1.0f)
          m -= 1.0f;
        m = std::clamp(m, 0.0f, 1.0f);
        frame = static_cast<int>(std::trunc(static_cast<float>(last + 1) * m + 0.5f));
        if (frame > last) frame = 0;  // 0 and 1 show the same frame: a full turn
      }
      // Frames are stacked downwards in the image, so the frame number becomes the source row that
      // OnDraw copies from.
      return frame * bitmap_->FrameSize().cy;
    }
    case skin_image::kBarGraph:
      // range.y is the height of one step and range.x the base. Ten segments at 50 percent give
      // trunc(5.5) = 5 steps; with range (2, 4) the lit length is 5 * 4 + 2 - 1 = 21. The result
      // can fall outside the frame, so OnDraw clamps it.
      return static_cast<int>(std::trunc(static_cast<float>(bitmap_->SegmentCount() + 1) * n)) *
                 range.y +
             range.x - 1;
    default:
      return 0;
  }
}

void CMyBmpCtrl::OnDraw(CDC* dc) {
  if (!IsOpen() || bitmap_ == nullptr) return;
  const CPoint p = bitmap_->GetFrameOffset();
  const int fw = bitmap_->FrameSize().cx;
  const int fh = bitmap_->FrameSize().cy;
  switch (bitmap_->Type()) {
    case skin_image::kSlider: {
      // The background is drawn first and the handle over it, both cut from the same image.
      bitmap_->Blit(*dc, p.x, p.y, fw, fh, 0, 0);
      CRect handle = bitmap_->HandleRect();
      if (bitmap_->MouseResponse() == skin_image::kMouseVertical) {
        CPoint at(p.x + handle.left, p.y + frame_position_);
        if (frame_position_ < 0) {
          // The handle's top is cut by that many rows.
          handle.top -= frame_position_;
          at.y = p.y;
        }
        bitmap_->Blit(*dc, at.x, at.y, handle.Width(), handle.Height(), handle.left, handle.top);
      } else {
        bitmap_->Blit(*dc, p.x + frame_position_, p.y + handle.top, handle.Width(), handle.Height(),
                      handle.left, handle.top);
      }
      break;
    }
    case skin_image::kKnob:
      bitmap_->Blit(*dc, p.x, p.y, fw, fh, 0, frame_position_);
      break;
    case skin_image::kBarGraph: {
      // With a frame 40 high and 10 rows lit, the bottom 10 rows come from row 30 of the image and
      // the upper 30 from row 40, where the second frame starts. The clamp keeps both heights from
      // going negative.
      const int lit = std::clamp(frame_position_, 0, fh);
      // The lit part from the first frame, the rest from the second.
      bitmap_->Blit(*dc, p.x, p.y + fh - lit, fw, lit, 0, fh - lit);
      bitmap_->Blit(*dc, p.x, p.y, fw, fh - lit, 0, fh);
      break;
    }
    default:
      break;
  }
}

// Without toggle this always goes to 100, and the button or key release brings it back to 0.
void CMyBmpCtrl::Press() { SetPercent(toggle_ && value_ != 0.0f ? 0.0f : 100.0f); }

void CMyBmpCtrl::StepPress() {
  // The caller has already checked bitmap_. With a last index of 3 the values run 0, 33, 66, 100
  // and back to 0; the rounding in the loop recovers the right frame from the truncated percents.
  const int last = bitmap_->LastFrameIndex();
  // A single frame has nothing to step to.
  if (last <= 0) return;
  const int start = static_cast<int>(value_);
  const int start_position = frame_position_;
  // Each pass moves one frame on; a full turn of the frames ends the walk
  // even when the mapper never shows the value.
  for (int pass = 0; pass <= last + 1; ++pass) {
    const int n = std::clamp(static_cast<int>(value_), 0, 100);
    int next = (last * n + 50) / 100 + 1;
    if (next > last) next = 0;
    SetPercent(static_cast<float>(next * 100 / last));
    // The mapper may snap a value back to the frame already shown, so the walk goes on until the
    // picture changes or the starting value returns.
    if (static_cast<int>(value_) == start || frame_position_ != start_position) break;
  }
}

void CMyBmpCtrl::DoLButtonDown(UINT flags, int x, int y) {
  if (bitmap_ != nullptr && !TestStyle(vstyle::kReadOnly)) {
    // Capture marks a drag in progress: DoMouseMove ignores moves without it, which also keeps a
    // read-only control still.
    SetCapture();
    switch (bitmap_->MouseResponse()) {
      case skin_image::kMouseClick:
        Press();
        break;
      case skin_image::kMouseStep:
        StepPress();
        break;
      default:
        LastMousePoint() = {x, y};
        rotary_bias_ = 0.0f;
        break;
    }
  }
  CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyBmpCtrl::DoMouseMove(UINT flags, int x, int y) {
  if (GetCapture() != this || bitmap_ == nullptr) return;
  switch (bitmap_->MouseResponse()) {
    case skin_image::kMouseClick:
    case skin_image::kMouseStep:
      break;
    case skin_image::kMouseRotary:
      RotaryMove(flags, x, y);
      break;
    default: {
      const CPoint last = LastMousePoint();
      const float s =
          (flags & ui::kMouseControl) != 0 ? kFineDragPercentPerPixel : kDragPercentPerPixel;
      // Screen y grows downwards, so dragging up raises the value: 10 pixels add 5 percent, or 1
      // with the control key.
      const float next = bitmap_->MouseResponse() == skin_image::kMouseVertical
                             ? value_ - s * static_cast<float>(y - last.y)
                             : value_ + s * static_cast<float>(x - last.x);
      SetPercent(ClampPercent(next));
      break;
    }
  }
  // Each move is measured from the one before, so the point must be stored after the change has
  // been worked out.
  LastMousePoint() = {x, y};
}

// Works out two readings of the move, a turn about the centre and a vertical drag, and follows the
// one that has prevailed lately.
void CMyBmpCtrl::RotaryMove(UINT flags, int x, int y) {
  const CRect r = GetClientRect();
  const int w = r.Width();
  const int h = r.Height();
  const CPoint centre(w / 2, h / 2);
  const CPoint last = LastMousePoint();
  const float ax = static_cast<float>(x - centre.x);
  const float ay = static_cast<float>(y - centre.y);
  const float bx = static_cast<float>(last.x - centre.x);
  const float by = static_cast<float>(last.y - centre.y);
  const float radius = std::fabs(ax) + std::fabs(ay);
  // Weakens turns near the centre, where a tiny move swings the angle widely. In a 40 by 40
  // control, a point 10 pixels to the side gives 20 / 80 = 0.25. An empty rectangle yields 1
  // instead of a division by zero.
  const float q = w + h > 0 ? std::min(2.0f * radius / static_cast<float>(w + h), 1.0f) : 1.0f;
  float t = std::atan2(ay, ax) - std::atan2(by, bx);
  constexpr float kPi = std::numbers::pi_v<float>;
  // atan2 jumps between pi and -pi on the left side. Going from 3.1 to -3.1 reads as -6.2, which
  // this turns into the real step of about 0.08.
  if (t > kPi)
    t -= 2.0f * kPi;
  else if (t < -kPi)
    t += 2.0f * kPi;
  const float turn = t * q * kRotaryPercentPerRadian;
  // Near the vertical centre line a vertical drag is taken as a drag.
  const float k = std::max(1.0f - std::min(std::fabs(ax), 10.0f) * 0.1f, 0.0f);
  const float dy = static_cast<float>(y - last.y);
  // A running average between -1 and 1 that keeps the mode from flickering: at 0.8, one contrary
  // move leaves 0.6 - 0.25 = 0.35, still a turn.
  rotary_bias_ = std::fabs(turn) > std::fabs(k * dy) ? 0.75f * rotary_bias_ + 0.25f
                                                     : 0.75f * rotary_bias_ - 0.25f;
  float next = 0.0f;
  if (rotary_bias_ > 0.0f) {
    next = value_ + turn;
  } else {
    const float per_pixel = (flags & ui::kMouseControl) != 0 ? 0.1f : 1.0f;
    next = value_ - dy * per_pixel;
  }
  SetPercent(ClampPercent(next));
}

void CMyBmpCtrl::DoLButtonUp(UINT flags, int x, int y) {
  if (GetCapture() == this) ReleaseCapture();
  // A momentary button falls back to 0 on release. If it is already there, SetPercent does
  // nothing.
  if (bitmap_ != nullptr && bitmap_->MouseResponse() == skin_image::kMouseClick && !toggle_)
    SetPercent(0.0f);
  CPaintObject::DoLButtonUp(flags, x, y);
}

void CMyBmpCtrl::DoKeyDown(UINT key, UINT repeat, UINT flags) {
  if (bitmap_ != nullptr) {
    const int response = bitmap_->MouseResponse();
    float step = 0.0f;
    if (key == widget_keys::kUp || key == widget_keys::kRight) step = 1.0f;
    if (key == widget_keys::kDown || key == widget_keys::kLeft) step = -1.0f;
    // Arrow keys move by one percent where the mouse would drag or turn, and space stands in for a
    // click. The base class receives the key in either case.
    if (step != 0.0f &&
        (response == skin_image::kMouseVertical || response == skin_image::kMouseHorizontal ||
         response == skin_image::kMouseRotary))
      SetPercent(ClampPercent(value_ + step));
    else if (key == widget_keys::kSpace && response == skin_image::kMouseClick)
      Press();
  }
  CPaintObject::DoKeyDown(key, repeat, flags);
}

void CMyBmpCtrl::DoKeyUp(UINT key, UINT repeat, UINT flags) {
  if (bitmap_ != nullptr && key == widget_keys::kSpace &&
      bitmap_->MouseResponse() == skin_image::kMouseClick && !toggle_)
    SetPercent(0.0f);
  CPaintObject::DoKeyUp(key, repeat, flags);
}
