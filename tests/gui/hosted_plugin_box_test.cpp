// The box of a "VST Plugin" module on screen: "LOAD ERROR" without a
// plug-in; with one, the program selector (the current program's number
// and name, "EDIT" that opens the panel, the green arrow whose menu picks a
// program) and the context menu of the loaded plug-in. The test plug-in
// "Knobs" has four programs "a" to "d".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/modules/vst_plugin.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/owner_drawn.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/message_capture.h"
#include "tests/document/doc_test_util.h"
#include "widget_test_support.h"

namespace {

const std::string kKnobs = std::string(MV_BINARY_DIR) + "/tests/plugins/vst_knobs.so";

class HostedPluginBox : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallVisualAreaServices();
    InstallPanelVisuals();
    root_ = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    root_->SetDocument(&doc);
    module = dynamic_cast<Ctl_VST_Plugin*>(GetModuleRegistry().CreateDocObject("VST Plugin"));
    ASSERT_NE(module, nullptr);
    root_->AddChildNotify(module);
    previous_ = ui::SetMenuPresenter([this](const CMenu& menu, CPoint screen) {
      shown.push_back(menu);
      at.push_back(screen);
      return choice;
    });
  }
  void Show() {
    window_.skin.AddFont(std::make_unique<SkinFontInfo>(CString("tty"), CString("DejaVu Sans Mono"),
                                                        11, RGB(230, 230, 230)));
    // The box: the module's rectangle and menu.
    module->SetRect(kStructureView, visual_.GetRect());
    visual_.SetDocOb(module);
    window_.AddChild(&visual_, true);
    module->InitVisual(&visual_);
    win_ = window_.OpenOffscreen();
  }
  void TearDown() override {
    ui::SetMenuPresenter(previous_);
    window_.Close();
    visual_.DeleteOwnedChildren();
    window_.RemoveChild(&visual_);
  }
  gfx::Bitmap Snapshot() {
    win_->Update();
    gfx::Bitmap image;
    EXPECT_TRUE(win_->Image().ToBitmap(image));
    return image;
  }
  void ContextMenu(CPoint p) { win_->Client()->OnWindowContextMenu(p); }
  void Press(int x, int y) {
    win_->Client()->OnWindowLButtonDown(0, {x, y});
    win_->Client()->OnWindowLButtonUp(0, {x, y});
  }
  // Pixels of a text in the font's grey in a band of rows.
  int TextPixels(int top, int bottom) {
    win_->Update();
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 128; ++x) {
        const COLORREF c = win_->Image().GetPixel(x, y);
        n += (c & 0xFF) > 100 && (c >> 8 & 0xFF) > 100 ? 1 : 0;
      }
    return n;
  }
  std::vector<std::string> Items(const CMenu& menu) {
    std::vector<std::string> texts;
    for (const ui::MenuItem& item : menu.Items()) texts.push_back(item.text);
    return texts;
  }

  // Presses a test clock apart, so that no click is a double click.
  vtest::SpacedClock clock;
  MessageCapture messages;
  doctest::DocumentDouble doc;
  Ctl_VST_Plugin* module = nullptr;
  std::vector<CMenu> shown;
  std::vector<CPoint> at;
  int choice = 0;

 private:
  // The structure view, where the module's box is.
  struct StructureWindow : wtest::SkinWindow {
    using wtest::SkinWindow::SkinWindow;
    int GetViewType() override { return kStructureView; }
  };

  std::unique_ptr<CContainer> root_;
  StructureWindow window_{CRect(0, 0, 130, 52)};
  vtest::Box visual_{CRect(0, 0, 130, 52), 0};
  ui::OffscreenWindow* win_ = nullptr;
  ui::MenuPresenter previous_;
};

TEST_F(HostedPluginBox, WithoutAPlugInItShowsLoadErrorAndOffersNothing) {
  Show();
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "hosted_plugin_load_error"));
  Press(122, 4);  // where the program arrow would be
  EXPECT_TRUE(shown.empty());
  CMenu menu;
  module->BuildContextMenu(&menu, 0, 0, kStructureView);
  EXPECT_TRUE(menu.IsEmpty());
  module->OnCommand(Ctl_VST_Plugin::kCmdPanelEdit);
  EXPECT_TRUE(doc.views.empty());
}

TEST_F(HostedPluginBox, TheSelectorShowsTheProgramAndItsArrowPicksAnother) {
  ASSERT_TRUE(module->LoadPlugin(kKnobs));
  Show();
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "hosted_plugin_selector"));

  choice = kCmdProgramFirst + 2;
  Press(122, 4);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Items(shown[0]), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(at[0], CPoint(118, 2));
  EXPECT_EQ(module->GetCurrentProgram(), 2);
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "hosted_plugin_selector_c"));

  // Beside the arrow nothing opens; "EDIT" opens the module's panel.
  Press(117, 4);
  Press(122, 8);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(doc.views.empty());
  const CRect edit = module->EditBox();
  ASSERT_FALSE(edit.IsRectEmpty());
  EXPECT_EQ(edit.right, 126);
  EXPECT_EQ(edit.top, 20);
  Press(edit.left + 1, edit.top + 2);
  EXPECT_EQ(doc.views, (std::vector<int>{kPanelView}));
}

TEST_F(HostedPluginBox, TheContextMenuOffersThePanelAndTheFilesOfALoadedPlugIn) {
  ASSERT_TRUE(module->LoadPlugin(kKnobs));
  Show();
  choice = Ctl_VST_Plugin::kCmdPanelEdit;
  ContextMenu({60, 30});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Items(shown[0]),
            (std::vector<std::string>{"Panel Edit...", "", "Load Bank", "Save Bank", "Load Inst",
                                      "Save Inst", "Automation..."}));
  EXPECT_EQ(doc.views, (std::vector<int>{kPanelView}));
}

// A library rewritten on disk is loaded again by name; this copy is not
// in the data folder, so the box turns to "LOAD ERROR" and shows when the
// library was written.
TEST_F(HostedPluginBox, AReloadedLibraryShowsWhenItWasWritten) {
  const std::string copy =
      ::testing::TempDir() + "mv_box_knobs_" + std::to_string(getpid()) + ".so";
  std::filesystem::copy_file(kKnobs, copy, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(module->LoadPlugin(copy));
  Show();
  EXPECT_EQ(TextPixels(30, 42), 0);
  std::tm when{};
  when.tm_year = 120;
  when.tm_mday = 1;
  when.tm_hour = 7;
  when.tm_min = 5;
  when.tm_isdst = -1;
  const std::time_t t = std::mktime(&when);
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  module->OnFileUpdate();
  EXPECT_FALSE(module->Wrapper().IsLoaded());
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "hosted_plugin_created"));
  EXPECT_GT(TextPixels(30, 42), 20);
  std::filesystem::remove(copy);
}

}  // namespace
