// The SoundFont panel controls on screen: what the area shows before and
// after a bank is loaded, and the clicks a user makes on it (arrows that
// open the channel, bank and preset menus, the channel's on switch,
// "[LOAD]", the context menu's "Unload Soundfont").
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/modules/soundfont_control.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/framework/addon_area_services.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/message_capture.h"
#include "support/sf2_writer.h"
#include "tests/document/doc_test_util.h"
#include "widget_test_support.h"

namespace {

using namespace sf2test;

constexpr COLORREF kTty = RGB(120, 240, 160);

// Bank 0: "low" (program 0) and "high" (program 1); bank 128: "kit".
std::string BankPath() {
  static const std::string path = [] {
    Bank b;
    for (int i = 0; i < 3; ++i) {
      Sample s;
      s.data.assign(200, static_cast<int16_t>(1000 * (i + 1)));
      b.samples.push_back(s);
      b.instruments.push_back({"inst", {{{53, static_cast<uint16_t>(i)}}}});
    }
    b.presets = {
        {"low", 0, 0, {{{41, 0}}}}, {"high", 1, 0, {{{41, 1}}}}, {"kit", 0, 128, {{{41, 2}}}}};
    const Bytes bytes = Write(b);
    const std::string folder = ::testing::TempDir() + "mv_sf_panel_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/three.sf2";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file;
  }();
  return path;
}

// One SoundFont control of `type` in a root container, shown in an
// off-screen window whose skin has a "tty" font; menus are answered by
// `choice` and recorded.
class SoundfontPanel : public ::testing::Test {
 protected:
  void Show(const char* type) {
    InstallVisualAreaServices();
    root_ = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    root_->SetDocument(&doc);
    control = dynamic_cast<Ctl_Soundfont_base*>(GetModuleRegistry().CreateDocObject(type));
    ASSERT_NE(control, nullptr);
    root_->AddChildNotify(control);
    root_->Init(false);
    window_.skin.AddFont(
        std::make_unique<SkinFontInfo>(CString("tty"), CString("DejaVu Sans Mono"), 10, kTty));
    // The frame: the control's rectangle and menu.
    control->SetRect(kPanelView, visual_.GetRect());
    visual_.SetDocOb(control);
    window_.AddChild(&visual_, true);
    ASSERT_TRUE(InitPanelControlVisual(control, &visual_));
    win_ = window_.OpenOffscreen();
    previous_ = ui::SetMenuPresenter([this](const CMenu& menu, CPoint screen) {
      shown.push_back(menu);
      at.push_back(screen);
      return choice;
    });
  }
  void TearDown() override {
    ui::SetMenuPresenter(previous_);
    window_.Close();
    visual_.DeleteOwnedChildren();
    window_.RemoveChild(&visual_);
  }
  void ContextMenu(CPoint p) { win_->Client()->OnWindowContextMenu(p); }
  // A click (press and release) at a point of the drawing area.
  void Click(int x, int y) {
    win_->Client()->OnWindowLButtonDown(0, {x, y});
    win_->Client()->OnWindowLButtonUp(0, {x, y});
  }
  gfx::Bitmap Snapshot() {
    win_->Update();
    gfx::Bitmap image;
    EXPECT_TRUE(win_->Image().ToBitmap(image));
    return image;
  }
  // Pixels of `colour` in a rectangle of the window.
  int CountColour(const CRect& r, COLORREF colour) {
    return CountPixels(r, [colour](COLORREF c) { return c == colour; });
  }
  // Pixels of a red text (the "tty" font here is green).
  int CountReddish(const CRect& r) {
    return CountPixels(r, [](COLORREF c) {
      return static_cast<int>(c & 0xFF) > static_cast<int>(c >> 8 & 0xFF) + 60;
    });
  }
  template <class Match>
  int CountPixels(const CRect& r, Match match) {
    win_->Update();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += match(win_->Image().GetPixel(x, y)) ? 1 : 0;
    return n;
  }
  std::vector<std::string> Items(size_t menu) {
    std::vector<std::string> texts;
    for (const ui::MenuItem& item : shown.at(menu).Items()) texts.push_back(item.text);
    return texts;
  }
  std::string Value() { return control->GetReadoutText(-1).str(); }

  // Presses a test clock apart, so that no click is a double click.
  vtest::SpacedClock clock;
  MessageCapture messages;
  doctest::DocumentDouble doc;
  Ctl_Soundfont_base* control = nullptr;
  std::vector<CMenu> shown;
  std::vector<CPoint> at;
  int choice = 0;

