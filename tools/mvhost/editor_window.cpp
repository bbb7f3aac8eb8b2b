#include "tools/mvhost/editor_window.h"

#include <unistd.h>
#include <algorithm>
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
#include <X11/keysym.h>

namespace mvhost {
namespace {

// Per-channel difference allowed between the window and the snapshot.
constexpr int kTolerance = 2;
constexpr int kReopenRounds = 10;
constexpr int kDragPixels = 40;
constexpr auto kIdleInterval = std::chrono::milliseconds(20);
// Idle rounds a popup has to open or close in.
constexpr int kPopupRounds = 50;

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

// The window's pixels (its top-left `w` x `h`) as 0x00RRGGBB.
gfx::Bitmap windowImage(Display* d, ::Window win, int w, int h) {
  XSync(d, False);
  XImage* shot = XGetImage(d, win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                           AllPlanes, ZPixmap);
  gfx::Bitmap out;
  if (shot == nullptr || !out.Allocate(w, h, gfx::PixelFormat::Argb32)) {
    if (shot != nullptr) XDestroyImage(shot);
    throw Error("the editor window cannot be read back");
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.Row32(y)[x] = static_cast<std::uint32_t>(XGetPixel(shot, x, y) & 0xffffffu);
  XDestroyImage(shot);
  return out;
}

// Pixels that differ between the images by more than the tolerance in
// some channel.
long countDifferences(const gfx::Bitmap& a, const gfx::Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  long differ = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const std::uint32_t p = a.Row32(y)[x];
      const std::uint32_t q = b.Row32(y)[x];
      for (const int shift : {16, 8, 0}) {
        const int dp = static_cast<int>((p >> shift) & 0xff);
        const int dq = static_cast<int>((q >> shift) & 0xff);
        if (std::abs(dp - dq) > kTolerance) {
          ++differ;
          break;
        }
      }
    }
  }
  return differ;
}

// The panel rendered off-screen by the plug-in in its state now (the
// editor closed).
gfx::Bitmap takeSnapshot(PluginHost& host, int w, int h) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("mvhost_snapshot_" + std::to_string(getpid()) + ".png");
  snapshotPanel(host, path.string());
  gfx::Bitmap snapshot;
  const bool read = gfx::ReadPngFile(path.string(), snapshot, false);
  std::filesystem::remove(path);
  if (!read || snapshot.Width() != w || snapshot.Height() != h)
    throw Error("the off-screen snapshot cannot be read back");
  return snapshot;
}

// Compares the window's image with the snapshot; prints and throws on a
// difference.
void expectSnapshot(const gfx::Bitmap& window, const gfx::Bitmap& snapshot, const std::string& what,
                    std::ostream& out) {
  const long differ = countDifferences(window, snapshot);
  out << what << " equals snapshot: " << (differ == 0 ? "yes" : "no") << " (" << differ
      << " pixels differ)\n";
  if (differ != 0) throw Error("the editor " + what + " differs from the off-screen snapshot");
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The override-redirect windows showing on the screen that take the mouse
// (lists and menus, not tooltips). Windows of other clients may vanish
// meanwhile: their errors are ignored.
std::vector<::Window> popupsOn(Display* d) {
  XSync(d, False);
  auto previous = XSetErrorHandler(&ignoreErrors);
  std::vector<::Window> out;
  for (::Window w : childrenOf(d, DefaultRootWindow(d))) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.override_redirect && a.map_state == IsViewable &&
        (a.all_event_masks & ButtonPressMask) != 0)
      out.push_back(w);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  return out;
}

void sendButton(Display* d, ::Window w, int type, int x, int y) {
  XEvent ev{};
  ev.xbutton.type = type;
  ev.xbutton.display = d;
  ev.xbutton.window = w;
  ev.xbutton.root = DefaultRootWindow(d);
  ev.xbutton.x = x;
  ev.xbutton.y = y;
  ev.xbutton.button = Button1;
  ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
  ev.xbutton.same_screen = True;
  XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
  XFlush(d);
}

