// The panel view's skin background: the image "background" of the
// container's skin repeated over the panel when its side-car says "tiled",
// else drawn once in the top-left corner with the window colour around it;
// a skin change takes the new skin's image. Its context menu offers
// "About..." only for a document with an about text, which opens the about
// box over the panel without blocking; "OK" or a key closes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/document_services.h"
#include "document/visual_hooks.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/container_view.h"
#include "gui/framework/dialogs/about_dialog.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/skins/skin_registry.h"
#include "gui/framework/widget_keys.h"
#include "platform/ui/menu.h"
#include "support/golden_image.h"
#include "support/message_capture.h"
#include "test_clock.h"
#include "visual_test_objects.h"

namespace {

// 40 x 30: four quadrants of colour, the bottom row half transparent.
CAnimBitmap* Background(const char* side_car) {
  gfx::Bitmap b;
  b.Allocate(40, 30, gfx::PixelFormat::Argb32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      std::uint32_t c =
          x < 20 ? (y < 15 ? 0x3060A0u : 0xE0C040u) : (y < 15 ? 0x40A040u : 0xA03030u);
      if (y == 29) c |= 0x80000000u;
      b.Row32(y)[x] = c;
    }
  auto* image = new CAnimBitmap(CString("background"), 0);
  image->SetPixels(std::move(b));
  image->ApplySideCarText(side_car);
  return image;
}

class AboutDocument : public DocumentServices {
 public:
  void SetModifiedFlag(bool) override {}
  void OpenView(CDocOb*, int, const CString&, int) override {}
  void ShowHelpPage(const CString&) override {}
  CString GetIdText() override { return CString("AbTx"); }
  bool IsSoundEngineRunning() override { return false; }
  void StartSoundEngine() override {}
  void StopSoundEngine() override {}
  void AddIdleObject(CDocOb*) override {}
  void RemoveIdleObject(CDocOb*) override {}
  bool PromptForFile(bool, const CString&, CString&) override { return false; }
  CString MakeFullPath(const CString& name, const CString&) override { return name; }
  CString GetAboutText() override { return CString(about); }
  std::string about;
};

class PanelRoot : public vtest::Window {
 public:
  explicit PanelRoot(CRect rect) : Window(rect) { SetStyle(vstyle::kNoScrollingWindow, true); }
  int GetViewType() override { return kPanelView; }
};

// Side-car texts: repeated, and drawn once cut to 30 x 20.
constexpr const char* kTiled = "tiled tile\nframe_size 40 30";
constexpr const char* kOnce = "frame_size 30 20";

// Skins live in the process-wide registry, each under a name of its own.
SkinInfo* SkinWith(const char* name, const char* side_car) {
  SkinRegistry& registry = SkinRegistry::Instance();
  if (SkinInfo* held = registry.FindSkin(name); held != nullptr && held->GetName().str() == name)
    return held;
  SkinInfo* skin = registry.AddSkin(std::make_unique<SkinInfo>(&registry, CString(name), 0));
  if (side_car != nullptr) skin->AddBitmap(Background(side_car));
  return skin;
}

class PanelBackground : public ::testing::Test {
 protected:
  void SetUp() override { InstallPanelVisuals(); }
  // Opens the container's panel in a window of `size`.
  ui::OffscreenWindow* Open(PanelRoot& root) {
    container.DecoratePanel(&root);
    view = dynamic_cast<CMyView*>(root.children_.front());
    view->SetRect(root.GetRect());
    ui::OffscreenWindow* win = root.OpenOffscreen();
    win->Update();
    return win;
  }
  static COLORREF At(ui::OffscreenWindow* win, int x, int y) { return win->Image().GetPixel(x, y); }

