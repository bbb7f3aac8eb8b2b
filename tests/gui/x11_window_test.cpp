// Popups of the real window: under an X server (CI runs the tests under
// Xvfb) a right click shows the object's menu as a popup on the screen at
// the click, drawn as the golden image shows; the pointer highlights items,
// a release on one sends its command, Escape or a press outside takes the
// menu down with no command, and showing it again and again leaves no
// window behind. A resting pointer shows the object's tooltip in a popup
// below it, drawn as off-screen, until the pointer leaves. Shift held
// with Tab reverses the focus order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/doc_ob.h"
#include "gui/framework/tool_tips.h"
#include "platform/gfx/png_image.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menu.h"
#include "platform/ui/popup_look.h"
#include "platform/ui/x11_window.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "visual_test_objects.h"
// Xlib last.
#include "x11_test_support.h"

namespace {

class MenuDoc : public CDocOb {
 public:
  explicit MenuDoc(CRect rect) : rect_(rect) {}
  CRect GetRect(int) override { return rect_; }
  void SetRect(int, const CRect& rect) override { rect_ = rect; }
  void BuildContextMenu(CMenu* menu, int, int, int) override {
    menu->AppendItem(501, "Properties...");
    menu->AppendItem(503, "Locked", true);
    menu->AppendSeparator();
    menu->AppendItem(502, "Disabled", false, false);
  }

 private:
  CRect rect_;
};

class CommandBox : public vtest::Box {
 public:
  CommandBox(CRect rect, MenuDoc* doc) : Box(rect, RGB(200, 220, 240)) {
    SetDocOb(doc);
    SetStyle(vstyle::kHasToolTip, true);
  }
  CString GetToolTipText() override { return "Opens the properties of the box"; }
  void OnMenuCommand(int id, int x, int y) override {
    commands.push_back(std::to_string(id) + " at " + std::to_string(x) + "," + std::to_string(y));
  }
  std::vector<std::string> commands;
};

class X11Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x) GTEST_SKIP() << "no X display";
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    host = x.Host(300, 200);
    root.AddChild(&box, true);
    std::string error;
    auto window = ui::X11Factory()(&root, CRect(0, 0, 200, 120), host, error);
    ASSERT_NE(window, nullptr) << error;
    root.AttachWindow(std::move(window));
    root.Open();
    root.GetWnd()->Update();
    editor = x.Children(host).at(0);
  }
  void TearDown() override {
    if (!x) return;
    root.Close();
    root.RemoveChild(&box);
    CVisualOb::SetClock(nullptr);
  }
  // Pumps our events as the host's idle does.
  void Idle() {
    XSync(x.get(), False);
    if (root.GetWnd() != nullptr) root.GetWnd()->Update();
  }
  ::Window RightClick(CPoint p) {
    x.Button(editor, ButtonPress, Button3, p);
    Idle();
    const std::vector<::Window> popups = x.Popups();
    return popups.size() == 1 ? popups[0] : 0;
  }
  // The middle of the menu's row `i`, in the popup.
  CPoint Row(int i) {
    auto dc = gfx::CDC::CreateImage(1, 1);
    CMenu menu;
    doc.BuildContextMenu(&menu, 0, 0, 128);
    const CRect r = ui::LayOutMenu(*dc, menu).rows.at(static_cast<std::size_t>(i));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  x11test::Connection x;
  ::Window host = 0, editor = 0;
  MenuDoc doc{CRect(50, 20, 150, 80)};
  CommandBox box{CRect(50, 20, 150, 80), &doc};
  vtest::Window root{CRect(0, 0, 200, 120)};
};

