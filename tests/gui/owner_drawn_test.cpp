// Drawing areas of self-drawing modules: what reaches the client, how
// large an area asks to be, repaint requests, and the processor-load bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/framework/owner_drawn.h"
#include "visual_test_objects.h"

namespace {

// Checks draw areas made by CreateDrawArea and the CMyCpuLoadWnd bar by painting them offscreen. A
// Client stands in for a self-drawing module: it logs the input and the open and close calls it
// gets and counts its paints, so a test can compare what arrived with what was sent to the window.
// The main draw area test runs once windowed and once windowless. The load bar needs no window and
// paints straight into an image.
constexpr COLORREF kPaint = RGB(30, 120, 200);

class Client : public hasOwnerDrawn, public Notifier {
 public:
  void OnLButtonDown(void*, unsigned, int x, int y) override {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnLButtonUp(void*, unsigned, int, int) override { log.push_back("up"); }
  void OnMouseMove(void*, unsigned, int, int) override { log.push_back("move"); }
  void OnKeyDown(void*, unsigned key, unsigned, unsigned) override {
    log.push_back("key " + std::to_string(key));
  }
  void OnPaint(void*, void* dc) override {
    ++paints;
    // The fill is far larger than the 40 x 30 area, so only clipping keeps it off the holder
    // around it.
    static_cast<CDC*>(dc)->FillSolidRect(CRect(0, 0, 1000, 1000), kPaint);  // clipped
  }
  void OnDrawAreaOpened(void*) override { log.push_back("opened"); }
  void OnDrawAreaClosed(void*) override { log.push_back("closed"); }
  void GetDefaultSize(OwnerDrawSize& size) override { size = {40, 30}; }
  std::vector<std::string> log;
  int paints = 0;
};

class DrawAreas : public ::testing::TestWithParam<bool> {
 protected:
  vtest::SpacedClock clock;
};

TEST_P(DrawAreas, ClientPaintsItsAreaAndGetsInputOnceAndItsOpenAndClose) {
  const bool windowed = GetParam();
  Client client;
  vtest::Window root(CRect(0, 0, 100, 80));
  vtest::Box holder(CRect(10, 10, 90, 70), RGB(255, 255, 255));
  root.AddChild(&holder, true);
  CVisualOb* area = CreateDrawArea(&client, &client, windowed, &holder);
  EXPECT_EQ(area->GetRect(), CRect(0, 0, 40, 30));
  EXPECT_EQ(area->GetDesiredSize(), CSize(40, 30));
  EXPECT_TRUE(area->TestStyle(kDrawAreaStyle));
  ui::OffscreenWindow* win = root.OpenOffscreen();
  win->Update();
  // The holder starts at (10, 10) and the area at its corner, so the area covers columns 10 to 49
  // and rows 10 to 39 of the window.
  EXPECT_EQ(win->Image().GetPixel(10, 10), kPaint);
  EXPECT_EQ(win->Image().GetPixel(49, 39), kPaint);
  EXPECT_EQ(win->Image().GetPixel(50, 40), RGB(255, 255, 255));  // clipped to the area

  // The client gets coordinates relative to its area: (15, 12) less the origin (10, 10) is 5,2.
  win->Client()->OnWindowLButtonDown(0, {15, 12});
  win->Client()->OnWindowMouseMove(0, {16, 12});
  area->SetFocus();
  win->Client()->OnWindowKeyDown(0x41, 0);
  // The whole log is compared, so an event delivered twice, or in another order, fails here. Key
  // 0x41 is 65.
  EXPECT_EQ(client.log, (std::vector<std::string>{"opened", "down 5,2", "move", "key 65"}));

  const int paints = client.paints;
  client.Notify(notify::kRepaint);
  ASSERT_FALSE(win->PendingRects().empty());
  win->Update();
  EXPECT_GT(client.paints, paints);

  root.Close();
  EXPECT_EQ(client.log.back(), "closed");
  EXPECT_EQ(std::count(client.log.begin(), client.log.end(), "closed"), 1);
  // The holder is declared after root and so destroyed before it; root must not keep a pointer to
  // it.
  root.RemoveChild(&holder);
}

INSTANTIATE_TEST_SUITE_P(WindowedAndWindowless, DrawAreas, ::testing::Bool());

TEST(DrawAreasInFrames, AnAreaInAKeepSizeParentAsksForOnePixel) {
  for (const bool windowed : {true, false}) {
    Client client;
    vtest::Box frame(CRect(0, 0, 80, 60), 0);
    frame.SetStyle(vstyle::kKeepSize, true);
    CVisualOb* area = CreateDrawArea(&client, nullptr, windowed, &frame);
    EXPECT_EQ(area->GetDesiredSize(), CSize(1, 1));
    frame.DeleteChild(area);
  }
}

TEST(CpuLoadBar, FillsUpToTheLoadAndBlackAfterAGap) {
  struct Case {
    float load;
    int x;
    COLORREF colour;
  };
  // At 50.5 the columns up to 49 are coloured, 50 is a gap in the button face colour, black starts
  // at 51, and column 100 is past the end of the bar.
  const Case cases[] = {
      {100.0f, 0, RGB(255, 55, 0)},
      {100.0f, 99, RGB(255, 55, 0)},
      {0.0f, 0, CMyCpuLoadWnd::kButtonFace},
      {0.0f, 1, 0},
      {0.0f, 99, 0},
      {50.5f, 49, RGB(205, 154, 0)},
      {50.5f, 50, CMyCpuLoadWnd::kButtonFace},
      {50.5f, 51, 0},
      {50.5f, 100, CMyCpuLoadWnd::kButtonFace},
  };
  for (const Case& c : cases) {
    CMyCpuLoadWnd bar;
    bar.SetRect(CRect(0, 0, 110, 20));
    bar.SetLoad(c.load);
    EXPECT_EQ(bar.GetLoad(), c.load);
    auto dc = gfx::CDC::CreateImage(110, 20);
    bar.PaintBackground(dc.get());
    EXPECT_EQ(dc->GetPixel(c.x, 10), c.colour) << c.load << " at " << c.x;
    EXPECT_EQ(dc->GetPixel(c.x, 3), CMyCpuLoadWnd::kButtonFace) << c.load;
  }
}

}  // namespace