  CContainer container;
  CMyView* view = nullptr;
};

TEST_F(PanelBackground, TiledImageRepeatsOverThePanel) {
  SkinWith("bg tiled", kTiled);
  container.SetSkinName(CString("bg tiled"));
  PanelRoot root(CRect(0, 0, 150, 100));
  ui::OffscreenWindow* win = Open(root);
  for (const CPoint p : {CPoint(5, 5), CPoint(25, 20), CPoint(33, 10), CPoint(10, 29)}) {
    EXPECT_EQ(At(win, p.x + 40, p.y), At(win, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(At(win, p.x + 80, p.y + 60), At(win, p.x, p.y)) << p.x << "," << p.y;
  }
  EXPECT_EQ(At(win, 5, 5), RGB(0x30, 0x60, 0xA0));
  // Pixels that are not fully opaque draw black.
  EXPECT_EQ(At(win, 5, 29), RGB(0, 0, 0));

  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "panel_background_tiled"));

  // A repaint of one rectangle inside the panel keeps the pattern's phase.
  view->InvalidateRect(50, 35, 90, 70);
  win->Update();
  EXPECT_EQ(At(win, 65, 40), At(win, 25, 10));
  root.Close();
}

TEST_F(PanelBackground, UntiledImageIsDrawnOnceWithTheWindowColourAround) {
  SkinWith("bg once", kOnce);
  container.SetSkinName(CString("bg once"));
  PanelRoot root(CRect(0, 0, 100, 60));
  ui::OffscreenWindow* win = Open(root);
  // The side-car's frame size cuts the image to 30 x 20.
  EXPECT_EQ(At(win, 5, 5), RGB(0x30, 0x60, 0xA0));
  EXPECT_EQ(At(win, 25, 5), RGB(0x40, 0xA0, 0x40));
  EXPECT_EQ(At(win, 5, 17), RGB(0xE0, 0xC0, 0x40));
  for (const CPoint p : {CPoint(35, 5), CPoint(35, 18), CPoint(5, 25), CPoint(99, 59)})
    EXPECT_EQ(At(win, p.x, p.y), RGB(255, 255, 255)) << p.x << "," << p.y;
  root.Close();
}

TEST_F(PanelBackground, SkinWithoutBackgroundPaintsTheWindowColourAndSkinChangeReloads) {
  MessageCapture capture;
  SkinWith("bg none", nullptr);
  SkinInfo* tiled = SkinWith("bg tiled", kTiled);
  container.SetSkinName(CString("bg none"));
  PanelRoot root(CRect(0, 0, 80, 50));
  ui::OffscreenWindow* win = Open(root);
  EXPECT_EQ(view->GetBackground(), nullptr);
  EXPECT_EQ(At(win, 60, 40), RGB(255, 255, 255));

  CAnimBitmap* image = tiled->FindHeldBitmap("background");
  const int refs = image->RefCount();
  container.SetSkinName(CString("bg tiled"));
  container.NotifySafe(notify::kSkinChanged);
  EXPECT_EQ(view->GetBackground(), image);
  EXPECT_EQ(image->RefCount(), refs + 1);
  win->Update();
  EXPECT_EQ(At(win, 45, 5), RGB(0x30, 0x60, 0xA0));
  root.Close();  // the owned view goes, and its reference with it
  EXPECT_EQ(image->RefCount(), refs);
}

TEST_F(PanelBackground, AboutItemOnlyWithAnAboutText) {
  AboutDocument doc;
  container.SetDocument(&doc);
  SkinWith("bg none", nullptr);
  container.SetSkinName(CString("bg none"));
  std::vector<CMenu> shown;
  int choice = CMyView::kAboutCommand;
  ui::MenuPresenter previous = ui::SetMenuPresenter([&](const CMenu& menu, CPoint) {
    shown.push_back(menu);
    return choice;
  });
  PanelRoot root(CRect(0, 0, 80, 50));
  std::vector<std::string> load_messages;  // the skin's missing image, once per process
  ui::OffscreenWindow* win = nullptr;
  {
    MessageCapture loading(&load_messages);
    win = Open(root);
  }
  MessageCapture capture;

  win->Client()->OnWindowContextMenu({10, 10});
  EXPECT_TRUE(shown.empty() || shown.back().IsEmpty());
  EXPECT_TRUE(capture.messages.empty());

  doc.about = "Test patch\nby nobody";
  shown.clear();
  win->Client()->OnWindowContextMenu({10, 10});
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].Items().size(), 1u);
  EXPECT_EQ(shown[0].TextOf(CMyView::kAboutCommand), "About...");
  // The about box shows the text; nothing goes to the message sink.
  const auto* box = dynamic_cast<dlg_vst_about*>(root.children_.front());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetText().str(), "Test patch\nby nobody");
  EXPECT_TRUE(capture.messages.empty());
  ui::SetMenuPresenter(previous);
  root.Close();
}

