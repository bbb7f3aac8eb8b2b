// mvhost and the plug-in's editor: the panel rendered off-screen to a PNG
// without any display, and (under an X server; CI runs the tests under
// Xvfb) the editor test, which opens the editor as a child of a host
// window, compares it with that snapshot, clicks it, and closes and
// reopens it ten times.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/png_image.h"
#include "support/golden_image.h"
#include "support/process_runner.h"
#include "support/x_display_lock.h"
#include "tools/docwriter/document_header.h"

// Xlib last: its macros clash with the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

const std::string kBuild = MV_BINARY_DIR;

// A plug-in container with two control groups on a 160 x 90 panel (no
// panel at all with a size of 0).
std::vector<uint8_t> PanelDocument(int width = 160, int height = 90) {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  t.AddModule(synth, "IO Mod", "IO");
  t.Module(t.AddModule(synth, "Control Group", "A", "control_group_ob")).panel = {10, 10, 30, 30};
  t.Module(t.AddModule(synth, "Control Group", "B", "control_group_ob")).panel = {50, 40, 70, 60};
  docwriter::DocHeader header;
  header.panel_width = width;
  header.panel_height = height;
  return docwriter::WriteDocument(t, root, header, 95710);
}

class MvhostEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mvhost_editor_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    library = (dir / "panel.so").string();
    fs::copy_file(kBuild + "/mv_vst.so", library);
    const std::vector<uint8_t> doc = PanelDocument();
    std::ofstream((dir / "panel.dat").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
  }
  void TearDown() override { fs::remove_all(dir); }

  mvtest::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {kBuild + "/tools/mvhost/mvhost", library});
    return RunMvhost(args);
  }
  // The editor test uses the display: one at a time.
  static mvtest::ProcessResult RunMvhost(const std::vector<std::string>& args) {
    const bool on_display =
        std::find(args.begin(), args.end(), std::string("--editor-test")) != args.end();
    std::optional<mvtest::XDisplayLock> lock;
    if (on_display) lock.emplace();
    return mvtest::runProcess(args);
  }

  fs::path dir;
  std::string library;
};

TEST_F(MvhostEditor, SnapshotRendersThePanelWithoutADisplay) {
  const std::string png = (dir / "panel.png").string();
  const char* display = getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  const auto r = Run({"--snapshot", png});
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  gfx::Bitmap image;
  ASSERT_TRUE(gfx::ReadPngFile(png, image, false));
  EXPECT_EQ(image.Width(), 160);
  EXPECT_EQ(image.Height(), 90);
  // The window colour under the panel's empty frames.
  EXPECT_EQ(image.Row32(45)[100] & 0xffffff, 0xffffffu);
}

