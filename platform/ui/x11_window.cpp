// X11 backend: see x11_window.h. Painting draws into an image the size of
// the window and puts the painted areas to it; the shared paint tile makes
// each area one copy.
// Popup menus and tooltips are override-redirect windows on the root, drawn
// by us with the look of platform/ui/popup_look.h; a menu grabs the pointer
// and keyboard while it shows and answers through the events of the same
// idle pump.
#include "platform/ui/x11_window.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <bitset>
#include <map>
#include <memory>

#include "platform/ui/keyboard.h"
#include "platform/ui/popup_look.h"
#include "platform/win/lazy_libraries.h"

namespace ui {

namespace {

// Anything that takes the events of one of our X windows.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  virtual void Handle(XEvent& ev) = 0;
};

std::map<::Window, EventTarget*> g_windows;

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
  if (g_display == nullptr && !LoadDrawingLibraries(error)) return nullptr;
  if (g_display == nullptr) {
    g_display = XOpenDisplay(nullptr);
    // A held key then repeats as presses alone, without a release before
    // each; servers without it are caught by IsAutoRepeatRelease.
    if (g_display != nullptr) XkbSetDetectableAutoRepeat(g_display, True, nullptr);
  }
  if (g_display == nullptr) error = "the X display cannot be opened";
  return g_display;
}

