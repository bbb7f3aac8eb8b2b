// The plug-in's editor as a host sees it: the size it answers, opening it
// into a window, painting on idle, keys in the panel, closing and opening
// again, and a refusal with a message when no window can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "gui/framework/container_view.h"
#include "platform/ui/window_factory.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "support/inprocess_effect.h"
#include "support/message_capture.h"
#include "support/x_display_lock.h"
#include "tools/docwriter/typed_modules.h"
#include "vst_test_util.h"

// Xlib last: its macros (None, Bool) clash with the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using docwriter::DocHeader;

std::vector<uint8_t> PanelDocument(int width, int height) {
  DocHeader header;
  header.panel_width = width;
  header.panel_height = height;
  return shelltest::PassThroughDocument(2, header);
}

class EditorWindows : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ui::SetWindowFactory(ui::OffscreenFactory(&window_)); }
  void TearDown() override { ui::SetWindowFactory(previous_); }
  ui::OffscreenWindow* window_ = nullptr;
  ui::WindowFactory previous_;
};

TEST(Editor, RectangleComesFromThePanelSizeBeforeOpening) {
  mvtest::InProcessEffect fx(PanelDocument(400, 300));
  MvVst* e = fx.effect();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->getAeffect()->flags & effFlagsHasEditor);
  ERect* rect = nullptr;
  EXPECT_EQ(e->dispatcher(effEditGetRect, 0, 0, &rect, 0), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 300);
  EXPECT_EQ(rect->right, 400);
}

TEST(Editor, AbsurdPanelSizeIsClampedBeforeAnyWindowIsMade) {
  mvtest::InProcessEffect fx(PanelDocument(2000000000, 5));
  ERect* rect = nullptr;
  ASSERT_EQ(fx.effect()->dispatcher(effEditGetRect, 0, 0, &rect, 0), 1);
  EXPECT_EQ(rect->right, gfx::kMaxSurfaceSide);
  EXPECT_EQ(rect->bottom, 5);
}

// The display connection is the process's and stays open once made, so
// the refusal is checked in a process of its own, started without one (as
// a host run without a display would be).
TEST(Editor, WithoutADisplayOpeningIsRefusedWithAMessage) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":987", 1);  // no server there
        {
          mvtest::InProcessEffect fx(PanelDocument(200, 100));
          MessageCapture messages;
          EXPECT_EQ(
              fx.effect()->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 0);
          EXPECT_EQ(
              messages.messages,
              std::vector<std::string>{"The editor cannot open: the X display cannot be opened."});
          EXPECT_FALSE(fx.effect()->getEditor()->isOpen());
          fx.effect()->dispatcher(effEditIdle, 0, 0, nullptr, 0);  // harmless while closed
        }
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// An instance whose editor is never opened builds no drawing state: the
// view and its paint tile come with the first open and go with the effect.
TEST_F(EditorWindows, NoDrawingStateIsBuiltUntilTheEditorFirstOpens) {
  ASSERT_EQ(CWndOb::PaintTile(), nullptr);
  mvtest::InProcessEffect fx(PanelDocument(240, 160));
  MvVst* e = fx.effect();
  ASSERT_NE(e->getEditor(), nullptr);
  ERect* rect = nullptr;
  ASSERT_EQ(e->dispatcher(effEditGetRect, 0, 0, &rect, 0), 1);
  e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(CWndOb::PaintTile(), nullptr);
  ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1);
  e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
  EXPECT_NE(CWndOb::PaintTile(), nullptr);
  EXPECT_EQ(window_->Image().GetPixel(10, 10), CWndOb::kWindowColour);
  e->dispatcher(effEditClose, 0, 0, nullptr, 0);
  fx.Close();
  EXPECT_EQ(CWndOb::PaintTile(), nullptr);
}

TEST_F(EditorWindows, OpenPaintsThePanelAndCloseAndReopenRebuildIt) {
  mvtest::InProcessEffect fx(PanelDocument(240, 160));
  MvVst* e = fx.effect();
  auto* editor = static_cast<mv_vst_editor*>(e->getEditor());
  for (int round = 0; round < 10; ++round) {
    window_ = nullptr;
    ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1) << round;
    ASSERT_NE(window_, nullptr);
    EXPECT_TRUE(editor->IsOpen());
    EXPECT_EQ(window_->GetClientRect(), CRect(0, 0, 240, 160));
    e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    EXPECT_TRUE(window_->PendingRects().empty());
    EXPECT_EQ(window_->Image().GetPixel(0, 0), CWndOb::kWindowColour);
    EXPECT_EQ(window_->Image().GetPixel(239, 159), CWndOb::kWindowColour);
    e->dispatcher(effEditClose, 0, 0, nullptr, 0);
    EXPECT_FALSE(editor->IsOpen());
    EXPECT_EQ(editor->View().GetWnd(), nullptr);
  }
  // Some hosts open twice without closing: the first window goes away.
  ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1);
  ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1);
  EXPECT_EQ(editor->View().GetWnd(), window_);
  fx.Close();  // the host closes the effect with the editor open
}

