// X11 backend: see x11_window.h. Painting draws through a cairo Xlib
// surface of the window; the shared paint tile makes each area one copy.
#include "platform/ui/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <map>

namespace ui {

class X11Window;

namespace {

std::map<::Window, X11Window*> g_windows;

Display* g_display = nullptr;
int g_x_error = 0;

int RecordError(Display*, XErrorEvent* event) {
  g_x_error = event->error_code;
  return 0;
}

// Runs requests with server errors recorded instead of fatal; answers the
// error code (0 none).
template <class Fn>
int Checked(Fn fn) {
  XSync(g_display, False);
  g_x_error = 0;
  auto previous = XSetErrorHandler(&RecordError);
  fn();
  XSync(g_display, False);
  XSetErrorHandler(previous);
  return g_x_error;
}

Display* OpenDisplay(std::string& error) {
  if (g_display == nullptr) g_display = XOpenDisplay(nullptr);
  if (g_display == nullptr) error = "the X display cannot be opened";
  return g_display;
}

unsigned KeyFromSym(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<unsigned>(sym - XK_a + 'A');
  if (sym >= XK_A && sym <= XK_Z) return static_cast<unsigned>(sym);
  if (sym >= XK_0 && sym <= XK_9) return static_cast<unsigned>(sym);
  switch (sym) {
    case XK_space:
      return 0x20;
    case XK_Tab:
      return 0x09;
    case XK_Return:
      return 0x0d;
    case XK_Escape:
      return 0x1b;
    case XK_BackSpace:
      return 0x08;
    case XK_Left:
      return 0x25;
    case XK_Up:
      return 0x26;
    case XK_Right:
      return 0x27;
    case XK_Down:
      return 0x28;
    case XK_Prior:
      return 0x21;
    case XK_Next:
      return 0x22;
    case XK_Home:
      return 0x24;
    case XK_End:
      return 0x23;
    case XK_Delete:
      return 0x2e;
    default:
      return 0;
  }
}

unsigned MouseFlags(unsigned state) {
  unsigned flags = 0;
  if (state & Button1Mask) flags |= kMouseLeft;
  if (state & ShiftMask) flags |= kMouseShift;
  if (state & ControlMask) flags |= kMouseControl;
  return flags;
}

}  // namespace

class X11Window : public NativeWindow {
 public:
  X11Window(WindowClient* client, ::Window window, const CRect& rect)
      : client_(client), window_(window), rect_(rect) {
    g_windows[window_] = this;
    XWindowAttributes attributes;
    XGetWindowAttributes(g_display, window_, &attributes);
    surface_ = cairo_xlib_surface_create(g_display, window_, attributes.visual, rect.Width(),
                                         rect.Height());
    InvalidateRect(GetClientRect());
  }
  ~X11Window() override {
    g_windows.erase(window_);
    cairo_surface_destroy(surface_);
    Checked([&] { XDestroyWindow(g_display, window_); });
  }

