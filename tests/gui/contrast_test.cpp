// Every text the default skin and the built-in displays draw stands out
// from what is behind it by a contrast ratio of at least 4.5:1 (the WCAG
// relative luminance formula), computed from the colours they draw with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/modules/env_edit.h"
#include "document/modules/keyboard_control.h"
#include "document/modules/soundfont_control.h"
#include "document/modules/vst_plugin.h"
#include "document/modules/wave_shape_edit.h"
#include "document/panel_palette.h"
#include "document/plug.h"
#include "gui/controls/panel_controls/module_box.h"
#include "gui/controls/widgets/text_label.h"
#include "gui/framework/owner_drawn.h"
#include "gui/framework/skins/skin_info.h"
#include "gui/framework/skins/skin_registry.h"

namespace {

constexpr double kLeast = 4.5;

double Channel(unsigned v) {
  const double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF c) {
  return 0.2126 * Channel(c & 0xFF) + 0.7152 * Channel((c >> 8) & 0xFF) +
         0.0722 * Channel((c >> 16) & 0xFF);
}

double Contrast(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, TheFormulaGivesTheKnownFigures) {
  EXPECT_NEAR(Contrast(RGB(0, 0, 0), RGB(255, 255, 255)), 21.0, 1e-9);
  EXPECT_NEAR(Contrast(RGB(119, 119, 119), RGB(255, 255, 255)), 4.48, 0.01);
  EXPECT_NEAR(Contrast(RGB(0, 0, 255), RGB(0, 0, 255)), 1.0, 1e-9);
}

// The skin's text categories (every one a widget, panel or display asks
// for) against every pixel of the panel background, or against the
// category's own background where it has one.
TEST(Contrast, TheDefaultSkinsFontsStandOutFromThePanel) {
  SkinRegistry registry;
  registry.SetRootFolder(CString(std::string(MV_SOURCE_DIR) + "/data/skins/"));
  SkinInfo* skin = registry.AddSkin(std::make_unique<SkinInfo>(&registry, CString("default"), 0));
  CAnimBitmap* tile = skin->GetBitmap("background", 0);
  ASSERT_NE(tile, nullptr);
  auto dc = gfx::CDC::CreateImage(tile->Width(), tile->Height());
  tile->Blit(*dc, 0, 0, tile->Width(), tile->Height(), 0, 0);
  std::vector<COLORREF> panel;
  for (int y = 0; y < tile->Height(); ++y)
    for (int x = 0; x < tile->Width(); ++x) panel.push_back(dc->GetPixel(x, y));
  tile->Release();
  std::sort(panel.begin(), panel.end());
  panel.erase(std::unique(panel.begin(), panel.end()), panel.end());

  for (const char* category :
       {"normal", "heading 1", "heading 2", "heading 3", "user 1", "user 2", "user 3",
        "control_label", "control_edit", "selector_text", "switch_label", "panel_group", "tty"}) {
    const SkinFontInfo* font = skin->GetFontInfo(category);
    ASSERT_NE(font, &SkinFontInfo::Fallback()) << category << " is not in the skin";
    const auto colour = static_cast<COLORREF>(font->colour) & 0xFFFFFF;
    if (font->background != skin_font::kNoBackground) {
      EXPECT_GE(Contrast(colour, static_cast<COLORREF>(font->background) & 0xFFFFFF), kLeast)
          << category;
      continue;
    }
    double worst = 21.0;
    for (const COLORREF behind : panel) worst = std::min(worst, Contrast(colour, behind));
    EXPECT_GE(worst, kLeast) << category;
  }
  // The displays' screens are the "tty" font's background.
  EXPECT_EQ(static_cast<COLORREF>(skin->GetFontInfo("tty")->background), palette::kScreen);
}

TEST(Contrast, TextsOnButtonsDisplaysAndMetersStandOut) {
  struct Pair {
    const char* what;
    COLORREF text, behind;
  };
  const Pair pairs[] = {
      {"framed button", palette::kPanelText, palette::kField},
      {"framed button held", palette::kPanelText, CMyTextButton::kHeldFace},
      {"framed button lit", palette::kPanelText, CMyTextButton::kLitFace},
      {"group title", palette::kFrame, palette::kPanel},
      {"display label", palette::kScreenText, CMyOwnerDrawn::kBackground},
      {"envelope labels", palette::kScreenText, Ctl_Env_Edit::kBackgroundColour},
      {"curve labels", palette::kScreenText, Ctl_WaveShape::kBackgroundColour},
      {"volt meter", palette::kScreenText, palette::kScreen},
      {"SoundFont [OFF]", Ctl_Soundfont_base::kOffColour, CMyOwnerDrawn::kBackground},
      {"SoundFont status", Ctl_Soundfont_base::kStatusColour, CMyOwnerDrawn::kBackground},
      {"hosted plug-in load error", Ctl_VST_Plugin::kLoadErrorColour, CMyOwnerDrawn::kBackground},
      {"keyboard hold on", Ctl_Keyboard2::kHoldText, Ctl_Keyboard2::kHoldOn},
      {"keyboard hold off", Ctl_Keyboard2::kHoldText, Ctl_Keyboard2::kHoldOff},
  };
  for (const Pair& p : pairs) EXPECT_GE(Contrast(p.text, p.behind), kLeast) << p.what;
}

// The structure view: module titles selected and not, and every data
// type's plug label on the module box and on a GUI plug's background.
TEST(Contrast, StructureViewCaptionsAndPlugLabelsStandOut) {
  EXPECT_GE(Contrast(CUGWndTitle::kActiveCaptionText, CUGWndTitle::kActiveCaption), kLeast);
  EXPECT_GE(Contrast(CUGWndTitle::kInactiveCaptionText, CUGWndTitle::kInactiveCaption), kLeast);
  for (int type = 0; type <= 10; ++type) {
    const PlugColour c = CPlug2::GetDataTypeColour(type, false);
    const COLORREF text = RGB(c.red, c.green, c.blue);
    EXPECT_GE(Contrast(text, CMyCpuLoadWnd::kButtonFace), kLeast) << "data type " << type;
    EXPECT_GE(Contrast(text, CPlugWnd::kGuiPlugBackground), kLeast) << "data type " << type;
  }
}

}  // namespace
