// The panel group's visual: the frame drawn from the skin image "lines" at
// the places its geometry gives, the title gap, hits only on the frame
// band, a title change repainting, and no visual without the image.
#include <gtest/gtest.h>

#include <memory>

#include "gui/controls/panel_controls/panel_box_wnd.h"
#include "gui/framework/skins/skin_registry.h"
#include "support/golden_image.h"
#include "support/message_capture.h"
#include "visual_test_objects.h"

namespace {

// Colours of the parts of the test image "lines" (25 x 25, frame 20 x 20,
// line ends 5): corner block, horizontal strip, vertical strip.
constexpr std::uint32_t kCorner = 0xC02020;
constexpr std::uint32_t kRightEnd = 0x20A020;
constexpr std::uint32_t kHorizontal = 0x208020;
constexpr std::uint32_t kLeftEnd = 0x206020;
constexpr std::uint32_t kVertical = 0x2020C0;

CAnimBitmap* LinesImage() {
  gfx::Bitmap b;
  b.Allocate(25, 25, gfx::PixelFormat::Argb32);
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 25; ++x) {
      std::uint32_t c = 0xFF000000u;  // transparent
      if (x < 20 && y < 20) c = kCorner;
      if (x < 20 && y >= 20) c = x < 5 ? kRightEnd : x >= 15 ? kLeftEnd : kHorizontal;
      if (x >= 20 && y < 20) c = kVertical;
      b.Row32(y)[x] = c;
    }
  }
  auto* image = new CAnimBitmap(CString("lines"), 0);
  image->SetPixels(std::move(b));
  image->ApplySideCarText("frame_size 20 20\nline_end_length 5");
  return image;
}

class Panel : public vtest::Window {
 public:
  Panel(CRect rect, SkinInfo* skin) : vtest::Window(rect), skin_(skin) {}
  SkinInfo* GetSkin() override { return skin_; }
  int GetViewType() override { return kPanelView; }
  SkinInfo* skin_;
};

class PanelGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_ = registry_.AddSkin(std::make_unique<SkinInfo>(&registry_, CString("test"), 0));
    skin_->AddBitmap(LinesImage());
    skin_->ReadFontFile("FONT_CATEGORY panel_group\nfont-family 'DejaVu Sans'\nfont-color 0",
                        {"DejaVu Sans"});
    box_.SetRect(kPanelView, CRect(10, 10, 210, 160));
  }
  std::uint32_t Pixel(ui::OffscreenWindow* win, int x, int y) {
    const COLORREF c = win->Image().GetPixel(x, y);
    return (c & 0xff) << 16 | (c & 0xff00) | ((c >> 16) & 0xff);
  }

  SkinRegistry registry_;
  SkinInfo* skin_ = nullptr;
  CPanelBox2 box_;
};

TEST_F(PanelGroup, FrameAndTitleAtTheirPlaces) {
  Panel panel(CRect(0, 0, 220, 170), skin_);
  vtest::Box background(CRect(0, 0, 220, 170), RGB(255, 255, 255));
  auto* group = new CPanelBoxWnd(&box_);
  panel.AddChild(&background, true);
  panel.AddChild(group, true);
  ui::OffscreenWindow* win = panel.OpenOffscreen();
  ASSERT_TRUE(group->IsOpen());
  win->Update();
  // T = 5, corners 10 x 10; the top edge drops by 2 x (H / 4).
  const int h = static_cast<int>(skin_->GetFontInfo("panel_group")->GetCharSize().cy);
  const int top = 10 + 2 + 2 * (h / 4);
  EXPECT_EQ(Pixel(win, 10 + 2, top), kCorner);
  EXPECT_EQ(Pixel(win, 10 + 188, top), kCorner);
  EXPECT_EQ(Pixel(win, 10 + 196, 10 + 146), kCorner);
  EXPECT_EQ(Pixel(win, 10 + 1, top), 0xFFFFFFu);
  EXPECT_EQ(Pixel(win, 10 + 100, 10 + 143), kHorizontal);  // bottom edge
  EXPECT_EQ(Pixel(win, 10 + 100, 10 + 142), 0xFFFFFFu);
  EXPECT_EQ(Pixel(win, 10 + 193, top + 40), kVertical);  // right edge at R - T
  EXPECT_EQ(Pixel(win, 10 + 2, top + 40), kVertical);    // left edge at L
  EXPECT_EQ(Pixel(win, 10 + 12, top), kLeftEnd);         // after the left corner
  EXPECT_EQ(Pixel(win, 10 + 180, top), kHorizontal);     // the top edge goes on
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "panel_group_titled"));

  // An empty title: an unbroken top edge from L + CW, repainted on code 10.
  box_.SetTitle(CString());
  ASSERT_FALSE(win->PendingRects().empty());
  win->Update();
  EXPECT_EQ(Pixel(win, 10 + 12, top), kHorizontal);
  EXPECT_EQ(Pixel(win, 10 + 40, top), kHorizontal);

  // Hits: the frame band only.
  EXPECT_TRUE(group->HitTest(CPoint(3, 80)));
  EXPECT_TRUE(group->HitTest(CPoint(197, 80)));
  EXPECT_FALSE(group->HitTest(CPoint(100, 75)));
  EXPECT_FALSE(group->HitTest(CPoint(-1, 80)));
  panel.Close();
}