// Whether a key release is half of an auto-repeat: the server sends it
// together with the next press of the same key, at the same time (a
// millisecond apart on some servers), which no hand can do.
bool IsAutoRepeatRelease(const XKeyEvent& release) {
  if (XEventsQueued(g_display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(g_display, &next);
  return next.type == KeyPress && next.xkey.window == release.window &&
         next.xkey.keycode == release.keycode && next.xkey.time - release.time <= 1;
}

unsigned KeyFromSym(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<unsigned>(sym - XK_a + 'A');
  if (sym >= XK_A && sym <= XK_Z) return static_cast<unsigned>(sym);
  if (sym >= XK_0 && sym <= XK_9) return static_cast<unsigned>(sym);
  switch (sym) {
    case XK_space:
      return 0x20;
    case XK_Tab:
    case XK_ISO_Left_Tab:  // Shift+Tab on most keymaps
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

// The modifiers held as of an event: its state (the keys held before it)
// changed by the event's own key when that is a modifier.
void TrackModifiers(const XEvent& ev) {
  unsigned state = 0;
  switch (ev.type) {
    case KeyPress:
    case KeyRelease: {
      state = ev.xkey.state;
      const KeySym sym = XLookupKeysym(const_cast<XKeyEvent*>(&ev.xkey), 0);
      unsigned mask = 0;
      if (sym == XK_Shift_L || sym == XK_Shift_R) mask = ShiftMask;
      if (sym == XK_Control_L || sym == XK_Control_R) mask = ControlMask;
      state = ev.type == KeyPress ? state | mask : state & ~mask;
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      state = ev.xbutton.state;
      break;
    case MotionNotify:
      state = ev.xmotion.state;
      break;
    default:
      return;
  }
  SetModifierKeys((state & ShiftMask) != 0, (state & ControlMask) != 0);
}

// The modifier bits of the key flags, as of the event being handled.
unsigned ModifierKeyFlags() {
  return (IsShiftDown() ? kKeyShift : 0) | (IsControlDown() ? kKeyControl : 0);
}

unsigned MouseFlags(unsigned state) {
  unsigned flags = 0;
  if (state & Button1Mask) flags |= kMouseLeft;
  if (state & ShiftMask) flags |= kMouseShift;
  if (state & ControlMask) flags |= kMouseControl;
  return flags;
}

// What one of our windows shows. On a 24- or 32-bit true-colour visual
// (every common one) it is drawn into an image of the window's size and
// put to the window, so that cairo keeps nothing per X connection: its Xlib
// surfaces leave what they keep behind when the connection closes, and the
// connection closes with the last window. Other visuals are drawn through a
// cairo Xlib surface.
class WindowSurface {
 public:
  WindowSurface(::Window window, Visual* visual, int depth, CSize size)
      : window_(window),
        depth_(depth),
        image_((depth == 24 || depth == 32) && visual->c_class == TrueColor &&
               visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
               visual->blue_mask == 0xff) {
    if (image_) {
      gc_ = XCreateGC(g_display, window, 0, nullptr);
      Resize(size);
    } else {
      surface_ = cairo_xlib_surface_create(g_display, window, visual, size.cx, size.cy);
    }
  }
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;
  ~WindowSurface() {
    cairo_surface_destroy(surface_);
    if (gc_ != nullptr) XFreeGC(g_display, gc_);
  }

  cairo_surface_t* Get() const { return surface_; }
  // The image's content is lost: the caller repaints the whole window.
  void Resize(CSize size) {
    if (!image_) {
      cairo_xlib_surface_set_size(surface_, size.cx, size.cy);
      return;
    }
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = cairo_image_surface_create(depth_ == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                          size.cx, size.cy);
  }
  // Shows what was drawn in `r` (clipped to the surface).
  void Show(const CRect& r) {
    cairo_surface_flush(surface_);
    if (!image_) return;
    const int width = cairo_image_surface_get_width(surface_);
    const int height = cairo_image_surface_get_height(surface_);
    const CRect c(std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
                  std::min<LONG>(r.right, width), std::min<LONG>(r.bottom, height));
    unsigned char* data = cairo_image_surface_get_data(surface_);
    if (c.IsRectEmpty() || data == nullptr) return;
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(data);
    // Cairo's pixels are 32-bit words in the machine's own byte order.
    image.byte_order = image.bitmap_bit_order =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    image.bitmap_unit = image.bitmap_pad = image.bits_per_pixel = 32;
    image.depth = depth_;
    image.bytes_per_line = cairo_image_surface_get_stride(surface_);
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    if (XInitImage(&image) == 0) return;
    XPutImage(g_display, window_, gc_, &image, static_cast<int>(c.left), static_cast<int>(c.top),
              static_cast<int>(c.left), static_cast<int>(c.top), static_cast<unsigned>(c.Width()),
              static_cast<unsigned>(c.Height()));
  }

 private:
  ::Window window_;
  int depth_;
  bool image_;
  GC gc_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
};

// An override-redirect window on the root (popups: menus, tips), drawn
// through a surface of its own.
class RootPopup {
 public:
  RootPopup() = default;
  RootPopup(const RootPopup&) = delete;
  RootPopup& operator=(const RootPopup&) = delete;
  ~RootPopup() { Destroy(); }

  // Places a window of `size` at `at` (kept on the screen, above
  // `at.y - anchor_height` when there is no room below) for `target`.
  bool Create(CPoint at, CSize size, long event_mask, EventTarget* target, int anchor_height = 0) {
    Destroy();
    const int screen = DefaultScreen(g_display);
    const CPoint p = PlacePopup(
        at, size, CSize(DisplayWidth(g_display, screen), DisplayHeight(g_display, screen)),
        anchor_height);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.event_mask = event_mask;
    const int failed = Checked([&] {
      window_ = XCreateWindow(g_display, DefaultRootWindow(g_display), p.x, p.y,
                              static_cast<unsigned>(size.cx), static_cast<unsigned>(size.cy), 0,
                              CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
    });
    if (failed != 0 || window_ == 0) {
      window_ = 0;
      return false;
    }
    size_ = size;
    surface_ = std::make_unique<WindowSurface>(window_, DefaultVisual(g_display, screen),
                                               DefaultDepth(g_display, screen), size);
    g_windows[window_] = target;
    XMapRaised(g_display, window_);
    return true;
  }
  void Destroy() {
    if (window_ == 0) return;
    g_windows.erase(window_);
    surface_.reset();
    Checked([&] { XDestroyWindow(g_display, window_); });
    window_ = 0;
  }
  // Runs `draw` on a device context of the whole window and shows it.
  template <class Draw>
  void Paint(Draw draw) {
    if (surface_ == nullptr) return;
    {
      gfx::CDC dc(surface_->Get());
      draw(dc);
    }
    surface_->Show(CRect(0, 0, size_.cx, size_.cy));
    // Popups paint seldom: wait until the server has drawn them, so that
    // what reads the screen next sees them.
    XSync(g_display, False);
  }
  ::Window Id() const { return window_; }
  CSize Size() const { return size_; }

 private:
  ::Window window_ = 0;
  std::unique_ptr<WindowSurface> surface_;
  CSize size_;
};

// The popup menu of the real window: one at a time, acting as its
// MenuTracker says (a release with the right button that opened a context
// menu, dragged onto an item, chooses too). While it shows it grabs the
// pointer and keyboard.
class X11MenuPresenter : public PopupMenuPresenter, public EventTarget {
 public:
  void Show(const Menu& menu, CPoint screen, MenuDone done) override {
    Cancel();
    if (g_display == nullptr) {
      done(0);
      return;
    }
    const int screen_number = DefaultScreen(g_display);
    tracker_.Start(menu, DisplayHeight(g_display, screen_number));
    constexpr long kMask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    if (!popup_.Create(screen, tracker_.Layout().size, kMask, this, menu.AnchorHeight())) {
      done(0);
      return;
    }
    done_ = std::move(done);
    // While the menu shows, every press and key comes to it.
    XGrabPointer(g_display, popup_.Id(), False,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(g_display, popup_.Id(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    Draw();
  }
  void Cancel() override {
    done_ = nullptr;
    Close();
  }
  ::Window Id() const { return popup_.Id(); }

  void Handle(XEvent& ev) override {
    MenuTracker::Answer answer;
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0) Draw();
        return;
      case MotionNotify:
        answer = tracker_.Move({ev.xmotion.x, ev.xmotion.y});
        break;
      case ButtonPress:
        if (ev.xbutton.button == Button4 || ev.xbutton.button == Button5) return;
        answer = tracker_.Press({ev.xbutton.x, ev.xbutton.y});
        break;
      case ButtonRelease:
        if (ev.xbutton.button == Button4 || ev.xbutton.button == Button5) return;
        answer = tracker_.Release({ev.xbutton.x, ev.xbutton.y});
        break;
      case KeyPress: {
        const KeySym sym = XLookupKeysym(&ev.xkey, 0);
        answer = tracker_.Key(sym == XK_KP_Enter ? MenuTracker::kReturn : KeyFromSym(sym));
        break;
      }
      default:
        return;
    }
    if (answer.done)
      Finish(answer.chosen);
    else if (answer.redraw)
      Draw();
  }

 private:
  void Draw() {
    popup_.Paint([&](gfx::CDC& dc) { tracker_.Draw(dc); });
  }
  void Close() {
    if (popup_.Id() == 0) return;
    XUngrabPointer(g_display, CurrentTime);
    XUngrabKeyboard(g_display, CurrentTime);
    popup_.Destroy();
  }
  // Takes the menu down, then answers (the answer may show another menu).
  void Finish(int chosen) {
    MenuDone done = std::move(done_);
    done_ = nullptr;
    Close();
    if (done) done(chosen);
  }

  RootPopup popup_;
  MenuTracker tracker_;
  MenuDone done_;
};

// A tooltip: a framed text box on the root, without input.
class X11ToolTip : public EventTarget {
 public:
  bool Show(const std::string& text, CPoint screen) {
    {
      auto measure = gfx::CDC::CreateImage(1, 1);
      layout_ = LayOutToolTip(*measure, text);
    }
    if (!popup_.Create(screen, layout_.size, ExposureMask, this)) return false;
    Draw();
    return true;
  }
  void Handle(XEvent& ev) override {
    if (ev.type == Expose && ev.xexpose.count == 0) Draw();
  }

 private:
  void Draw() {
    popup_.Paint([&](gfx::CDC& dc) { DrawToolTip(dc, layout_); });
  }
  RootPopup popup_;
  ToolTipLayout layout_;
};

X11MenuPresenter g_menu_presenter;
// The presenter that was installed before the first real window opened.
PopupMenuPresenter* g_previous_presenter = nullptr;
int g_live_windows = 0;

// With the last window gone the connection goes too (a menu still showing
// first): a host that unloads the plug-in would otherwise keep one
// connection, and its memory, per load. The next window opens a new one.
void CloseDisplay() {
  g_menu_presenter.Cancel();
  if (g_display == nullptr || !g_windows.empty()) return;
  XCloseDisplay(g_display);
  g_display = nullptr;
}

}  // namespace

class X11Window : public NativeWindow, public EventTarget {
 public:
  X11Window(WindowClient* client, ::Window window, const CRect& rect)
      : client_(client), window_(window), rect_(rect) {
    // Menus show as real popups while an editor window is open.
    if (g_live_windows++ == 0) g_previous_presenter = SetPopupMenuPresenter(&g_menu_presenter);
    g_windows[window_] = this;
    XWindowAttributes attributes;
    XGetWindowAttributes(g_display, window_, &attributes);
    surface_ = std::make_unique<WindowSurface>(window_, attributes.visual, attributes.depth,
                                               CSize(rect.Width(), rect.Height()));
    InvalidateRect(GetClientRect());
  }
  std::uintptr_t NativeHandle() const override { return static_cast<std::uintptr_t>(window_); }
  ~X11Window() override {
    tip_.reset();
    g_windows.erase(window_);
    surface_.reset();
    Checked([&] { XDestroyWindow(g_display, window_); });
    if (--g_live_windows == 0) {
      SetPopupMenuPresenter(g_previous_presenter);
      CloseDisplay();
    }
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
    // The server confirms this later; the confirmation is no outside move.
    own_configures_.push_back(r);
    XMoveResizeWindow(g_display, window_, r.left, r.top, static_cast<unsigned>(r.Width()),
                      static_cast<unsigned>(r.Height()));
    surface_->Resize(CSize(r.Width(), r.Height()));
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
    {
      gfx::CDC dc(surface_->Get());
      for (const CRect& r : painted) {
        dc.SaveDC();
        dc.SelectClipRect(&r);
        client_->OnWindowPaint(dc);
        dc.RestoreDC();
      }
    }
    for (const CRect& r : painted) surface_->Show(r);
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
  void ShowToolTip(const std::string& text, CPoint at) override {
    const CPoint origin = GetScreenOrigin();
    tip_ = std::make_unique<X11ToolTip>();
    if (!tip_->Show(text, {origin.x + at.x, origin.y + at.y + kToolTipOffsetY})) tip_.reset();
  }
  void HideToolTip() override { tip_.reset(); }
  void Raise() override { XRaiseWindow(g_display, window_); }
  void Lower() override { XLowerWindow(g_display, window_); }

  void Handle(XEvent& ev) override {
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
        const unsigned code = ev.xkey.keycode & 0xFF;
        if (ev.type == KeyRelease && IsAutoRepeatRelease(ev.xkey)) break;  // the key stays down
        char text[8] = {};
        KeySym sym = 0;
        const int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
        const unsigned key = KeyFromSym(sym);
        if (ev.type == KeyPress) {
          const unsigned flags = ModifierKeyFlags() | (keys_down_[code] ? kKeyWasDown : 0);
          keys_down_[code] = true;
          if (key != 0) client_->OnWindowKeyDown(key, flags);
          if (n == 1 && static_cast<unsigned char>(text[0]) >= 0x20)
            client_->OnWindowChar(static_cast<unsigned char>(text[0]));
          if (key == 0x09 || key == 0x0d) client_->OnWindowChar(key);
        } else {
          keys_down_[code] = false;
          if (key != 0) client_->OnWindowKeyUp(key, ModifierKeyFlags() | kKeyWasDown);
        }
        break;
      }
      case ConfigureNotify:
        // Synthetic notices (from a window manager) are in root coordinates.
        if (!ev.xconfigure.send_event)
          Configured(CRect(ev.xconfigure.x, ev.xconfigure.y, ev.xconfigure.x + ev.xconfigure.width,
                           ev.xconfigure.y + ev.xconfigure.height));
        break;
      case LeaveNotify:
        // Grabs (a drag's capture, a menu) move the pointer only in name.
        if (ev.xcrossing.mode == NotifyNormal) client_->OnWindowMouseLeave();
        break;
      case FocusIn:
        focused_ = true;
        break;
      case FocusOut:
        focused_ = false;
        keys_down_.reset();  // their releases go to the window that takes the focus
        client_->OnWindowKillFocus();
        break;
      default:
        break;
    }
  }

  // Reads every queued event and hands each to the window it belongs to
  // (a handler may destroy windows, so each is looked up afresh).
  static void PumpEvents() {
    while (g_display != nullptr && XPending(g_display) > 0) {
      XEvent ev;
      XNextEvent(g_display, &ev);
      auto it = g_windows.find(ev.xany.window);
      if (it == g_windows.end()) continue;
      TrackModifiers(ev);
      it->second->Handle(ev);
    }
  }

 private:
  // The window now lies at `r`: a confirmation of one of our own moves (and
  // of those made before it), or a move someone else made.
  void Configured(const CRect& configured) {
    // The surface keeps to the sizes it can have, as SetWindowRect does.
    const CRect r(configured.left, configured.top,
                  configured.left + gfx::ClampSurfaceSide(configured.Width()),
                  configured.top + gfx::ClampSurfaceSide(configured.Height()));
    const auto own = std::find(own_configures_.begin(), own_configures_.end(), r);
    if (own != own_configures_.end()) {
      own_configures_.erase(own_configures_.begin(), own + 1);
      return;
    }
    if (r == rect_) return;
    const bool resized = r.Size() != rect_.Size();
    rect_ = r;
    if (resized) {
      surface_->Resize(CSize(r.Width(), r.Height()));
      InvalidateRect(GetClientRect());
    }
    client_->OnWindowMoved(r, resized);
  }

  WindowClient* client_;
  ::Window window_;
  CRect rect_;
  std::vector<CRect> own_configures_;  // sent, not yet confirmed
  std::unique_ptr<WindowSurface> surface_;
  std::vector<CRect> dirty_;
  std::unique_ptr<X11ToolTip> tip_;
  bool focused_ = false;
  std::bitset<256> keys_down_;  // by key code (X11 key codes are one byte)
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
                       LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                       StructureNotifyMask);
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