TEST_F(X11Window, RightClickShowsTheMenuAtTheClickAndAReleaseOnAnItemSendsIt) {
  const ::Window popup = RightClick({60, 30});
  ASSERT_NE(popup, 0u);
  const CRect r = x.ScreenRect(popup);
  EXPECT_EQ(r.TopLeft(), x.ScreenRect(editor).TopLeft() + CSize(60, 30));
  EXPECT_EQ(CVisualOb::GetMenuTarget(), &box);  // until the menu answers

  // The pointer over the first item lights it.
  x.Motion(popup, Row(0));
  Idle();
  EXPECT_TRUE(testsupport::MatchesGolden(x.Image(popup), "popup_menu_first_lit"));
  // Releases on the separator and on a greyed item choose nothing.
  x.Button(popup, ButtonRelease, Button1, Row(2));
  x.Button(popup, ButtonRelease, Button1, Row(3));
  Idle();
  EXPECT_TRUE(box.commands.empty());
  ASSERT_EQ(x.Popups().size(), 1u);

  x.Click(popup, Button1, Row(0));
  Idle();
  EXPECT_EQ(box.commands, (std::vector<std::string>{"501 at 10,10"}));
  EXPECT_TRUE(x.Popups().empty());
  EXPECT_EQ(CVisualOb::GetMenuTarget(), nullptr);
}

TEST_F(X11Window, KeysMoveTheHighlightEnterChoosesAndEscapeCancels) {
  ::Window popup = RightClick({60, 30});
  ASSERT_NE(popup, 0u);
  // The third Down skips the separator and the greyed item and wraps.
  for (int i = 0; i < 3; ++i) x.Key(popup, KeyPress, XK_Down);
  x.Key(popup, KeyPress, XK_Return);
  Idle();
  EXPECT_EQ(box.commands, (std::vector<std::string>{"501 at 10,10"}));

  popup = RightClick({60, 30});
  ASSERT_NE(popup, 0u);
  x.Key(popup, KeyPress, XK_Up);
  x.Key(popup, KeyPress, XK_Return);
  Idle();
  EXPECT_EQ(box.commands.size(), 2u);
  EXPECT_EQ(box.commands.back(), "503 at 10,10");

  popup = RightClick({60, 30});
  ASSERT_NE(popup, 0u);
  x.Key(popup, KeyPress, XK_Escape);
  Idle();
  EXPECT_TRUE(x.Popups().empty());
  EXPECT_EQ(box.commands.size(), 2u);
  EXPECT_EQ(CVisualOb::GetMenuTarget(), nullptr);
}