 private:
  std::unique_ptr<CContainer> root_;
  wtest::SkinWindow window_{CRect(0, 0, 110, 60)};
  vtest::Box visual_{CRect(0, 0, 110, 60), 0};
  ui::OffscreenWindow* win_ = nullptr;
  ui::MenuPresenter previous_;
};

TEST_F(SoundfontPanel, ShowsNotLoadedThenTheChannelBankAndPresetOfALoadedBank) {
  Show("Soundfont Player");
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "soundfont_player_empty"));
  control->SetPatchValueText(-1, CString(BankPath()));
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "soundfont_player_loaded"));
  // The arrows: outlined in the font's colour, filled with half of it.
  for (const int y : {3, 15, 27}) {
    EXPECT_EQ(CountColour(CRect(96, y + 1, 97, y + 2), RGB(60, 120, 80)), 1) << y;
    EXPECT_EQ(CountColour(CRect(93, y, 100, y + 1), kTty), 7) << y;
  }
}

TEST_F(SoundfontPanel, TheOscillatorShowsOneChannelWithoutChannelArrowOrSwitch) {
  Show("Soundfont Oscillator");
  control->SetPatchValueText(-1, CString(BankPath()));
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "soundfont_osc_loaded"));
  Click(96, 4);  // where the player's channel arrow is
  EXPECT_TRUE(shown.empty());
}

// Each arrow opens its menu below the arrow; the chosen entry changes what
// the panel shows and the value stored for the program.
TEST_F(SoundfontPanel, ArrowsOpenTheirMenusAndTheChoiceIsShownAndStored) {
  Show("Soundfont Player");
  control->SetPatchValueText(-1, CString(BankPath()));

  choice = Ctl_Soundfont_base::kCmdChoiceFirst + 2;  // "Chan  3"
  Click(96, 5);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Items().size(), 16u);
  EXPECT_EQ(Items(0).front(), "Chan  1");
  EXPECT_EQ(at[0], CPoint(96, 3));
  EXPECT_EQ(control->CurrentChannel(), 2);

  choice = Ctl_Soundfont_base::kCmdChoiceFirst + 128;
  Click(95, 17);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(Items(1), (std::vector<std::string>{"Bank   0", "Bank 128"}));
  EXPECT_EQ(at[1], CPoint(96, 15));
  EXPECT_EQ(control->ChannelChoice(2).bank, 128);

  choice = Ctl_Soundfont_base::kCmdChoiceFirst + 0;
  Click(99, 28);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(Items(2), (std::vector<std::string>{"  1 - kit"}));
  EXPECT_EQ(at[2], CPoint(96, 27));

  // Menus cancelled, and clicks beside the arrows, change nothing.
  choice = 0;
  const std::string before = Value();
  Click(96, 29);
  Click(89, 16);
  Click(96, 40);
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_EQ(Value(), before);
  EXPECT_EQ(before.substr(BankPath().size(), 31), ",  0   0 1,  0   0 1,128   0 1,");
  EXPECT_EQ(control->PanelTexts()[0].text, "CH  3");
  EXPECT_EQ(control->PanelTexts()[2].text, "BNK 128");
  EXPECT_EQ(control->PanelTexts()[3].text, "1 - kit");
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "soundfont_player_chosen"));
}

TEST_F(SoundfontPanel, TheSwitchTurnsTheShownChannelOffAndOn) {
  Show("Soundfont Player");
  control->SetPatchValueText(-1, CString(BankPath()));
  EXPECT_EQ(CountReddish(CRect(40, 0, 62, 12)), 0);
  Click(45, 5);
  EXPECT_EQ(control->PanelTexts()[1].text, "[OFF]");
  EXPECT_GT(CountReddish(CRect(40, 0, 62, 12)), 10);
  EXPECT_EQ(Value().substr(BankPath().size(), 11), ",  0   0 0,");
  Click(61, 11);
  EXPECT_EQ(Value().substr(BankPath().size(), 11), ",  0   0 1,");
  EXPECT_EQ(CountReddish(CRect(40, 0, 62, 12)), 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(SoundfontPanel, LoadAsksForAFileAndUnloadFromTheContextMenuEmptiesIt) {
  Show("Soundfont Player");
  doc.prompt_answer = BankPath();
  Click(10, 50);
  ASSERT_NE(control->SharedBank(), nullptr);
  EXPECT_EQ(Value().size(), BankPath().size() + 161);
  EXPECT_TRUE(messages.messages.empty());

  choice = Ctl_Soundfont_base::kCmdUnloadSoundfont;
  ContextMenu({50, 30});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Items(0).back(), "Unload Soundfont");
  EXPECT_EQ(Value(), "");
  EXPECT_EQ(control->SharedBank(), nullptr);
  EXPECT_TRUE(testsupport::MatchesGolden(Snapshot(), "soundfont_player_empty"));
  // Without a bank the menu offers no unloading.
  const size_t menus = shown.size();
  ContextMenu({50, 30});
  for (size_t i = menus; i < shown.size(); ++i)
    for (const ui::MenuItem& item : shown[i].Items()) EXPECT_NE(item.text, "Unload Soundfont");
}

}  // namespace
