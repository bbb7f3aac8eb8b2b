#include "tools/mvhost/editor_window.h"

#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/png_image.h"
#include "platform/vst2/moduvane_requests.h"
#include "tools/mvhost/errors.h"
#include "tools/mvhost/vst_host.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mvhost {
namespace {

// Per-channel difference allowed between the window and the snapshot.
constexpr int kTolerance = 2;
constexpr int kReopenRounds = 10;
constexpr int kDragPixels = 40;
constexpr auto kIdleInterval = std::chrono::milliseconds(20);

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay() {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) throw Error("no X display (run under xvfb-run, or set DISPLAY)");
  return d;
}

// The editor's size from effEditGetRect.
std::pair<int, int> editorSize(PluginHost& host) {
  AEffect* e = host.effect();
  if ((e->flags & effFlagsHasEditor) == 0) throw Error("the plug-in has no editor");
  ERect* rect = nullptr;
  if (host.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
    throw Error("the plug-in answers no editor size");
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) throw Error("the plug-in answers an empty editor size");
  return {w, h};
}

::Window makeHostWindow(Display* d, int w, int h, const char* title) {
  const ::Window win =
      XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 0, 0, WhitePixel(d, DefaultScreen(d)));
  XStoreName(d, win, title);
  XSelectInput(d, win, StructureNotifyMask);
  XMapWindow(d, win);
  XSync(d, False);
  return win;
}

void idleFor(PluginHost& host, Display* d, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    host.dispatch(effEditIdle);
    XSync(d, False);
    std::this_thread::sleep_for(kIdleInterval);
  }
  host.dispatch(effEditIdle);
}

std::vector<::Window> childrenOf(Display* d, ::Window w) {
  ::Window root = 0, parent = 0, *list = nullptr;
  unsigned n = 0;
  XQueryTree(d, w, &root, &parent, &list, &n);
  std::vector<::Window> v(list, list + n);
  if (list != nullptr) XFree(list);
  return v;
}

// Pixels of the window that differ from the image by more than the
// tolerance in some channel.
long countDifferences(Display* d, ::Window w, const gfx::Bitmap& image) {
  XImage* shot = XGetImage(d, w, 0, 0, static_cast<unsigned>(image.Width()),
                           static_cast<unsigned>(image.Height()), AllPlanes, ZPixmap);
  if (shot == nullptr) throw Error("the editor window cannot be read back");
  long differ = 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const unsigned long p = XGetPixel(shot, x, y);
      const std::uint32_t q = image.Row32(y)[x];
      const int dr = static_cast<int>((p >> 16) & 0xff) - static_cast<int>((q >> 16) & 0xff);
      const int dg = static_cast<int>((p >> 8) & 0xff) - static_cast<int>((q >> 8) & 0xff);
      const int db = static_cast<int>(p & 0xff) - static_cast<int>(q & 0xff);
      if (std::abs(dr) > kTolerance || std::abs(dg) > kTolerance || std::abs(db) > kTolerance)
        ++differ;
    }
  }
  XDestroyImage(shot);
  return differ;
}

void sendClick(Display* d, ::Window w, int x, int y) {
  for (const int type : {ButtonPress, ButtonRelease}) {
    XEvent ev{};
    ev.xbutton.type = type;
    ev.xbutton.display = d;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(d);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.button = Button1;
    ev.xbutton.same_screen = True;
    XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
  }
  XFlush(d);
}

// Left button down at (x, y), moved `up` pixels upwards in steps of 5,
// released there.
void sendDrag(Display* d, ::Window w, int x, int y, int up) {
  XEvent ev{};
  ev.xbutton.type = ButtonPress;
  ev.xbutton.display = d;
  ev.xbutton.window = w;
  ev.xbutton.root = DefaultRootWindow(d);
  ev.xbutton.x = x;
  ev.xbutton.y = y;
  ev.xbutton.button = Button1;
  ev.xbutton.same_screen = True;
  XSendEvent(d, w, True, ButtonPressMask, &ev);
  for (int dy = 5; dy <= up; dy += 5) {
    XEvent move{};
    move.xmotion.type = MotionNotify;
    move.xmotion.display = d;
    move.xmotion.window = w;
    move.xmotion.root = DefaultRootWindow(d);
    move.xmotion.x = x;
    move.xmotion.y = y - dy;
    move.xmotion.state = Button1Mask;
    move.xmotion.same_screen = True;
    XSendEvent(d, w, True, PointerMotionMask, &move);
  }
  ev.xbutton.type = ButtonRelease;
  ev.xbutton.y = y - up;
  ev.xbutton.state = Button1Mask;
  XSendEvent(d, w, True, ButtonReleaseMask, &ev);
  XFlush(d);
}

