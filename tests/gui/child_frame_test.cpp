// The child frame tells its view of the moves and resizes someone else
// made (the host, a window manager), with its client rectangle in its
// parent's coordinates and 0 for a move, 1 for a resize; its own
// SetPosition moves it without a word. Off-screen and with the real X11
// window under an X server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gui/framework/child_frame.h"
#include "platform/ui/window_factory.h"
#include "platform/ui/x11_window.h"
// Xlib last.
#include "x11_test_support.h"

namespace {

struct Report {
  CRect client;
  int change;
  bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os) {
  *os << "(" << r.client.left << "," << r.client.top << "," << r.client.right << ","
      << r.client.bottom << " change " << r.change << ")";
}

struct RecordingView : CChildFrame::View {
  void OnFrameRectChanged(const CRect& client, int change) override {
    reports.push_back({client, change});
  }
  std::vector<Report> reports;
};

class FactoryScope {
 public:
  explicit FactoryScope(ui::WindowFactory f) : previous_(ui::SetWindowFactory(std::move(f))) {}
  ~FactoryScope() { ui::SetWindowFactory(previous_); }

 private:
  ui::WindowFactory previous_;
};

}  // namespace

TEST(ChildFrame, OutsideMovesAndResizesAreToldToTheViewAndItsOwnPositioningIsNot) {
  ui::OffscreenWindow* window = nullptr;
  FactoryScope factory(ui::OffscreenFactory(&window));
  CChildFrame frame;
  RecordingView view;
  frame.SetView(&view);
  std::string error;
  ASSERT_TRUE(frame.Create(0, CRect(10, 20, 210, 170), error)) << error;
  ASSERT_NE(window, nullptr);

  struct Step {
    const char* what;
    CRect to;
    bool outside;
    std::vector<Report> told;
  };
  const Step steps[] = {
      {"moved by the host", {40, 50, 240, 200}, true, {{{40, 50, 240, 200}, 0}}},
      {"sized by the host", {40, 50, 340, 250}, true, {{{40, 50, 340, 250}, 1}}},
      {"moved and sized", {0, 0, 100, 80}, true, {{{0, 0, 100, 80}, 1}}},
      {"to where it is", {0, 0, 100, 80}, true, {}},
      {"SetPosition moves", {5, 6, 105, 86}, false, {}},
      {"SetPosition sizes", {5, 6, 305, 206}, false, {}},
  };
  for (const Step& s : steps) {
    view.reports.clear();
    if (s.outside)
      window->MoveFromOutside(s.to);
    else
      frame.SetPosition(s.to);
    EXPECT_EQ(view.reports, s.told) << s.what;
    EXPECT_EQ(window->GetWindowRect(), s.to) << s.what;
    EXPECT_EQ(frame.GetRect(), s.to) << s.what;
    EXPECT_EQ(frame.GetClientRect(), CRect(0, 0, s.to.Width(), s.to.Height())) << s.what;
  }
  // Without a view the frame still follows.
  frame.SetView(nullptr);
  window->MoveFromOutside(CRect(1, 1, 51, 51));
  EXPECT_EQ(frame.GetRect(), CRect(1, 1, 51, 51));
}

TEST(ChildFrame, TheRealWindowReportsTheHostsMovesButNotItsOwn) {
  x11test::Connection x;
  if (!x) GTEST_SKIP() << "no X display";
  FactoryScope factory(ui::X11Factory());
  const ::Window host = x.Host(400, 300);
  CChildFrame frame;
  RecordingView view;
  frame.SetView(&view);
  std::string error;
  ASSERT_TRUE(frame.Create(host, CRect(10, 20, 110, 100), error)) << error;
  const ::Window native = static_cast<::Window>(frame.GetWnd()->NativeHandle());
  // Reads the frame's events as the host's idle time does, until `n`
  // reports came or a bounded number of rounds passed.
  auto idle = [&](size_t n) {
    for (int round = 0; round < 40; ++round) {
      XSync(x.get(), False);
      frame.GetWnd()->Update();
      if (view.reports.size() >= n && round >= 4) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  auto in_host = [&] {
    CRect r = x.ScreenRect(native);
    const CRect h = x.ScreenRect(host);
    r.OffsetRect(-h.left, -h.top);
    return r;
  };
  idle(0);
  EXPECT_TRUE(view.reports.empty());

  // Two positionings in a row: neither confirmation is an outside move.
  frame.SetPosition(CRect(30, 30, 130, 110));
  frame.SetPosition(CRect(60, 40, 260, 190));
  idle(0);
  EXPECT_TRUE(view.reports.empty());
  EXPECT_EQ(in_host(), CRect(60, 40, 260, 190));

  XMoveWindow(x.get(), native, 15, 25);
  idle(1);
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0], (Report{{15, 25, 215, 175}, CChildFrame::kMoved}));

  view.reports.clear();
  XResizeWindow(x.get(), native, 120, 90);
  idle(1);
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0], (Report{{15, 25, 135, 115}, CChildFrame::kResized}));
  EXPECT_EQ(frame.GetClientRect(), CRect(0, 0, 120, 90));

  // Back where it was before the host moved it: still its own move.
  view.reports.clear();
  frame.SetPosition(CRect(60, 40, 260, 190));
  idle(0);
  EXPECT_TRUE(view.reports.empty());
  EXPECT_EQ(in_host(), CRect(60, 40, 260, 190));
  frame.Close();
}