void sendClick(Display* d, ::Window w, int x, int y) {
  sendButton(d, w, ButtonPress, x, y);
  sendButton(d, w, ButtonRelease, x, y);
}

// Left button down at (x, y), moved `up` pixels upwards in steps of 5,
// released there.
void sendDrag(Display* d, ::Window w, int x, int y, int up) {
  sendButton(d, w, ButtonPress, x, y);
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
  sendButton(d, w, ButtonRelease, x, y - up);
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

// Clicks the editor at the choice's point, waits for the popup that opens
// and chooses its entry with the keys (Home, Down for each entry before
// it, Return); answers once the popup has gone. A list that opens on the
// press (`on_press`) takes the pointer, so the release goes to it, as the
// server sends it under the list's grab.
void choose(PluginHost& host, Display* d, ::Window editor, const PopupChoice& choice,
            const std::string& what, bool on_press) {
  const std::vector<::Window> before = popupsOn(d);
  ::Window popup = 0;
  auto wait_for_popup = [&](int rounds) {
    for (int round = 0; round < rounds && popup == 0; ++round) {
      idleFor(host, d, 0);
      for (::Window w : popupsOn(d))
        if (std::find(before.begin(), before.end(), w) == before.end()) popup = w;
      if (popup == 0) std::this_thread::sleep_for(kIdleInterval);
    }
  };
  sendButton(d, editor, ButtonPress, choice.x, choice.y);
  if (on_press) wait_for_popup(kPopupRounds);
  if (popup != 0) {
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, editor, popup, choice.x, choice.y, &x, &y, &child);
    sendButton(d, popup, ButtonRelease, x, y);
  } else {
    sendButton(d, editor, ButtonRelease, choice.x, choice.y);
    wait_for_popup(kPopupRounds);
  }
  const std::string at = std::to_string(choice.x) + "," + std::to_string(choice.y);
  if (popup == 0) throw Error("no " + what + " opened at " + at);
  sendKey(d, popup, XK_Home);
  for (int i = 0; i < choice.entry; ++i) sendKey(d, popup, XK_Down);
  sendKey(d, popup, XK_Return);
  for (int round = 0; round < kPopupRounds; ++round) {
    idleFor(host, d, 0);
    const std::vector<::Window> now = popupsOn(d);
    if (std::find(now.begin(), now.end(), popup) == now.end()) return;
    std::this_thread::sleep_for(kIdleInterval);
  }
  throw Error("the " + what + " opened at " + at + " stays open after Return");
}

// Whether the reports bracket every change of `index` by one begin before
// the first and one end after the last edit.
bool bracketed(const std::vector<ParameterReport>& reports, int index) {
  int begins = 0, ends = 0, open = 0;
  bool changed = false;
  for (const ParameterReport& r : reports) {
    if (r.index != index) continue;
    if (r.kind == ParameterReport::kBeginEdit) {
      ++begins;
      ++open;
    } else if (r.kind == ParameterReport::kEndEdit) {
      ++ends;
      if (--open < 0) return false;
    } else {
      changed = true;
      if (open != 1) return false;
    }
  }
  return changed && begins == 1 && ends == 1 && open == 0;
}

// After a program change in the editor, a host that keeps its own copy of
// each parameter from the reports (`hosts_copy`, current before it) has
// every automatable parameter's new value, and no report is an edit.
void expectPlainValues(PluginHost& host, const std::vector<ParameterReport>& reports,
                       std::vector<float> hosts_copy, std::ostream& out) {
  AEffect* e = host.effect();
  int edits = 0;
  for (const ParameterReport& r : reports) {
    if (r.kind != ParameterReport::kAutomate)
      ++edits;
    else if (r.index >= 0 && r.index < static_cast<int>(hosts_copy.size()))
      hosts_copy[static_cast<std::size_t>(r.index)] = r.value;
  }
  int stale = 0;
  for (int i = 0; i < e->numParams; ++i) {
    if (host.dispatch(effCanBeAutomated, i) == 0) continue;  // outputs follow the engine
    if (hosts_copy[static_cast<std::size_t>(i)] != e->getParameter(e, i)) ++stale;
  }
  out << "program change reported " << reports.size() - static_cast<std::size_t>(edits)
      << " values, " << edits << " begin or end of edit, " << stale << " stale\n";
  if (edits != 0) throw Error("the program change is reported as an edit");
  if (stale != 0) throw Error("the program change leaves the host's copy of a parameter stale");
}

}  // namespace