// The plug-in container "Synth" holds two panel-only modules (control
// groups: their frames stay empty, 20 x 20 at their stored places).
std::vector<uint8_t> PanelObjectsDocument() {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  t.AddModule(synth, "IO Mod", "IO");
  t.Module(t.AddModule(synth, "Control Group", "A", "control_group_ob")).panel = {10, 20, 60, 120};
  t.Module(t.AddModule(synth, "Control Group", "B", "control_group_ob")).panel = {70, 30, 75, 35};
  DocHeader header;
  header.panel_width = 200;
  header.panel_height = 150;
  return docwriter::WriteDocument(t, root, header, 95710);
}

TEST_F(EditorWindows, PanelShowsAFrameForEveryPanelObjectOfThePluginContainer) {
  mvtest::InProcessEffect fx(PanelObjectsDocument());
  MvVst* e = fx.effect();
  auto* editor = static_cast<mv_vst_editor*>(e->getEditor());
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1);
    // No scrolling window in the editor: the container's view is the child.
    auto* view = dynamic_cast<CMyView*>(editor->View().GetChild());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetRect(), CRect(0, 0, 200, 150));
    std::vector<CRect> frames;
    auto it = view->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
      ASSERT_NE(dynamic_cast<control_frame2*>(it->CurrentItem()), nullptr);
      EXPECT_TRUE(it->CurrentItem()->IsOpen());
      frames.push_back(it->CurrentItem()->GetRect());
    }
    // Last added first in the container: "B" is on top.
    EXPECT_EQ(frames, (std::vector<CRect>{CRect(70, 30, 90, 50), CRect(10, 20, 30, 40)}));
    e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    EXPECT_TRUE(window_->PendingRects().empty());
    e->dispatcher(effEditClose, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->View().GetChild(), nullptr);
  }
}

TEST_F(EditorWindows, MessagesShowInTheOpenEditorAndAClickDismissesThem) {
  mvtest::InProcessEffect fx(PanelDocument(300, 120));
  MvVst* e = fx.effect();
  auto* editor = static_cast<mv_vst_editor*>(e->getEditor());
  MessageCapture messages;
  ShowUserMessage("before the editor opens");
  ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1);
  e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
  EXPECT_TRUE(editor->View().Messages().Lines().empty());
  std::thread poster([] { ShowUserMessage("from another thread"); });
  poster.join();
  ShowUserMessage("second");
  e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(editor->View().Messages().Lines(),
            (std::deque<std::string>{"from another thread", "second"}));
  // The sink still gets every message.
  EXPECT_EQ(messages.messages.size(), 3u);
  const COLORREF strip = EditorMessageBar::kBackground;
  EXPECT_EQ(window_->Image().GetPixel(298, 118), strip);
  EXPECT_EQ(window_->Image().GetPixel(298, 2), CWndOb::kWindowColour);
  window_->Client()->OnWindowLButtonDown(0, {150, 115});
  EXPECT_TRUE(editor->View().Messages().Lines().empty());
  e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(window_->Image().GetPixel(298, 118), CWndOb::kWindowColour);
  e->dispatcher(effEditClose, 0, 0, nullptr, 0);
  ShowUserMessage("after the editor closed");  // nobody shows it but the sink
  EXPECT_TRUE(editor->View().Messages().Lines().empty());
  EXPECT_EQ(messages.messages.size(), 4u);
}

TEST_F(EditorWindows, SpaceBarInThePanelStartsAndStopsTheEngine) {
  mvtest::InProcessEffect fx(PanelDocument(100, 100));
  fx.Start(44100.0f, 64);
  MvVst* e = fx.effect();
  ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1);
  ASSERT_TRUE(e->App().IsSoundEngineRunning());
  window_->Client()->OnWindowKeyDown(0x20, 0);
  EXPECT_FALSE(e->App().IsSoundEngineRunning());
  window_->Client()->OnWindowKeyDown(0x20, 0);
  EXPECT_TRUE(e->App().IsSoundEngineRunning());
  window_->Client()->OnWindowChar('a');  // nothing has the focus: the character goes nowhere
  e->dispatcher(effEditClose, 0, 0, nullptr, 0);
}