// Other clients' windows can vanish while a test walks the window tree (the
// display is shared): the walk goes on instead of ending the process.
TEST(X11TestSupport, AWindowThatVanishedHasNoChildren) {
  x11test::Connection x;
  if (!x) GTEST_SKIP() << "no X display";
  const ::Window w =
      XCreateSimpleWindow(x.get(), DefaultRootWindow(x.get()), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(x.get(), w);
  XSync(x.get(), False);
  EXPECT_TRUE(x.Children(w).empty());
  EXPECT_GE(x.CountWindows(DefaultRootWindow(x.get())), 1);
}

TEST_F(X11Window, APressOutsideCancelsAndRepeatedMenusLeaveNoWindowBehind) {
  // Counted among this client's windows only: other tests may share the
  // display.
  const ::Window first = RightClick({60, 30});
  ASSERT_NE(first, 0u);
  x.Button(first, ButtonPress, Button1, {-20, 40});
  Idle();
  const int before = x.CountClientWindows(DefaultRootWindow(x.get()), first);
  for (int round = 0; round < 20; ++round) {
    const ::Window popup = RightClick({60, 30});
    ASSERT_NE(popup, 0u) << round;
    // With the pointer grabbed, a press elsewhere arrives at the popup
    // outside its area.
    x.Button(popup, ButtonPress, Button1, {-20, 40});
    Idle();
    ASSERT_TRUE(x.Popups().empty()) << round;
  }
  EXPECT_TRUE(box.commands.empty());
  EXPECT_EQ(x.CountClientWindows(DefaultRootWindow(x.get()), first), before);
  // A right click outside any object shows nothing.
  EXPECT_EQ(RightClick({5, 5}), 0u);
}

TEST_F(X11Window, ClosingTheWindowWhileItsMenuShowsTakesTheMenuDown) {
  ASSERT_NE(RightClick({60, 30}), 0u);
  root.Close();
  EXPECT_TRUE(x.Popups().empty());
  EXPECT_EQ(CVisualOb::GetMenuTarget(), nullptr);
  EXPECT_FALSE(ui::IsPopupMenuShowing());
  EXPECT_TRUE(box.commands.empty());
}

TEST_F(X11Window, ARestingPointerShowsTheTooltipBelowItUntilThePointerLeaves) {
  x.Motion(editor, {60, 30});
  Idle();
  guitest::g_now += CToolTips::kDelayMs;
  CToolTips::Idle();
  std::vector<::Window> popups = x.Popups();
  ASSERT_EQ(popups.size(), 1u);
  const CRect tip = x.ScreenRect(popups[0]);
  EXPECT_EQ(tip.TopLeft(), x.ScreenRect(editor).TopLeft() + CSize(60, 30 + ui::kToolTipOffsetY));
  // Drawn as the off-screen tip.
  auto measure = gfx::CDC::CreateImage(1, 1);
  const ui::ToolTipLayout layout = ui::LayOutToolTip(*measure, "Opens the properties of the box");
  auto expected = gfx::CDC::CreateImage(layout.size.cx, layout.size.cy);
  ui::DrawToolTip(*expected, layout);
  const gfx::Bitmap shown = x.Image(popups[0]);
  ASSERT_EQ(CSize(shown.Width(), shown.Height()), layout.size);
  int worst = 0;
  for (int py = 0; py < shown.Height(); ++py)
    for (int px = 0; px < shown.Width(); ++px) {
      const std::uint32_t a = shown.Row32(py)[px];
      const COLORREF b = expected->GetPixel(px, py);
      worst = std::max({worst, std::abs(int((a >> 16) & 0xff) - int(b & 0xff)),
                        std::abs(int((a >> 8) & 0xff) - int((b >> 8) & 0xff)),
                        std::abs(int(a & 0xff) - int((b >> 16) & 0xff))});
    }
  EXPECT_LE(worst, testsupport::kGoldenTolerance);

  x.Crossing(editor, LeaveNotify);
  Idle();
  EXPECT_TRUE(x.Popups().empty());
  // Shown again, it goes with the window.
  x.Motion(editor, {60, 30});
  Idle();
  guitest::g_now += CToolTips::kDelayMs;
  CToolTips::Idle();
  ASSERT_EQ(x.Popups().size(), 1u);
  root.Close();
  EXPECT_TRUE(x.Popups().empty());
}

TEST_F(X11Window, TabWithShiftHeldMovesTheFocusBackwards) {
  vtest::Box a(CRect(0, 0, 10, 10), 0), b(CRect(10, 0, 20, 10), 0), c(CRect(20, 0, 30, 10), 0);
  int index = 0;
  for (vtest::Box* w : {&a, &b, &c}) {
    w->SetStyle(vstyle::kTakesFocus, true);
    w->SetTabIndex(index++);
    root.AddChild(w, true);
  }
  b.SetFocus();
  x.Key(editor, KeyPress, XK_Tab, ShiftMask);
  Idle();
  EXPECT_TRUE(ui::IsShiftDown());
  EXPECT_EQ(CVisualOb::GetFocusObject(), &a);
  x.Key(editor, KeyRelease, XK_Tab, ShiftMask);
  x.Key(editor, KeyRelease, XK_Shift_L, ShiftMask);  // Shift let go
  x.Key(editor, KeyPress, XK_Tab);
  x.Key(editor, KeyPress, XK_Tab);
  Idle();
  EXPECT_FALSE(ui::IsShiftDown());
  EXPECT_EQ(CVisualOb::GetFocusObject(), &c);
  for (vtest::Box* w : {&a, &b, &c}) root.RemoveChild(w);
}

}  // namespace
