// The window layer under the editor: one native window per window-backed
// visual object, with a client that receives its paint, mouse and key
// events. Two backends: off-screen (an image surface, events injected by
// the caller; no display needed) and X11 (a child of the host's window).
// The window owns nothing of the client.
//
// GUI thread only. Invalidated rectangles are kept in a list and painted one
// by one, so a paint covers exactly what was invalidated.
#pragma once

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/mfc/types.h"

namespace ui {

// Mouse flag bits of the events (as the Windows message flags).
constexpr unsigned kMouseLeft = 0x1;
constexpr unsigned kMouseShift = 0x4;
constexpr unsigned kMouseControl = 0x8;
// Wheel units of one notch.
constexpr int kWheelDelta = 120;
// Flag bits of the key events: the modifiers held (as in the mouse flags)
// and the previous key state (as bit 14 of the Windows key flags): set on a
// press of a key already down, which is an auto-repeat, and on every release.
constexpr unsigned kKeyShift = kMouseShift;
constexpr unsigned kKeyControl = kMouseControl;
constexpr unsigned kKeyWasDown = 0x4000;

class WindowClient {
 public:
  virtual ~WindowClient() = default;
  // `dc` has its clip set to the area to paint (client coordinates).
  virtual void OnWindowPaint(gfx::CDC& dc) = 0;
  virtual void OnWindowLButtonDown(unsigned flags, CPoint p) = 0;
  virtual void OnWindowLButtonUp(unsigned flags, CPoint p) = 0;
  virtual void OnWindowMouseMove(unsigned flags, CPoint p) = 0;
  virtual void OnWindowMouseWheel(unsigned flags, int delta, CPoint p) = 0;
  virtual void OnWindowContextMenu(CPoint client) = 0;
  // `flags`: kKeyShift, kKeyControl, kKeyWasDown. Each auto-repeat comes as
  // a press of its own.
  virtual void OnWindowKeyDown(unsigned key, unsigned flags) = 0;
  virtual void OnWindowKeyUp(unsigned key, unsigned flags) = 0;
  virtual void OnWindowChar(unsigned ch) = 0;
  virtual void OnWindowKillFocus() = 0;
  // The pointer left the window.
  virtual void OnWindowMouseLeave() {}
  // Someone else (the host, a window manager) moved or sized the window:
  // `rect` is its new place in its parent's client coordinates, `resized`
  // whether its size changed. Moves made through SetWindowRect are not
  // reported.
  virtual void OnWindowMoved(const CRect& /*rect*/, bool /*resized*/) {}
};

// A tooltip is placed this far below the pointer, clear of the cursor.
constexpr int kToolTipOffsetY = 20;

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual CRect GetClientRect() const = 0;
  // Top-left of the client area in screen coordinates.
  virtual CPoint GetScreenOrigin() const = 0;
  // Moves and sizes the window within its parent (parent client coordinates).
  virtual void SetWindowRect(const CRect& rect) = 0;
  virtual void InvalidateRect(const CRect& rect) = 0;
  // Paints everything invalidated so far; answers the rectangles painted.
  virtual std::vector<CRect> Update() = 0;
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual void SetFocus() = 0;
  virtual bool HasFocus() const = 0;
  virtual void Raise() = 0;
  virtual void Lower() = 0;
  // Shows `text` in a tip below the client point `at` (replacing a tip
  // shown before); the tip may reach outside the window.
  virtual void ShowToolTip(const std::string& /*text*/, CPoint /*at*/) {}
  virtual void HideToolTip() {}
  // The window's id on the window system (an X11 window id), that other
  // code may make its own windows in; 0 for windows without one.
  virtual std::uintptr_t NativeHandle() const { return 0; }
};

// Area requests larger than this are clamped (documents may carry absurd
// rectangles).
constexpr int kMaxWindowSide = gfx::kMaxSurfaceSide;

// The off-screen backend: the window's pixels live in an image surface.
class OffscreenWindow : public NativeWindow {
 public:
  OffscreenWindow(WindowClient* client, const CRect& rect, CPoint screen_origin = {0, 0});
  CRect GetClientRect() const override;
  CPoint GetScreenOrigin() const override {
    return {screen_origin_.x + rect_.left, screen_origin_.y + rect_.top};
  }
  void SetWindowRect(const CRect& rect) override;
  void InvalidateRect(const CRect& rect) override;
  std::vector<CRect> Update() override;
  void SetCapture() override { captured_ = true; }
  void ReleaseCapture() override { captured_ = false; }
  void SetFocus() override;
  bool HasFocus() const override { return focused_; }
  void Raise() override {}
  void Lower() override {}
  // Moves and sizes the window as the host would, telling the client.
  void MoveFromOutside(const CRect& rect);
  // The window's place in its parent.
  CRect GetWindowRect() const { return rect_; }

  void ShowToolTip(const std::string& text, CPoint at) override;
  void HideToolTip() override { tip_.reset(); }

  bool HasCapture() const { return captured_; }
  // The tip showing, if any: its image and where it lies (client
  // coordinates of this window).
  gfx::CDC* ToolTipImage() { return tip_.get(); }
  CRect ToolTipRect() const { return tip_rect_; }
  // The window's pixels with the tip over them, as a user sees them.
  bool SnapshotWithToolTip(gfx::Bitmap& out);
  const std::vector<CRect>& PendingRects() const { return dirty_; }
  gfx::CDC& Image() { return *image_; }
  WindowClient* Client() { return client_; }

 private:
  WindowClient* client_;
  CRect rect_;
  CPoint screen_origin_;
  std::unique_ptr<gfx::CDC> image_;
  std::vector<CRect> dirty_;
  std::unique_ptr<gfx::CDC> tip_;
  CRect tip_rect_;
  bool captured_ = false;
  bool focused_ = false;
};

}  // namespace ui