// The image widget shown for the widget module titled `title`.
CMyBmpCtrl2* FindImage(CVisualOb* visual, const char* title) {
  if (auto* image = dynamic_cast<CMyBmpCtrl2*>(visual)) {
    for (CVisualOb* v = image; v != nullptr; v = v->GetParent())
      if (v->GetDocOb() != nullptr) return v->GetDocOb()->GetTitle() == title ? image : nullptr;
    return nullptr;
  }
  auto it = visual->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next())
    if (CMyBmpCtrl2* found = FindImage(it->CurrentItem(), title)) return found;
  return nullptr;
}

// The demo patch's editor: the program strip's next arrow selects the next
// program, whose values the knobs show at the next idle.
TEST_F(EditorWindows, DemoProgramStripStepsToTheNextProgramAndTheKnobsFollow) {
  std::ifstream in(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc", std::ios::binary);
  const std::vector<uint8_t> doc{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
  ASSERT_FALSE(doc.empty());
  mvtest::InProcessEffect fx(doc);
  fx.Start(44100.0f, 64);
  MvVst* e = fx.effect();
  ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0), 1);
  e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(e->dispatcher(effGetProgram, 0, 0, nullptr, 0), 0);
  // The "Attack" knob: 1.5 of 10 in "Init Saw", 6.5 in "Soft Pad".
  auto* editor = static_cast<mv_vst_editor*>(e->getEditor());
  CMyBmpCtrl2* attack = FindImage(&editor->View(), "Attack Knob");
  ASSERT_NE(attack, nullptr);
  EXPECT_FLOAT_EQ(attack->GetValue(), 0.15f);
  // The next arrow, second in the strip's row of 16 x 16 buttons.
  window_->Client()->OnWindowLButtonDown(ui::kMouseLeft, CPoint(24, 12));
  window_->Client()->OnWindowLButtonUp(0, CPoint(24, 12));
  e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(e->dispatcher(effGetProgram, 0, 0, nullptr, 0), 1);
  char name[kVstMaxProgNameLen + 1] = {};
  e->dispatcher(effGetProgramName, 0, 0, name, 0);
  EXPECT_STREQ(name, "Soft Pad");
  EXPECT_FLOAT_EQ(attack->GetValue(), 0.65f);
  e->dispatcher(effEditClose, 0, 0, nullptr, 0);
}

// The real window: under an X server (CI runs the tests under Xvfb) the
// editor opens as a child of a host window, paints it, takes a key sent to
// it, and closes and reopens without leaving windows behind.
TEST(EditorOnX11, OpensAsAChildOfTheHostWindowAndClosesCleanly) {
  mvtest::XDisplayLock lock;
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) GTEST_SKIP() << "no X display";
  const ::Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 300, 200, 0, 0, 0);
  XMapWindow(x, host);
  XSync(x, False);
  auto children = [&] {
    ::Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    XQueryTree(x, host, &root, &parent, &list, &n);
    std::vector<::Window> v(list, list + n);
    if (list != nullptr) XFree(list);
    return v;
  };
  {
    mvtest::InProcessEffect fx(PanelDocument(120, 80));
    fx.Start(44100.0f, 64);
    MvVst* e = fx.effect();
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(host));
    for (int round = 0; round < 10; ++round) {
      ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, parent, 0), 1);
      ASSERT_EQ(children().size(), 1u);
      e->dispatcher(effEditClose, 0, 0, nullptr, 0);
      XSync(x, False);
      EXPECT_TRUE(children().empty()) << round;
    }
    ASSERT_EQ(e->dispatcher(effEditOpen, 0, 0, parent, 0), 1);
    const ::Window editor = children().at(0);
    e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    XSync(x, False);
    XImage* image = XGetImage(x, editor, 0, 0, 120, 80, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xffffff, 0xffffffu);
    EXPECT_EQ(XGetPixel(image, 119, 79) & 0xffffff, 0xffffffu);
    XDestroyImage(image);

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = x;
    key.xkey.window = editor;
    key.xkey.root = DefaultRootWindow(x);
    key.xkey.keycode = XKeysymToKeycode(x, XK_space);
    key.xkey.same_screen = True;
    ASSERT_TRUE(e->App().IsSoundEngineRunning());
    XSendEvent(x, editor, True, KeyPressMask, &key);
    XSync(x, False);
    e->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    EXPECT_FALSE(e->App().IsSoundEngineRunning());
    fx.Close();  // the effect goes with its editor open
    XSync(x, False);
    EXPECT_TRUE(children().empty());
  }
  XDestroyWindow(x, host);
  XCloseDisplay(x);
}

}  // namespace
