// The monitors' console on the panel: the last seven lines, one every 12
// pixels, repainted when new lines arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "document/modules/console_control.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/owner_drawn.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "visual_test_objects.h"

namespace {

// Rows of the area (counted from its top, as far as the window shows it)
// holding any pixel that is not the screen's background.
std::vector<int> InkedRows(ui::OffscreenWindow* win, const CRect& area, int width, int height) {
  std::vector<int> rows;
  for (int y = area.top; y < std::min<int>(area.bottom, height); ++y)
    for (int x = area.left; x < std::min<int>(area.right, width); ++x)
      if (win->Image().GetPixel(x, y) != CMyOwnerDrawn::kBackground) {
        rows.push_back(y - area.top);
        break;
      }
  return rows;
}

TEST(ConsolePanel, ShowsTheLastSevenLinesWrittenWhileClosedAndFollowsNewOnes) {
  InstallPanelVisuals();
  InstallVisualAreaServices();
  std::unique_ptr<Ctl_tty> tty(
      DYNAMIC_DOWNCAST(Ctl_tty, GetModuleRegistry().CreateDocObject("Monitor")));
  ASSERT_NE(tty, nullptr);
  for (int i = 1; i <= 10; ++i) tty->AddLine("line " + std::to_string(i) + "\n");
  tty->Refresh();  // the editor is closed: the lines still move

  vtest::Window root(CRect(0, 0, 200, 100));
  vtest::Box holder(CRect(0, 0, 200, 100), RGB(255, 255, 255));
  root.AddChild(&holder, true);
  tty->InitVisual(&holder);
  // The drawing area, under the title line.
  CVisualOb* area = *holder.children_.begin();
  EXPECT_EQ(area->GetDesiredSize(), CSize(200, 100));
  area->SetRect(CRect(CPoint(0, area->GetRect().top), CSize(200, 100 - area->GetRect().top)));
  ui::OffscreenWindow* win = root.OpenOffscreen();
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "console_last_lines"));
  const std::vector<int> rows = InkedRows(win, area->GetRect(), 200, 100);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.front(), 12);
  EXPECT_GE(rows.back(), 72);  // the seventh line
  EXPECT_LT(rows.back(), 84);  // no eighth

  tty->AddLine("<CLS>");
  tty->AddLine("after");
  tty->Refresh();
  ASSERT_FALSE(win->PendingRects().empty());
  win->Update();
  const std::vector<int> after = InkedRows(win, area->GetRect(), 200, 100);
  ASSERT_FALSE(after.empty());
  EXPECT_LT(after.back(), 12);  // one line left

  root.Close();
  root.RemoveChild(&holder);
}

}  // namespace