void sendKey(Display* d, ::Window w, KeySym sym) {
  for (const int type : {KeyPress, KeyRelease}) {
    XEvent ev{};
    ev.xkey.type = type;
    ev.xkey.display = d;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(d);
    ev.xkey.keycode = XKeysymToKeycode(d, sym);
    ev.xkey.same_screen = True;
    XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
  }
  XFlush(d);
}

void* asParent(::Window w) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w)); }

}  // namespace

void snapshotPanel(PluginHost& host, const std::string& path) {
  editorSize(host);
  std::string text = path;
  if (host.dispatch(effVendorSpecific, mvrequest::kSnapshotPng, 0, text.data()) != 1)
    throw Error("the plug-in cannot render its panel to " + path +
                " (only Moduvane plug-ins can, with the editor closed)");
}

void runEditor(PluginHost& host, std::ostream& out) {
  const auto [w, h] = editorSize(host);
  DisplayPtr d = openDisplay();
  const ::Window win = makeHostWindow(d.get(), w, h, "mvhost");
  Atom close_atom = XInternAtom(d.get(), "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d.get(), win, &close_atom, 1);
  if (host.dispatch(effEditOpen, 0, 0, asParent(win)) == 0)
    throw Error("the plug-in's editor does not open");
  out << "editor open (" << w << " x " << h << "); close the window to quit\n";
  for (bool open = true; open;) {
    while (XPending(d.get()) > 0) {
      XEvent ev;
      XNextEvent(d.get(), &ev);
      if ((ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == close_atom) ||
          ev.type == DestroyNotify)
        open = false;
    }
    host.dispatch(effEditIdle);
    std::this_thread::sleep_for(kIdleInterval);
  }
  host.dispatch(effEditClose);
  XDestroyWindow(d.get(), win);
  XSync(d.get(), False);
}

void runEditorTest(PluginHost& host, std::ostream& out,
                   std::optional<std::pair<int, int>> drag_at) {
  const auto [w, h] = editorSize(host);
  const std::filesystem::path shot_path = std::filesystem::temp_directory_path() /
                                          ("mvhost_snapshot_" + std::to_string(getpid()) + ".png");
  snapshotPanel(host, shot_path.string());
  gfx::Bitmap snapshot;
  const bool read = gfx::ReadPngFile(shot_path.string(), snapshot, false);
  std::filesystem::remove(shot_path);
  if (!read || snapshot.Width() != w || snapshot.Height() != h)
    throw Error("the off-screen snapshot cannot be read back");
  out << "snapshot: " << w << " x " << h << "\n";

  DisplayPtr d = openDisplay();
  const ::Window host_window = makeHostWindow(d.get(), w, h, "mvhost editor test");
  for (int round = 0; round < kReopenRounds; ++round) {
    if (host.dispatch(effEditOpen, 0, 0, asParent(host_window)) == 0)
      throw Error("the editor does not open (round " + std::to_string(round + 1) + ")");
    const std::vector<::Window> children = childrenOf(d.get(), host_window);
    if (children.size() != 1)
      throw Error("the editor made " + std::to_string(children.size()) + " child windows");
    idleFor(host, d.get(), 3);
    if (round == 0) {
      const long differ = countDifferences(d.get(), children[0], snapshot);
      out << "window equals snapshot: " << (differ == 0 ? "yes" : "no") << " (" << differ
          << " pixels differ)\n";
      if (differ != 0) throw Error("the editor window differs from the off-screen snapshot");
      if (drag_at) {
        const auto [x, y] = *drag_at;
        const std::size_t before = host.automation().size();
        sendDrag(d.get(), children[0], x, y, kDragPixels);
        idleFor(host, d.get(), 2);
        const std::vector<RecordedAutomation> automation = host.automation();
        if (automation.size() == before)
          throw Error("the drag at " + std::to_string(x) + "," + std::to_string(y) +
                      " changed no parameter");
        const RecordedAutomation& last = automation.back();
        const float now = host.effect()->getParameter(host.effect(), last.index);
        out << "drag changed parameter " << last.index << " to " << now << " ("
            << automation.size() - before << " automation reports)\n";
        if (now != last.value) throw Error("the parameter differs from its last automation");
      } else {
        sendClick(d.get(), children[0], w / 2, h / 2);
      }
      sendKey(d.get(), children[0], XK_Tab);
      idleFor(host, d.get(), 2);
      out << "click and key delivered\n";
    }
    host.dispatch(effEditClose);
    XSync(d.get(), False);
    if (!childrenOf(d.get(), host_window).empty())
      throw Error("the editor left its window behind (round " + std::to_string(round + 1) + ")");
  }
  out << "closed and reopened " << kReopenRounds << " times: no window left behind\n";
  XDestroyWindow(d.get(), host_window);
  XSync(d.get(), False);
  out << "editor test: ok\n";
}

}  // namespace mvhost