TEST_F(MvhostEditor, SnapshotOfAPluginWithoutAPanelIsRefused) {
  const std::string bare = (dir / "bare.so").string();
  fs::copy_file(kBuild + "/mv_vst.so", bare);
  const std::vector<uint8_t> doc = PanelDocument(0, 0);
  std::ofstream((dir / "bare.dat").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
  const auto r = mvtest::runProcess(
      {kBuild + "/tools/mvhost/mvhost", bare, "--snapshot", (dir / "none.png").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the plug-in has no editor"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "none.png"));
}

TEST_F(MvhostEditor, EditorTestPassesUnderX) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const auto r = Run({"--editor-test"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("window equals snapshot: yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("closed and reopened 10 times"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("editor test: ok"), std::string::npos) << r.out;
}

// The demo patch's panel: four knobs (each with its caption, value and unit),
// the waveform list and the level meter in their titled groups.
TEST_F(MvhostEditor, DemoPanelSnapshotShowsEveryControl) {
  const std::string png = (dir / "demo.png").string();
  const auto r = mvtest::runProcess(
      {kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so", "--snapshot", png});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;  // every skin image found
  gfx::Bitmap image;
  ASSERT_TRUE(gfx::ReadPngFile(png, image, false));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "demo_panel"));
}

// A drag up on the demo's "Attack" knob (at 0.15) in the real window
// automates the parameter by 0.01 per pixel, between a begin and an end of edit.
TEST_F(MvhostEditor, DemoEditorTestDragsTheAttackKnob) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const auto r = RunMvhost({kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so",
                            "--editor-test", "--drag", "188,100"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("window equals snapshot: yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("drag changed parameter 0 to 0.55 (8 automation reports)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("begin and end of edit around the drag: yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("editor test: ok"), std::string::npos) << r.out;
}

// The editor test's choices: the demo's "Waveform" list (its entry 1,
// "Saw") and program 2 from the program strip's menu, each checked in the
// window against the off-screen snapshot of the state it must show; the
// drag after the list's choice still automates. The list's choice and the
// drag are each one edit with its begin and end; the program's values reach
// the host as plain reports that leave no parameter stale.
TEST_F(MvhostEditor, DemoEditorTestChoosesFromTheListAndTheProgramMenu) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const auto r =
      RunMvhost({kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so", "--editor-test",
                 "--drop-down", "70,110,1", "--drag", "188,100", "--program-menu", "162,16,2"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  for (const char* line :
       {"window equals snapshot: yes", "drop-down choice changed parameter 4 to 0.166667\n",
        "begin and end of edit around the drop-down choice: yes",
        "drag changed parameter 0 to 0.55 (8 automation reports)",
        "begin and end of edit around the drag: yes",
        "window after the drop-down choice equals snapshot: yes",
        "program menu chose program 2 (\"Pluck\")", " values, 0 begin or end of edit, 0 stale\n",
        "window after the program-menu choice equals snapshot: yes", "editor test: ok"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// A list or menu that opens nowhere fails the test with the reason.
TEST_F(MvhostEditor, EditorTestFailsWhenNoPopupOpens) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const auto r = RunMvhost({kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so",
                            "--editor-test", "--drop-down", "200,150,1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no drop-down list opened at 200,150"), std::string::npos) << r.err;
}

// `--editor --print-automation` prints each report of a drag in the window
// as it comes, as a host's log would.
TEST_F(MvhostEditor, EditorPrintsTheAutomationOfADragInTheWindow) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  mvtest::XDisplayLock lock;
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  mvtest::ProcessResult r;
  std::thread mvhost([&] {
    r = mvtest::runProcess({kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so", "--editor",
                            "--print-automation", "--frames", "64"});
  });
  // mvhost's window, once its editor is in it.
  ::Window top = 0, editor = 0;
  for (int i = 0; i < 500 && editor == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    XQueryTree(x, DefaultRootWindow(x), &root, &parent, &list, &n);
    for (unsigned k = 0; k < n && top == 0; ++k) {
      char* name = nullptr;
      if (XFetchName(x, list[k], &name) && name != nullptr) {
        if (std::string(name) == "mvhost") top = list[k];
        XFree(name);
      }
    }
    if (list != nullptr) XFree(list);
    if (top == 0) continue;
    ::Window* children = nullptr;
    if (XQueryTree(x, top, &root, &parent, &children, &n) && n == 1) editor = children[0];
    if (children != nullptr) XFree(children);
  }
  ASSERT_NE(editor, 0u);
  auto send = [&](XEvent ev, long mask) {
    XSendEvent(x, editor, True, mask, &ev);
    XSync(x, False);
  };
  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.window = editor;
  press.xbutton.root = DefaultRootWindow(x);
  press.xbutton.x = 188;
  press.xbutton.y = 100;
  press.xbutton.button = Button1;
  press.xbutton.same_screen = True;
  send(press, ButtonPressMask);
  for (int dy = 5; dy <= 20; dy += 5) {
    XEvent move{};
    move.xmotion.type = MotionNotify;
    move.xmotion.window = editor;
    move.xmotion.root = DefaultRootWindow(x);
    move.xmotion.x = 188;
    move.xmotion.y = 100 - dy;
    move.xmotion.state = Button1Mask;
    move.xmotion.same_screen = True;
    send(move, PointerMotionMask);
  }
  XEvent release = press;
  release.xbutton.type = ButtonRelease;
  release.xbutton.y = 80;
  release.xbutton.state = Button1Mask;
  send(release, ButtonReleaseMask);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The window manager's close.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = top;
  close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  XSendEvent(x, top, False, NoEventMask, &close);
  XSync(x, False);
  mvhost.join();
  XCloseDisplay(x);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // Four steps of 5 pixels, between one begin and one end of edit, in the
  // order the plug-in made them.
  std::size_t at = 0;
  for (const char* line : {"editor: begin edit param 0\n", "editor: param 0 = 0.200000\n",
                           "editor: param 0 = 0.350000\n", "editor: end edit param 0\n"}) {
    const std::size_t found = r.out.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << r.out;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(r.out.find("begin edit", r.out.find("begin edit") + 1), std::string::npos) << r.out;
}

// A drag on an empty spot of the panel changes nothing: the test fails.
TEST_F(MvhostEditor, EditorTestFailsWhenTheDragChangesNoParameter) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const auto r = RunMvhost({kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so",
                            "--editor-test", "--drag", "200,150"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the drag at 200,150 changed no parameter"), std::string::npos) << r.err;
}

}  // namespace
