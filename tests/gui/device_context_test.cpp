// The cairo device context draws with GDI's pixel rules (half-open
// rectangles, line end points left out, viewport origin and clipping) and
// its off-screen image matches a stored snapshot.
#include "platform/gfx/device_context.h"

#include <gtest/gtest.h>

#include "support/golden_image.h"

using gfx::CDC;

namespace {

TEST(DeviceContext, RectanglesLinesOriginAndClipFollowGdiPixelRules) {
  auto dc = CDC::CreateImage(20, 20);
  ASSERT_TRUE(dc);
  dc->FillSolidRect(CRect(2, 2, 5, 4), RGB(255, 0, 0));
  EXPECT_EQ(dc->GetPixel(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(dc->GetPixel(4, 3), RGB(255, 0, 0));
  EXPECT_EQ(dc->GetPixel(5, 3), 0u);  // right and bottom edges are outside
  EXPECT_EQ(dc->GetPixel(4, 4), 0u);

  dc->SetPen(RGB(0, 255, 0));
  dc->MoveTo(0, 10);
  dc->LineTo(6, 10);
  EXPECT_EQ(dc->GetPixel(0, 10), RGB(0, 255, 0));
  EXPECT_EQ(dc->GetPixel(5, 10), RGB(0, 255, 0));
  EXPECT_EQ(dc->GetPixel(6, 10), 0u);  // end point not drawn
  dc->MoveTo(12, 6);
  dc->LineTo(12, 0);  // upwards: start drawn, end left out
  EXPECT_EQ(dc->GetPixel(12, 6), RGB(0, 255, 0));
  EXPECT_EQ(dc->GetPixel(12, 1), RGB(0, 255, 0));
  EXPECT_EQ(dc->GetPixel(12, 0), 0u);

  dc->SetViewportOrg({10, 10});
  dc->IntersectClipRect(CRect(0, 0, 3, 3));
  EXPECT_EQ(dc->GetClipBox(), CRect(0, 0, 3, 3));
  EXPECT_TRUE(dc->RectVisible(CRect(2, 2, 8, 8)));
  EXPECT_FALSE(dc->RectVisible(CRect(3, 0, 8, 8)));
  dc->FillSolidRect(CRect(-5, -5, 20, 20), RGB(0, 0, 255));
  EXPECT_EQ(dc->GetPixel(10, 10), RGB(0, 0, 255));
  EXPECT_EQ(dc->GetPixel(12, 12), RGB(0, 0, 255));
  EXPECT_EQ(dc->GetPixel(13, 12), 0u);  // clipped
  EXPECT_EQ(dc->GetPixel(9, 10), 0u);
}

TEST(DeviceContext, SaveAndRestoreBringBackOriginAndClip) {
  auto dc = CDC::CreateImage(10, 10);
  dc->SaveDC();
  dc->SetViewportOrg({4, 4});
  dc->IntersectClipRect(CRect(0, 0, 1, 1));
  dc->RestoreDC();
  EXPECT_EQ(dc->GetViewportOrg(), CPoint(0, 0));
  EXPECT_EQ(dc->GetClipBox(), CRect(0, 0, 10, 10));
}

TEST(DeviceContext, AbsurdSizesAreClampedBeforeAllocating) {
  auto huge = CDC::CreateImage(2000000000, -7);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->Width(), gfx::kMaxSurfaceSide);
  EXPECT_EQ(huge->Height(), 1);
}

TEST(DeviceContext, DrawingSnapshotMatchesGolden) {
  auto dc = CDC::CreateImage(96, 48);
  dc->FillSolidRect(CRect(0, 0, 96, 48), RGB(212, 208, 200));
  dc->SetPen(RGB(0, 0, 128));
  dc->SetBrush(RGB(255, 255, 255));
  dc->Rectangle(CRect(4, 4, 40, 24));
  dc->Polygon({{50, 20}, {70, 4}, {90, 20}});
  dc->SetBrush(RGB(200, 0, 0));
  dc->Ellipse(CRect(4, 28, 20, 44));
  dc->MoveTo(24, 30);
  dc->LineTo(44, 44);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetFont("A Font Nobody Has", 11);  // falls back to the system face
  dc->DrawText("Gain", CRect(48, 26, 94, 46), CDC::kAlignCentre | CDC::kVCentre);
  gfx::Bitmap image;
  ASSERT_TRUE(dc->ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "device_context_shapes"));
}

// Ink of a rectangle: the summed darkness of its pixels on white.
long Ink(CDC& dc, const CRect& r) {
  long ink = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) ink += 255 - static_cast<long>(dc.GetPixel(x, y) & 0xff);
  return ink;
}

// Each face a skin font can ask for, one row each: the light weight draws
// thinner strokes than the normal one and the bold thicker, italic leans,
// underline adds a bar below the baseline; the rows match a snapshot.
TEST(DeviceContext, FontFacesDrawAsAsked) {
  using gfx::FontWeight;
  struct Row {
    FontWeight weight;
    bool italic, underline;
  } rows[] = {
      {FontWeight::kNormal, false, false}, {FontWeight::kLight, false, false},
      {FontWeight::kBold, false, false},   {FontWeight::kNormal, true, false},
      {FontWeight::kBold, true, false},    {FontWeight::kLight, true, false},
      {FontWeight::kNormal, false, true},
  };
  constexpr int kRow = 22;
  auto dc = CDC::CreateImage(150, kRow * 7);
  dc->FillSolidRect(CRect(0, 0, 150, kRow * 7), RGB(255, 255, 255));
  dc->SetTextColor(RGB(0, 0, 0));
  long ink[7];
  for (int i = 0; i < 7; ++i) {
    gfx::TextFont font;
    font.family = "DejaVu Sans";
    font.height = 16;
    font.weight = rows[i].weight;
    font.italic = rows[i].italic;
    font.underline = rows[i].underline;
    dc->SetFont(font);
    EXPECT_EQ(dc->GetFont().weight, rows[i].weight);
    dc->TextOut(4, i * kRow + 2, "Level 42");
    ink[i] = Ink(*dc, CRect(0, i * kRow, 150, (i + 1) * kRow));
  }
  EXPECT_LT(ink[1], ink[0] * 9 / 10);   // light
  EXPECT_GT(ink[2], ink[0] * 11 / 10);  // bold
  EXPECT_GT(ink[6], ink[0]);            // underlined
  // Italic leans: the same ink, shifted right at the top of the letters.
  EXPECT_NEAR(ink[3], ink[0], ink[0] / 10);
  gfx::Bitmap image;
  ASSERT_TRUE(dc->ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "device_context_font_faces"));

  // SaveDC and RestoreDC keep the whole face.
  dc->SaveDC();
  dc->SetFont("DejaVu Serif", 9);
  dc->RestoreDC();
  EXPECT_EQ(dc->GetFont().weight, FontWeight::kNormal);
  EXPECT_TRUE(dc->GetFont().underline);
}

}  // namespace
