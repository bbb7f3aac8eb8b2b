// The on-screen keyboard on the panel: what a user sees (keys, sounding
// keys in red, the hold switch) and the notes its twin sends for mouse
// presses, drags and computer keys reaching the keyboard's drawing area.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/modules/keyboard_control.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/addon_area_services.h"
#include "gui/framework/owner_drawn.h"
#include "modules/control/midi/ug_midi_conversion.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/graph_harness.h"
#include "visual_test_objects.h"

namespace {

using Sent = std::vector<std::pair<int, int>>;

// A panel window: keys that no focused widget takes go to the keyboard
// target, as in the editor.
struct PanelWindow : vtest::Window {
  using vtest::Window::Window;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override {
    CWndOb::OnKeyDown(key, repeat, flags);
  }
};

// A "KeyBoard" module with its twin running, its drawing area (300 x 19,
// white keys 10 pixels wide) open in an off-screen window.
struct KeyboardPanel : ::testing::Test {
  KeyboardPanel() {
    InstallPanelVisuals();
    InstallVisualAreaServices();
    kb.reset(DYNAMIC_DOWNCAST(Ctl_Keyboard2, GetModuleRegistry().CreateDocObject("KeyBoard")));
    twin = kb->BuildDSP();
    h.Adopt(twin);
    probe = h.Probe(twin, ug_midi_keyboard::PN_MIDI_OUT);
    h.Start();
    root.AddChild(&holder, true);
    kb->InitVisual(&holder);
    area = *holder.children_.begin();
    area->SetRect(CRect(0, 0, 300, 19));
    win = root.OpenOffscreen();
    win->Update();
  }
  ~KeyboardPanel() override {
    root.Close();
    holder.DeleteOwnedChildren();
    root.RemoveChild(&holder);
    kb->DetachDSP();
  }
  // The messages one block sent, as (status, note) pairs.
  Sent Block() {
    const size_t before = probe->midi.size();
    h.Run(64, 64);
    Sent out;
    for (size_t i = before; i < probe->midi.size(); ++i)
      out.push_back({static_cast<int>(probe->midi[i].message & 0xFF),
                     static_cast<int>((probe->midi[i].message >> 8) & 0x7F)});
    return out;
  }
  void Click(int x, int y) {
    win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {x, y});
    win->Client()->OnWindowLButtonUp(0, {x, y});
  }
  COLORREF Pixel(int x, int y) {
    win->Update();
    return win->Image().GetPixel(x, y);
  }

  vtest::SpacedClock clock;
  mvtest::GraphHarness h;
  std::unique_ptr<Ctl_Keyboard2> kb;
  ug_base* twin = nullptr;
  mvtest::ug_probe* probe = nullptr;
  PanelWindow root{CRect(0, 0, 300, 19)};
  vtest::Box holder{CRect(0, 0, 300, 19), 0};
  CVisualOb* area = nullptr;
  ui::OffscreenWindow* win = nullptr;
};

TEST_F(KeyboardPanel, ShowsKeysAndTheSoundingOnesInTheAccent) {
  EXPECT_EQ(area->GetDesiredSize(), CSize(120, 19));  // the default size
  EXPECT_EQ(Pixel(15, 15), Ctl_Keyboard2::kWhite);    // D, lower half
  EXPECT_EQ(Pixel(10, 15), Ctl_Keyboard2::kBlack);    // the line between C and D
  EXPECT_EQ(Pixel(8, 4), Ctl_Keyboard2::kBlack);      // C sharp
  EXPECT_EQ(Pixel(25, 4), Ctl_Keyboard2::kWhite);     // no black key between E and F

  // Held by the mouse: E sounds and shows red until released.
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {25, 15});
  EXPECT_EQ(Pixel(25, 15), Ctl_Keyboard2::kSounding);
  EXPECT_EQ(Pixel(35, 15), Ctl_Keyboard2::kWhite);
  win->Client()->OnWindowLButtonUp(0, {25, 15});
  EXPECT_EQ(Pixel(25, 15), Ctl_Keyboard2::kWhite);
  EXPECT_EQ(Block(), (Sent{{0x90, 40}, {0x80, 40}}));

  // Hold mode latches C, D sharp (a black key) and the next C.
  Click(3, 3);
  Click(3, 15);
  Click(15, 4);
  Click(75, 15);
  EXPECT_EQ(Block(), (Sent{{0x90, 36}, {0x90, 39}, {0x90, 48}}));
  EXPECT_EQ(Pixel(18, 4), Ctl_Keyboard2::kSounding);  // inside its black outline
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "keyboard_held_notes"));
}

TEST_F(KeyboardPanel, TheHoldSwitchShowsItsStateAndPlaysNothing) {
  // A dark letter on the switch's own face: white while off, the accent
  // while on.
  auto face = [&](COLORREF colour) {
    win->Update();
    int face_pixels = 0, letter_pixels = 0;
    for (int y = 0; y <= 10; ++y)
      for (int x = 0; x < 6; ++x) {
        const COLORREF c = win->Image().GetPixel(x, y);
        face_pixels += c == colour ? 1 : 0;
        letter_pixels += ((c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60) ? 1 : 0;
      }
    return face_pixels > 10 && letter_pixels > 3;
  };
  EXPECT_TRUE(face(Ctl_Keyboard2::kHoldOff));
  EXPECT_FALSE(face(Ctl_Keyboard2::kHoldOn));
  Click(10, 10);
  EXPECT_TRUE(kb->HoldMode());
  EXPECT_TRUE(face(Ctl_Keyboard2::kHoldOn));
  EXPECT_FALSE(face(Ctl_Keyboard2::kHoldOff));
  EXPECT_EQ(Block(), Sent{});
}

TEST_F(KeyboardPanel, DraggingAcrossTheKeysPlaysLegatoAndOnlyWhileCaptured) {
  win->Client()->OnWindowMouseMove(0, {45, 15});  // no button: nothing
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, {25, 15});
  win->Client()->OnWindowMouseMove(ui::kMouseLeft, {35, 15});
  win->Client()->OnWindowMouseMove(ui::kMouseLeft, {500, 15});  // past the area: still captured
  win->Client()->OnWindowLButtonUp(0, {500, 15});
  win->Client()->OnWindowMouseMove(0, {45, 15});
  EXPECT_EQ(Block(),
            (Sent{{0x90, 40}, {0x90, 41}, {0x80, 40}, {0x90, 122}, {0x80, 41}, {0x80, 122}}));
}

TEST_F(KeyboardPanel, ComputerKeysReachTheKeyboardUntilItsAreaCloses) {
  win->Client()->OnWindowKeyDown('Q', 0);
  EXPECT_EQ(Pixel(145, 15), Ctl_Keyboard2::kSounding);   // C 60: the 15th white key
  win->Client()->OnWindowKeyDown('Q', ui::kKeyWasDown);  // held: the window system repeats it
  win->Client()->OnWindowKeyUp('Q', 0);
  win->Client()->OnWindowKeyDown('P', 0);
  win->Client()->OnWindowKeyUp('P', 0);
  EXPECT_EQ(Block(), (Sent{{0x90, 60}, {0x80, 60}, {0x90, 76}, {0x80, 76}}));
  root.Close();
  EXPECT_EQ(CVisualOb::GetKeyboardTarget(), nullptr);
}

}  // namespace
