// Driving our real X11 windows from a test: a second display connection
// that makes a host window, sends mouse and key events to our windows with
// XSendEvent (as a window manager or XTest would deliver them), finds the
// override-redirect popups we show and reads windows back as images.
// Include after the test framework: Xlib's macros clash with it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/mfc/types.h"
#include "support/x_display_lock.h"

namespace x11test {

// While it lives, a BadWindow error does not end the process: windows of
// other clients sharing the display can vanish while a test walks the
// window tree. Other errors go to the handler that was in place.
class VanishedWindowsAllowed {
 public:
  explicit VanishedWindowsAllowed(Display* x) : x_(x) {
    if (depth()++ == 0) previous() = XSetErrorHandler(&Handle);
  }
  ~VanishedWindowsAllowed() {
    XSync(x_, False);
    if (--depth() == 0) XSetErrorHandler(previous());
  }
  VanishedWindowsAllowed(const VanishedWindowsAllowed&) = delete;
  VanishedWindowsAllowed& operator=(const VanishedWindowsAllowed&) = delete;

 private:
  using Handler = int (*)(Display*, XErrorEvent*);
  static Handler& previous() {
    static Handler h = nullptr;
    return h;
  }
  static int& depth() {
    static int d = 0;
    return d;
  }
  static int Handle(Display* x, XErrorEvent* e) {
    if (e->error_code == BadWindow) return 0;
    return previous() ? previous()(x, e) : 0;
  }
  Display* x_;
};

class Connection {
 public:
  Connection() : x_(XOpenDisplay(nullptr)) {}
  ~Connection() {
    if (x_ == nullptr) return;
    if (host_ != 0) XDestroyWindow(x_, host_);
    XCloseDisplay(x_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return x_; }
  explicit operator bool() const { return x_ != nullptr; }

  // A mapped top-level window standing for the host's window.
  ::Window Host(int width, int height) {
    host_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(x_, host_);
    XSync(x_, False);
    return host_;
  }
  // A window that has vanished has none.
  std::vector<::Window> Children(::Window w) {
    VanishedWindowsAllowed allowed(x_);
    ::Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    if (XQueryTree(x_, w, &root, &parent, &list, &n) == 0) return {};
    std::vector<::Window> v(list, list + n);
    if (list != nullptr) XFree(list);
    return v;
  }
  // The override-redirect windows on the screen (our popups).
  std::vector<::Window> Popups() {
    XSync(x_, False);
    VanishedWindowsAllowed allowed(x_);
    std::vector<::Window> out;
    for (::Window w : Children(DefaultRootWindow(x_))) {
      XWindowAttributes a;
      if (XGetWindowAttributes(x_, w, &a) && a.override_redirect && a.map_state == IsViewable)
        out.push_back(w);
    }
    return out;
  }
  // Every window on the screen, popups and children included.
  int CountWindows(::Window w) {
    int n = 1;
    for (::Window c : Children(w)) n += CountWindows(c);
    return n;
  }
  // Windows under w made by the client that made `sample` (the server's
  // default resource mask): other tests sharing the display do not count.
  int CountClientWindows(::Window w, ::Window sample) {
    constexpr XID kResourceMask = 0x1FFFFF;
    int n = (w & ~kResourceMask) == (sample & ~kResourceMask) ? 1 : 0;
    for (::Window c : Children(w)) n += CountClientWindows(c, sample);
    return n;
  }
  CRect ScreenRect(::Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(x_, w, &a);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return CRect(x, y, x + a.width, y + a.height);
  }

  void Button(::Window w, int type, unsigned button, CPoint p) {
    XEvent ev{};
    ev.xbutton.type = type;
    ev.xbutton.display = x_;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(x_);
    ev.xbutton.x = p.x;
    ev.xbutton.y = p.y;
    ev.xbutton.button = button;
    ev.xbutton.same_screen = True;
    Send(w, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, ev);
  }
  void Click(::Window w, unsigned button, CPoint p) {
    Button(w, ButtonPress, button, p);
    Button(w, ButtonRelease, button, p);
  }
  void Motion(::Window w, CPoint p, unsigned state = 0) {
    XEvent ev{};
    ev.xmotion.type = MotionNotify;
    ev.xmotion.display = x_;
    ev.xmotion.window = w;
    ev.xmotion.root = DefaultRootWindow(x_);
    ev.xmotion.x = p.x;
    ev.xmotion.y = p.y;
    ev.xmotion.state = state;
    ev.xmotion.same_screen = True;
    Send(w, PointerMotionMask, ev);
  }
  void Crossing(::Window w, int type) {
    XEvent ev{};
    ev.xcrossing.type = type;
    ev.xcrossing.display = x_;
    ev.xcrossing.window = w;
    ev.xcrossing.root = DefaultRootWindow(x_);
    ev.xcrossing.same_screen = True;
    Send(w, type == EnterNotify ? EnterWindowMask : LeaveWindowMask, ev);
  }
  void Key(::Window w, int type, KeySym sym, unsigned state = 0) {
    XEvent ev{};
    ev.xkey.type = type;
    ev.xkey.display = x_;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(x_);
    ev.xkey.keycode = XKeysymToKeycode(x_, sym);
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
    Send(w, type == KeyPress ? KeyPressMask : KeyReleaseMask, ev);
  }

  // FocusIn or FocusOut, as the server sends when the focus moves.
  void Focus(::Window w, int type) {
    XEvent ev{};
    ev.xfocus.type = type;
    ev.xfocus.display = x_;
    ev.xfocus.window = w;
    ev.xfocus.mode = NotifyNormal;
    ev.xfocus.detail = NotifyAncestor;
    Send(w, FocusChangeMask, ev);
  }

  // The window's pixels as 0x00RRGGBB (opaque).
  gfx::Bitmap Image(::Window w) {
    XSync(x_, False);
    XWindowAttributes a;
    XGetWindowAttributes(x_, w, &a);
    gfx::Bitmap out;
    XImage* image = XGetImage(x_, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr || !out.Allocate(a.width, a.height, gfx::PixelFormat::Argb32)) return out;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        out.Row32(y)[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffffu);
    XDestroyImage(image);
    return out;
  }

 private:
  void Send(::Window w, long mask, XEvent& ev) {
    XSendEvent(x_, w, True, mask, &ev);
    XSync(x_, False);
  }

  mvtest::XDisplayLock lock_;  // before the connection: held while it is open

  Display* x_;
  ::Window host_ = 0;
};

}  // namespace x11test