void snapshotPanel(PluginHost& host, const std::string& path) {
  editorSize(host);
  std::string text = path;
  if (host.dispatch(effVendorSpecific, mvrequest::kSnapshotPng, 0, text.data()) != 1)
    throw Error("the plug-in cannot render its panel to " + path +
                " (only Moduvane plug-ins can, with the editor closed)");
}

void runEditor(PluginHost& host, std::ostream& out, bool print_reports) {
  const auto [w, h] = editorSize(host);
  DisplayPtr d = openDisplay();
  const ::Window win = makeHostWindow(d.get(), w, h, "mvhost");
  Atom close_atom = XInternAtom(d.get(), "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d.get(), win, &close_atom, 1);
  std::size_t printed = host.reports().size();
  // Reports made while the editor opens or closes belong to it too.
  auto printReports = [&] {
    if (!print_reports) return;
    for (const ParameterReport& r : host.reports(printed)) {
      out << "editor: " << describeReport(r) << '\n';
      ++printed;
    }
    out.flush();
  };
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
    printReports();
    std::this_thread::sleep_for(kIdleInterval);
  }
  host.dispatch(effEditClose);
  printReports();
  XDestroyWindow(d.get(), win);
  XSync(d.get(), False);
}

void runEditorTest(PluginHost& host, std::ostream& out, const EditorTestSteps& steps) {
  const auto [w, h] = editorSize(host);
  const gfx::Bitmap snapshot = takeSnapshot(host, w, h);
  out << "snapshot: " << w << " x " << h << "\n";
  AEffect* e = host.effect();

  DisplayPtr d = openDisplay();
  const ::Window host_window = makeHostWindow(d.get(), w, h, "mvhost editor test");
  gfx::Bitmap after_drop_down;
  std::vector<float> before_drag;
  std::optional<int> dragged;
  for (int round = 0; round < kReopenRounds; ++round) {
    // The program menu's choice is checked in the second round, against the
    // snapshot of that program taken just before.
    const bool program_round = round == 1 && steps.program_menu.has_value();
    gfx::Bitmap program_snapshot;
    if (program_round) {
      const VstIntPtr current = host.dispatch(effGetProgram);
      const int wanted = steps.program_menu->entry;
      if (wanted >= e->numPrograms)
        throw Error("program " + std::to_string(wanted) + " out of range (the plug-in has " +
                    std::to_string(e->numPrograms) + ")");
      for (const VstIntPtr program : {static_cast<VstIntPtr>(wanted), current}) {
        host.dispatch(effBeginSetProgram);
        host.dispatch(effSetProgram, 0, program);
        host.dispatch(effEndSetProgram);
        if (program == wanted) program_snapshot = takeSnapshot(host, w, h);
      }
    }
    if (host.dispatch(effEditOpen, 0, 0, asParent(host_window)) == 0)
      throw Error("the editor does not open (round " + std::to_string(round + 1) + ")");
    const std::vector<::Window> children = childrenOf(d.get(), host_window);
    if (children.size() != 1)
      throw Error("the editor made " + std::to_string(children.size()) + " child windows");
    const ::Window editor = children[0];
    idleFor(host, d.get(), 3);
    if (round == 1 && steps.drop_down)
      expectSnapshot(windowImage(d.get(), editor, w, h), after_drop_down,
                     "window after the drop-down choice", out);
    if (round == 0) {
      expectSnapshot(windowImage(d.get(), editor, w, h), snapshot, "window", out);
      if (steps.drop_down) {
        const std::size_t before = host.automation().size();
        const std::size_t reports_before = host.reports().size();
        choose(host, d.get(), editor, *steps.drop_down, "drop-down list", true);
        idleFor(host, d.get(), 2);
        const std::vector<RecordedAutomation> automation = host.automation();
        if (automation.size() == before)
          throw Error("the drop-down choice at " + std::to_string(steps.drop_down->x) + "," +
                      std::to_string(steps.drop_down->y) + " changed no parameter");
        const RecordedAutomation& last = automation.back();
        const float now = e->getParameter(e, last.index);
        out << "drop-down choice changed parameter " << last.index << " to " << now << "\n";
        if (now != last.value) throw Error("the parameter differs from its last automation");
        const bool brackets = bracketed(host.reports(reports_before), last.index);
        out << "begin and end of edit around the drop-down choice: " << (brackets ? "yes" : "no")
            << "\n";
        if (!brackets)
          throw Error("the drop-down choice is not bracketed by one begin and one end of edit");
      }
      if (steps.drag_at) {
        const auto [x, y] = *steps.drag_at;
        const std::size_t before = host.automation().size();
        const std::size_t reports_before = host.reports().size();
        for (int i = 0; i < e->numParams; ++i) before_drag.push_back(e->getParameter(e, i));
        sendDrag(d.get(), editor, x, y, kDragPixels);
        idleFor(host, d.get(), 2);
        const std::vector<RecordedAutomation> automation = host.automation();
        if (automation.size() == before)
          throw Error("the drag at " + std::to_string(x) + "," + std::to_string(y) +
                      " changed no parameter");
        const RecordedAutomation& last = automation.back();
        dragged = last.index;
        const float now = e->getParameter(e, last.index);
        out << "drag changed parameter " << last.index << " to " << now << " ("
            << automation.size() - before << " automation reports)\n";
        if (now != last.value) throw Error("the parameter differs from its last automation");
        const bool brackets = bracketed(host.reports(reports_before), last.index);
        out << "begin and end of edit around the drag: " << (brackets ? "yes" : "no") << "\n";
        if (!brackets) throw Error("the drag is not bracketed by one begin and one end of edit");
      }
      if (!steps.drag_at) {
        sendClick(d.get(), editor, w / 2, h / 2);
      }
      sendKey(d.get(), editor, XK_Tab);
      idleFor(host, d.get(), 2);
      out << "click and key delivered\n";
    }
    if (program_round) {
      const std::size_t reports_before = host.reports().size();
      std::vector<float> hosts_copy;
      for (int i = 0; i < e->numParams; ++i) hosts_copy.push_back(e->getParameter(e, i));
      choose(host, d.get(), editor, *steps.program_menu, "program menu", false);
      idleFor(host, d.get(), 3);
      expectPlainValues(host, host.reports(reports_before), hosts_copy, out);
      const VstIntPtr now = host.dispatch(effGetProgram);
      out << "program menu chose program " << now << " (\""
          << host.dispatchString(effGetProgramName) << "\")\n";
      if (now != steps.program_menu->entry)
        throw Error("the program menu's choice selected program " + std::to_string(now) +
                    " instead of " + std::to_string(steps.program_menu->entry));
      expectSnapshot(windowImage(d.get(), editor, w, h), program_snapshot,
                     "window after the program-menu choice", out);
    }
    host.dispatch(effEditClose);
    XSync(d.get(), False);
    if (!childrenOf(d.get(), host_window).empty())
      throw Error("the editor left its window behind (round " + std::to_string(round + 1) + ")");
    if (round == 0 && steps.drop_down) {
      // The state the choice made (a drag after it taken back), which the
      // window shows when it opens again: the list keeps the focus, and
      // its text lit, while the window stays open.
      if (dragged) e->setParameter(e, *dragged, before_drag[static_cast<std::size_t>(*dragged)]);
      after_drop_down = takeSnapshot(host, w, h);
    }
  }
  out << "closed and reopened " << kReopenRounds << " times: no window left behind\n";
  XDestroyWindow(d.get(), host_window);
  XSync(d.get(), False);
  out << "editor test: ok\n";
}

}  // namespace mvhost