TEST_F(PanelBackground, AboutBoxOverThePanelTakesTheInputUntilItCloses) {
  AboutDocument doc;
  doc.about =
      "Demo Synth 1.0\r\n\r\nA patch for testing the about box, with a line long enough to be "
      "wrapped at its blanks.\nhttps://example.org/a-very-long-address-without-any-blank-in-it";
  container.SetDocument(&doc);
  SkinWith("bg none", nullptr);
  container.SetSkinName(CString("bg none"));
  ui::MenuPresenter previous =
      ui::SetMenuPresenter([](const CMenu&, CPoint) { return CMyView::kAboutCommand; });
  CVisualOb::SetClock(&guitest::FakeClock);
  PanelRoot root(CRect(0, 0, 320, 280));
  std::vector<std::string> load_messages;
  ui::OffscreenWindow* win = nullptr;
  {
    MessageCapture loading(&load_messages);
    win = Open(root);
  }
  MessageCapture capture;
  auto about = [&]() -> dlg_vst_about* {
    for (CVisualOb* c : root.children_)
      if (auto* d = dynamic_cast<dlg_vst_about*>(c)) return d;
    return nullptr;
  };
  auto click = [&](CPoint p) {
    guitest::g_now += 1000;
    win->Client()->OnWindowLButtonDown(ui::kMouseLeft, p);
    win->Client()->OnWindowLButtonUp(0, p);
  };

  win->Client()->OnWindowContextMenu({10, 10});
  dlg_vst_about* box = about();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Box(), CRect(20, 15, 300, 265));  // 280 x 250, centred
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "about_box"));
  // Lines as given, the long one wrapped at blanks, the address (wider
  // than the box) cut where it fills a line; nothing is lost.
  const std::vector<std::string>& lines = box->Lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Demo Synth 1.0");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].rfind("A patch for", 0), 0u);
  std::string words, address;
  std::size_t i = 2;
  for (; i < lines.size() && words.find("blanks.") == std::string::npos; ++i)
    words += (words.empty() ? "" : " ") + lines[i];
  for (; i < lines.size(); ++i) address += lines[i];
  EXPECT_EQ(words,
            "A patch for testing the about box, with a line long enough to be wrapped at its "
            "blanks.");
  EXPECT_EQ(address, "https://example.org/a-very-long-address-without-any-blank-in-it");

  // A second "About..." keeps the one box; presses beside the button (and
  // a press on OK released elsewhere) leave it up.
  win->Client()->OnWindowContextMenu({10, 10});
  EXPECT_EQ(about(), box);
  click({5, 5});
  click({box->Box().left + 5, box->Box().top + 5});
  guitest::g_now += 1000;
  const CRect ok = box->OkButton();
  const CPoint ok_centre((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, ok_centre);
  win->Client()->OnWindowLButtonUp(0, {ok.left - 20, ok.top});
  ASSERT_EQ(about(), box);
  // OK closes it, and the panel repaints where it was.
  click(ok_centre);
  EXPECT_EQ(about(), nullptr);
  win->Update();
  EXPECT_EQ(At(win, 160, 140), At(win, 5, 5));

  // Escape, Enter and Space close it too.
  for (unsigned key : {widget_keys::kEscape, widget_keys::kReturn, widget_keys::kSpace}) {
    win->Client()->OnWindowContextMenu({10, 10});
    ASSERT_NE(about(), nullptr);
    win->Client()->OnWindowKeyDown(key, 0);
    EXPECT_EQ(about(), nullptr) << key;
  }
  EXPECT_TRUE(capture.messages.empty());
  CVisualOb::SetClock(nullptr);
  ui::SetMenuPresenter(previous);
  root.Close();
}

}  // namespace