// A title longer than the frame is cut short before the right line end,
// and the top edge goes on after it up to the corner.
TEST_F(PanelGroup, LongTitleStaysInsideTheFrame) {
  box_.SetRect(kPanelView, CRect(10, 10, 110, 110));
  const int h = static_cast<int>(skin_->GetFontInfo("panel_group")->GetCharSize().cy);
  const int top = 10 + 2 + 2 * (h / 4);
  for (const char* title : {"Brightness and resonance of the filter", "Tiny"}) {
    box_.SetTitle(CString(title));
    Panel panel(CRect(0, 0, 220, 170), skin_);
    vtest::Box background(CRect(0, 0, 220, 170), RGB(255, 255, 255));
    panel.AddChild(&background, true);
    panel.AddChild(new CPanelBoxWnd(&box_), true);
    ui::OffscreenWindow* win = panel.OpenOffscreen();
    win->Update();
    // L = 2, R = 98, CW = 10, E = 5: the text (black, the only dark
    // colour here) ends by R - CW - 2E = 78.
    auto dark = [&](int x, int y) {
      const std::uint32_t p = Pixel(win, x, y);
      return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    };
    bool inked = false;
    for (int y = 10; y < 10 + h + 4; ++y) {
      for (int x = 10 + 78; x < 220; ++x)
        ASSERT_FALSE(dark(x, y)) << title << " at " << x << "," << y;
      // Text reaches the end of its room only when it had to be cut.
      for (int x = 10 + 60; x < 10 + 78; ++x) inked = inked || dark(x, y);
    }
    EXPECT_EQ(inked, std::string(title) != "Tiny") << title;
    // The right line end, then the edge up to the top-right corner.
    bool right_end = false;
    for (int x = 10 + 30; x <= 10 + 83; ++x)
      right_end = right_end || Pixel(win, x, top) == kRightEnd;
    EXPECT_TRUE(right_end) << title;
    EXPECT_NE(Pixel(win, 10 + 87, top), 0xFFFFFFu) << title;
    panel.Close();
    panel.RemoveChild(&background);
  }
}

TEST_F(PanelGroup, NoLinesImageNoVisual) {
  SkinInfo bare(&registry_, CString("bare"), 0);
  // "lines" missing everywhere: the look-up reports it once and the
  // visual stays closed and unsubscribed.
  registry_.SetRootFolder(CString("/nonexistent/"));
  MessageCapture messages;
  Panel panel(CRect(0, 0, 220, 170), &bare);
  auto* group = new CPanelBoxWnd(&box_);
  panel.AddChild(group, true);
  panel.OpenOffscreen();
  EXPECT_FALSE(group->IsOpen());
  EXPECT_FALSE(group->HitTest(CPoint(3, 80)));
  EXPECT_FALSE(box_.Contains(group));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0],
            "Error Loading Image.  Check this file exists: /nonexistent/default/lines.bmp");
  panel.Close();  // deletes the owned visual
}

}  // namespace
