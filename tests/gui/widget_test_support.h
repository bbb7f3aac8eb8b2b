// Fixtures for the widget tests: skin images drawn in code (knob frames,
// slider body and handle, bar-graph segments) with the geometry a skin's
// side-car text would give them, a window that shows a skin, a parameter
// held in memory, and a mapper that records what its widget reports.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "gui/controls/widgets/control_mapper.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/widget_keys.h"
#include "params/generic_parameter.h"
#include "visual_test_objects.h"

namespace wtest {

// A skin image with the geometry set by the test.
class TestBitmap : public CAnimBitmap {
 public:
  TestBitmap(const char* name, int type, int mouse, int frame_w, int frame_h, int frames)
      : CAnimBitmap(name, 0) {
    m_type = type;
    m_mouseResponse = mouse;
    m_frameSize = CSize(frame_w, frame_h);
    m_lastFrame = frames - 1;
  }
  void SetHandle(CRect rect, int start, int end) {
    m_handleRect = rect;
    m_handleRangeStart = start;
    m_handleRangeEnd = end;
  }
  void SetSegments(int count) { m_segmentCount = count; }
  void SetMargins(int left, int top) {
    m_margins.left = m_margins.right = left;
    m_margins.top = m_margins.bottom = top;
  }
};

inline std::uint32_t Argb(int r, int g, int b, int transparency = 0) {
  return (static_cast<std::uint32_t>(transparency) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// A knob: `frames` frames of a grey disc with a white pointer turning from
// 7 to 5 o'clock, transparent outside the disc.
inline TestBitmap* MakeKnob(const char* name, int size, int frames, int mouse) {
  auto* b = new TestBitmap(name, skin_image::kKnob, mouse, size, size, frames);
  gfx::Bitmap px;
  px.Allocate(size, size * frames, gfx::PixelFormat::Argb32);
  const float c = (size - 1) * 0.5f;
  for (int f = 0; f < frames; ++f) {
    const float a = (-225.0f + 270.0f * f / std::max(1, frames - 1)) * 3.14159265f / 180.0f;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float dx = x - c, dy = y - c;
        const float r = std::sqrt(dx * dx + dy * dy);
        std::uint32_t p = Argb(0, 0, 0, 255);
        if (r <= c) {
          p = Argb(90, 90, 100);
          // Distance from the pointer's ray.
          const float along = dx * std::cos(a) + dy * std::sin(a);
          const float across = std::fabs(-dx * std::sin(a) + dy * std::cos(a));
          if (along > 0 && across < 1.5f) p = Argb(250, 250, 250);
        }
        px.Row32(f * size + y)[x] = p;
      }
  }
  b->SetPixels(std::move(px));
  return b;
}

// A slider: a dark groove as the frame and a light handle (hw x hh) stored
// below the frame (vertical) or beside it (horizontal), so that the
// handle's rectangle gives its fixed coordinate across the travel; the
// handle travels over `start..end`.
inline TestBitmap* MakeSlider(const char* name, bool vertical, int w, int h, int hw, int hh,
                              int start, int end) {
  auto* b =
      new TestBitmap(name, skin_image::kSlider,
                     vertical ? skin_image::kMouseVertical : skin_image::kMouseHorizontal, w, h, 1);
  const CRect handle = vertical ? CRect(0, h, hw, h + hh) : CRect(w, 0, w + hw, hh);
  gfx::Bitmap px;
  px.Allocate(std::max(w, handle.right), std::max(h, handle.bottom), gfx::PixelFormat::Argb32);
  for (int y = 0; y < px.Height(); ++y)
    for (int x = 0; x < px.Width(); ++x) {
      std::uint32_t p = Argb(0, 0, 0, 255);
      if (x < w && y < h) {
        const bool groove = vertical ? std::abs(x - w / 2) <= 1 : std::abs(y - h / 2) <= 1;
        p = groove ? Argb(20, 20, 20) : Argb(60, 70, 80);
      } else if (handle.PtInRect(CPoint(x, y))) {
        p = Argb(230, 200, 60);
      }
      px.Row32(y)[x] = p;
    }
  b->SetPixels(std::move(px));
  b->SetHandle(handle, start, end);
  return b;
}

// A bar graph: frame 0 lit (green), frame 1 unlit (dark), `segments`
// segments of `segment_h` pixels.
inline TestBitmap* MakeBarGraph(const char* name, int w, int segments, int segment_h) {
  const int h = segments * segment_h;
  auto* b = new TestBitmap(name, skin_image::kBarGraph, skin_image::kMouseUnset, w, h, 2);
  gfx::Bitmap px;
  px.Allocate(w, 2 * h, gfx::PixelFormat::Argb32);
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool gap = y % segment_h == 0;
      px.Row32(y)[x] = gap ? Argb(0, 0, 0) : y < h ? Argb(40, 220, 60) : Argb(20, 50, 25);
    }
  b->SetPixels(std::move(px));
  b->SetHandle(CRect(0, 0, w, 1), 1, segment_h);
  b->SetSegments(segments - 1);
  return b;
}

// A switch or button: `frames` frames, each a plain colour.
inline TestBitmap* MakeSwitch(const char* name, int mouse, int size, int frames) {
  auto* b = new TestBitmap(name, skin_image::kKnob, mouse, size, size, frames);
  gfx::Bitmap px;
  px.Allocate(size, size * frames, gfx::PixelFormat::Argb32);
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) px.Row32(f * size + y)[x] = Argb(40 * f, 200 - 40 * f, 90);
  b->SetPixels(std::move(px));
  return b;
}

// A window showing a skin of images made by the test.
class SkinWindow : public vtest::Window {
 public:
  explicit SkinWindow(CRect rect) : vtest::Window(rect) {}
  SkinInfo* GetSkin() override { return &skin; }
  int GetViewType() override { return 128; }
  SkinInfo skin;
};

struct TestParam : generic_parameter {
  int type = datatype::kFloat;
  CString value = "0";
  CString list;
  CString name = "p";
  bool editable = true;
  int set_count = 0;
  CString GetUnitLabel() override { return ""; }
  bool UsesPatchMemory() override { return true; }
  bool IsMidiAutomatable() override { return true; }
  bool IsEditable() override { return editable; }
  CString GetValueText() override { return value; }
  void SetValueText(const CString& t) override {
    ++set_count;
    if (t == value) return;
    value = t;
    NotifyValueChanged();
  }
  CString GetName() override { return name; }
  void SetName(const CString& n) override { name = n; }
  int GetDataType() override { return type; }
  CString GetEnumList() override { return list; }
  CString GetLabel() override { return ""; }
  CString GetFileExtension() override { return ""; }
  bool IsFileName() override { return false; }
};

// Records every change its widget reports and shows it back.
class RecordingMapper : public control_mapper_bmc {
 public:
  explicit RecordingMapper(std::vector<float>* log, float initial = 0.0f)
      : log_(log), value_(initial) {}
  void OnWidgetChanged(float normalised) override {
    log_->push_back(normalised);
    value_ = normalised;
    ShowOnWidget(normalised);
  }
  float GetValue() override { return value_; }

 private:
  std::vector<float>* log_;
  float value_;
};

}  // namespace wtest