  CRect GetClientRect() const override { return CRect(0, 0, rect_.Width(), rect_.Height()); }
  CPoint GetScreenOrigin() const override {
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(g_display, window_, DefaultRootWindow(g_display), 0, 0, &x, &y, &child);
    return {x, y};
  }
  void SetWindowRect(const CRect& rect) override {
    const CRect r(rect.left, rect.top, rect.left + gfx::ClampSurfaceSide(rect.Width()),
                  rect.top + gfx::ClampSurfaceSide(rect.Height()));
    if (r == rect_) return;
    rect_ = r;
    XMoveResizeWindow(g_display, window_, r.left, r.top, static_cast<unsigned>(r.Width()),
                      static_cast<unsigned>(r.Height()));
    cairo_xlib_surface_set_size(surface_, r.Width(), r.Height());
    InvalidateRect(GetClientRect());
  }
  void InvalidateRect(const CRect& rect) override {
    const CRect c = GetClientRect();
    const CRect r(std::max(rect.left, c.left), std::max(rect.top, c.top),
                  std::min(rect.right, c.right), std::min(rect.bottom, c.bottom));
    if (!r.IsRectEmpty()) dirty_.push_back(r);
  }
  std::vector<CRect> Update() override {
    PumpEvents();
    std::vector<CRect> painted;
    painted.swap(dirty_);
    if (painted.empty()) return painted;
    gfx::CDC dc(surface_);
    for (const CRect& r : painted) {
      dc.SaveDC();
      dc.SelectClipRect(&r);
      client_->OnWindowPaint(dc);
      dc.RestoreDC();
    }
    cairo_surface_flush(surface_);
    XFlush(g_display);
    return painted;
  }
  void SetCapture() override {
    XGrabPointer(g_display, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  }
  void ReleaseCapture() override { XUngrabPointer(g_display, CurrentTime); }
  void SetFocus() override {
    Checked([&] { XSetInputFocus(g_display, window_, RevertToParent, CurrentTime); });
    focused_ = true;
  }
  bool HasFocus() const override { return focused_; }
  void Raise() override { XRaiseWindow(g_display, window_); }
  void Lower() override { XLowerWindow(g_display, window_); }

  void Handle(XEvent& ev) {
    switch (ev.type) {
      case Expose:
        InvalidateRect(CRect(ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                             ev.xexpose.y + ev.xexpose.height));
        break;
      case ButtonPress: {
        const CPoint p(ev.xbutton.x, ev.xbutton.y);
        if (ev.xbutton.button == Button1)
          client_->OnWindowLButtonDown(MouseFlags(ev.xbutton.state) | kMouseLeft, p);
        if (ev.xbutton.button == Button3) client_->OnWindowContextMenu(p);
        if (ev.xbutton.button == Button4)
          client_->OnWindowMouseWheel(MouseFlags(ev.xbutton.state), kWheelDelta, p);
        if (ev.xbutton.button == Button5)
          client_->OnWindowMouseWheel(MouseFlags(ev.xbutton.state), -kWheelDelta, p);
        break;
      }
      case ButtonRelease:
        if (ev.xbutton.button == Button1)
          client_->OnWindowLButtonUp(MouseFlags(ev.xbutton.state) & ~kMouseLeft,
                                     {ev.xbutton.x, ev.xbutton.y});
        break;
      case MotionNotify:
        client_->OnWindowMouseMove(MouseFlags(ev.xmotion.state), {ev.xmotion.x, ev.xmotion.y});
        break;
      case KeyPress:
      case KeyRelease: {
        char text[8] = {};
        KeySym sym = 0;
        const int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
        const unsigned key = KeyFromSym(sym);
        if (ev.type == KeyPress) {
          if (key != 0) client_->OnWindowKeyDown(key);
          if (n == 1 && static_cast<unsigned char>(text[0]) >= 0x20)
            client_->OnWindowChar(static_cast<unsigned char>(text[0]));
          if (key == 0x09 || key == 0x0d) client_->OnWindowChar(key);
        } else if (key != 0) {
          client_->OnWindowKeyUp(key);
        }
        break;
      }
      case FocusIn:
        focused_ = true;
        break;
      case FocusOut:
        focused_ = false;
        client_->OnWindowKillFocus();
        break;
      default:
        break;
    }
  }

  // Reads every queued event and hands each to the window it belongs to.
  static void PumpEvents() {
    while (g_display != nullptr && XPending(g_display) > 0) {
      XEvent ev;
      XNextEvent(g_display, &ev);
      auto it = g_windows.find(ev.xany.window);
      if (it != g_windows.end()) it->second->Handle(ev);
    }
  }

 private:
  WindowClient* client_;
  ::Window window_;
  CRect rect_;
  cairo_surface_t* surface_ = nullptr;
  std::vector<CRect> dirty_;
  bool focused_ = false;
};

WindowFactory X11Factory() {
  return [](WindowClient* client, const CRect& rect, std::uintptr_t parent,
            std::string& error) -> std::unique_ptr<NativeWindow> {
    Display* display = OpenDisplay(error);
    if (display == nullptr) return nullptr;
    const ::Window parent_window =
        parent != 0 ? static_cast<::Window>(parent) : DefaultRootWindow(display);
    const int w = gfx::ClampSurfaceSide(rect.Width()), h = gfx::ClampSurfaceSide(rect.Height());
    ::Window window = 0;
    const int failed = Checked([&] {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, parent_window, &attributes)) return;
      window = XCreateSimpleWindow(display, parent_window, rect.left, rect.top,
                                   static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0,
                                   WhitePixel(display, DefaultScreen(display)));
      XSelectInput(display, window,
                   ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
      XMapWindow(display, window);
    });
    if (failed != 0 || window == 0) {
      error = "the host window does not exist";
      return nullptr;
    }
    return std::make_unique<X11Window>(client, window,
                                       CRect(rect.left, rect.top, rect.left + w, rect.top + h));
  };
}

}  // namespace ui
