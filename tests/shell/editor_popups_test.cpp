// The demo's editor in the real window (under an X server; CI runs the
// tests under Xvfb), as a host shows it: the "Waveform" drop-down list and
// the program strip's menu open as popups of their own, a choice from
// either reaches the host, the window then shows what the off-screen
// snapshot of that state shows, and the editor goes on taking input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/png_image.h"
#include "platform/ui/menu.h"
#include "platform/ui/popup_look.h"
#include "platform/vst2/moduvane_requests.h"
#include "shell_test_util.h"
#include "support/golden_image.h"

// Xlib last (through the fixture): its macros clash with the test framework.
#include "demo_x11_fixture.h"

namespace {

// The demo's controls in the editor (the program strip is the top 32 rows).
const CRect kWaveformBox(22, 102, 122, 123);
const CPoint kWaveformList(70, 110);
const CPoint kProgramMenuArrow(162, 16);
const CPoint kAttackKnob(188, 100);

// Pixels of the top `rows` rows whose colour differs by more than the
// golden tolerance, outside `skip`.
long CountDifferences(const gfx::Bitmap& a, const gfx::Bitmap& b, int rows, CRect skip = CRect()) {
  if (a.Width() != b.Width() || a.Height() < rows || b.Height() < rows) return -1;
  long differ = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < a.Width(); ++x) {
      if (skip.PtInRect(CPoint(x, y))) continue;
      for (const int shift : {16, 8, 0}) {
        const int p = static_cast<int>((a.Row32(y)[x] >> shift) & 0xff);
        const int q = static_cast<int>((b.Row32(y)[x] >> shift) & 0xff);
        if (std::abs(p - q) > testsupport::kGoldenTolerance) {
          ++differ;
          break;
        }
      }
    }
  return differ;
}

// The layout of a popup list of `n` entries (every row has the same height).
ui::MenuLayout ListLayout(int n) {
  auto dc = gfx::CDC::CreateImage(1, 1);
  CMenu menu;
  for (int k = 0; k < n; ++k) menu.AppendItem(k + 1, "x");
  return ui::LayOutMenu(*dc, menu);
}

// The middle of row `i` of a popup list.
CPoint Row(int i) {
  const CRect r = ListLayout(i + 1).rows.at(static_cast<std::size_t>(i));
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class DemoEditorOnX11 : public DemoOnX11Test {
 protected:
  // The panel as the plug-in renders it off-screen in its state now.
  gfx::Bitmap Snapshot() {
    std::string path = dir / "panel.png";
    EXPECT_EQ(host->dispatch(e, effVendorSpecific, mvrequest::kSnapshotPng, 0, path.data()), 1);
    gfx::Bitmap image;
    EXPECT_TRUE(gfx::ReadPngFile(path, image, false));
    return image;
  }
  gfx::Bitmap SnapshotOfProgram(int program) {
    const VstIntPtr current = host->dispatch(e, effGetProgram);
    host->dispatch(e, effSetProgram, 0, program);
    gfx::Bitmap image = Snapshot();
    host->dispatch(e, effSetProgram, 0, current);
    return image;
  }
  void Close() {
    host->dispatch(e, effEditClose);
    open = false;
  }
  // CountDifferences between the editor window and `expected` once the
  // window shows it, or after about two seconds of idle calls: on a busy
  // machine the panel's exposures arrive over several idle calls.
  long DifferencesOnceShown(const gfx::Bitmap& expected, int rows, CRect skip = CRect()) {
    long differ = CountDifferences(x.Image(editor), expected, rows, skip);
    for (int i = 0; i < 100 && differ != 0; ++i) {
      usleep(20000);
      Idle();
      differ = CountDifferences(x.Image(editor), expected, rows, skip);
    }
    return differ;
  }
  // The editor window once two images 20 ms apart agree (at most about two
  // seconds of idle calls).
  gfx::Bitmap SettledImage() {
    Idle();
    gfx::Bitmap last = x.Image(editor);
    for (int i = 0; i < 100; ++i) {
      usleep(20000);
      Idle();
      gfx::Bitmap now = x.Image(editor);
      if (CountDifferences(now, last, now.Height()) == 0) return now;
      last = std::move(now);
    }
    return last;
  }
  // Clicks the editor at `p` and answers the popup that opened (0: none).
  ::Window OpenPopup(CPoint p) {
    x.Click(editor, Button1, p);
    Idle();
    const std::vector<::Window> popups = x.Popups();
    return popups.size() == 1 ? popups[0] : 0;
  }
  // Left button pressed at `p`, moved 40 pixels up, released there.
  void DragUp(CPoint p) {
    x.Button(editor, ButtonPress, Button1, p);
    for (int dy = 5; dy <= 40; dy += 5) x.Motion(editor, {p.x, p.y - dy}, Button1Mask);
    x.Button(editor, ButtonRelease, Button1, {p.x, p.y - 40});
    Idle();
  }
  std::vector<mvtest::HostCall> CallsSince(std::size_t first, VstInt32 opcode) {
    std::vector<mvtest::HostCall> out;
    for (std::size_t i = first; i < host->calls.size(); ++i)
      if (host->calls[i].opcode == opcode) out.push_back(host->calls[i]);
    return out;
  }

  shelltest::TempDir dir;
};

TEST_F(DemoEditorOnX11, TheWaveformListDropsAsAPopupAndTheEditorLivesOnAfterAChoice) {
  const int waveform = ParameterIndex("Waveform");
  const int attack = ParameterIndex("Attack");
  ASSERT_GE(waveform, 0);
  ASSERT_GE(attack, 0);
  const float ramp = e->getParameter(e, waveform);
  const float attack_before = e->getParameter(e, attack);
  const gfx::Bitmap before = Snapshot();
  Open();

  const ::Window list = OpenPopup(kWaveformList);
  ASSERT_NE(list, 0u);
  // Below the box, as wide, wholly on the screen and not cut off by the
  // editor's bottom edge, which it reaches past.
  const CRect shown = x.ScreenRect(list);
  const CRect frame = x.ScreenRect(editor);
  EXPECT_EQ(shown.TopLeft(), frame.TopLeft() + CSize(kWaveformBox.left, kWaveformBox.bottom));
  EXPECT_GE(shown.Width(), 100);
  EXPECT_GT(shown.bottom, frame.bottom);
  const int screen_height = DisplayHeight(x.get(), DefaultScreen(x.get()));
  EXPECT_LE(shown.bottom, screen_height);
  EXPECT_TRUE(testsupport::MatchesGolden(x.Image(list), "demo_waveform_list"));
  // The panel above the list shows on as before (the box, focused, shows
  // its text lit).
  EXPECT_EQ(DifferencesOnceShown(before, kWaveformBox.bottom, kWaveformBox), 0);

  // "Saw", the entry above the lit "Ramp", reaches the host.
  const std::size_t calls = host->calls.size();
  x.Click(list, Button1, Row(1));
  Idle();
  EXPECT_TRUE(x.Popups().empty());
  const std::vector<mvtest::HostCall> chosen = CallsSince(calls, audioMasterAutomate);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].index, waveform);
  EXPECT_LT(chosen[0].opt, ramp);
  EXPECT_FLOAT_EQ(e->getParameter(e, waveform), chosen[0].opt);
  EXPECT_NE(host->text(e, effGetParamDisplay, waveform).find("Saw"), std::string::npos);

  // A knob drag afterwards automates.
  const std::size_t before_drag = host->calls.size();
  DragUp(kAttackKnob);
  const std::vector<mvtest::HostCall> dragged = CallsSince(before_drag, audioMasterAutomate);
  ASSERT_FALSE(dragged.empty());
  EXPECT_EQ(dragged.back().index, attack);
  EXPECT_GT(dragged.back().opt, attack_before);

  // With the drag taken back, the window shows what the snapshot of the
  // chosen value shows (the panel under the list repainted), but for the
  // list's own box: it has the focus, and its text shows lit. Opened
  // again, the window shows it as the snapshot does.
  e->setParameter(e, attack, attack_before);
  const gfx::Bitmap after = SettledImage();
  Close();
  const gfx::Bitmap saw = Snapshot();
  EXPECT_EQ(CountDifferences(after, saw, kHeight, kWaveformBox), 0);
  EXPECT_GT(CountDifferences(saw, before, kHeight), 0);  // "Saw", not "Ramp"
  Open();
  EXPECT_EQ(DifferencesOnceShown(saw, kHeight), 0);
}

// The host closes the editor while the list shows: the list goes with it,
// its grab of the pointer and keyboard ends, nothing is chosen, and the
// editor opened again takes a drag.
TEST_F(DemoEditorOnX11, ClosingTheEditorWithTheListShowingTakesTheListDown) {
  const int waveform = ParameterIndex("Waveform");
  const int attack = ParameterIndex("Attack");
  const float ramp = e->getParameter(e, waveform);
  // The answer to another client's grab of the pointer and keyboard.
  const auto grab = [&] {
    const int pointer = XGrabPointer(x.get(), window, False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, 0, 0, CurrentTime);
    if (pointer == GrabSuccess) XUngrabPointer(x.get(), CurrentTime);
    const int keyboard =
        XGrabKeyboard(x.get(), window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == GrabSuccess) XUngrabKeyboard(x.get(), CurrentTime);
    return std::make_pair(pointer, keyboard);
  };
  Open();
  ASSERT_NE(OpenPopup(kWaveformList), 0u);
  EXPECT_EQ(grab(), std::make_pair(AlreadyGrabbed, AlreadyGrabbed));  // the list has them
  const std::size_t calls = host->calls.size();
  Close();
  XSync(x.get(), False);
  EXPECT_TRUE(x.Popups().empty());
  EXPECT_EQ(grab(), std::make_pair(GrabSuccess, GrabSuccess));
  EXPECT_TRUE(CallsSince(calls, audioMasterAutomate).empty());
  EXPECT_FLOAT_EQ(e->getParameter(e, waveform), ramp);

  Open();
  const std::size_t before_drag = host->calls.size();
  DragUp(kAttackKnob);
  const std::vector<mvtest::HostCall> dragged = CallsSince(before_drag, audioMasterAutomate);
  ASSERT_FALSE(dragged.empty());
  EXPECT_EQ(dragged.back().index, attack);
}

TEST_F(DemoEditorOnX11, TheProgramMenuListsTheHostsProgramsAndEachGestureSelectsOne) {
  ASSERT_EQ(e->numPrograms, 4);
  std::vector<gfx::Bitmap> programs;
  for (int p = 0; p < 4; ++p) programs.push_back(SnapshotOfProgram(p));
  Open();

  // A click on an entry.
  ::Window menu = OpenPopup(kProgramMenuArrow);
  ASSERT_NE(menu, 0u);
  EXPECT_EQ(x.ScreenRect(menu).Height(), ListLayout(4).size.cy);  // not 128 rows
  EXPECT_TRUE(testsupport::MatchesGolden(x.Image(menu), "demo_program_menu"));
  std::size_t calls = host->calls.size();
  x.Click(menu, Button1, Row(2));
  Idle();
  EXPECT_TRUE(x.Popups().empty());
  EXPECT_EQ(host->dispatch(e, effGetProgram), 2);
  EXPECT_EQ(host->text(e, effGetProgramName), "Pluck");
  EXPECT_FALSE(CallsSince(calls, audioMasterUpdateDisplay).empty());
  EXPECT_EQ(DifferencesOnceShown(programs[2], kHeight), 0);

  // A press dragged onto an entry and released there.
  menu = OpenPopup(kProgramMenuArrow);
  ASSERT_NE(menu, 0u);
  x.Button(menu, ButtonPress, Button1, Row(0));
  x.Motion(menu, Row(1), Button1Mask);
  x.Motion(menu, Row(3), Button1Mask);
  x.Button(menu, ButtonRelease, Button1, Row(3));
  Idle();
  EXPECT_EQ(host->dispatch(e, effGetProgram), 3);
  EXPECT_EQ(DifferencesOnceShown(programs[3], kHeight), 0);

  // Down Down Return.
  menu = OpenPopup(kProgramMenuArrow);
  ASSERT_NE(menu, 0u);
  x.Key(menu, KeyPress, XK_Down);
  x.Key(menu, KeyPress, XK_Down);
  x.Key(menu, KeyPress, XK_Return);
  Idle();
  EXPECT_EQ(host->dispatch(e, effGetProgram), 1);
  EXPECT_EQ(DifferencesOnceShown(programs[1], kHeight), 0);

  // Escape and a press outside choose nothing; the arrows still step.
  menu = OpenPopup(kProgramMenuArrow);
  ASSERT_NE(menu, 0u);
  x.Key(menu, KeyPress, XK_Escape);
  Idle();
  menu = OpenPopup(kProgramMenuArrow);
  ASSERT_NE(menu, 0u);
  x.Button(menu, ButtonPress, Button1, {-30, 200});
  Idle();
  EXPECT_TRUE(x.Popups().empty());
  EXPECT_EQ(host->dispatch(e, effGetProgram), 1);
  x.Click(editor, Button1, {24, 12});  // the next arrow
  Idle();
  EXPECT_EQ(host->dispatch(e, effGetProgram), 2);
}

// The host learns of a program chosen from the menu exactly as of one
// stepped to with the arrows: the same reports in the same order.
TEST_F(DemoEditorOnX11, AProgramChosenFromTheMenuReachesTheHostAsTheArrowsDo) {
  Open();
  const auto reports_since = [&](std::size_t first) {
    std::vector<std::tuple<VstInt32, VstInt32, float>> out;
    for (std::size_t i = first; i < host->calls.size(); ++i) {
      const mvtest::HostCall& c = host->calls[i];
      if (c.opcode == audioMasterAutomate || c.opcode == audioMasterBeginEdit ||
          c.opcode == audioMasterEndEdit || c.opcode == audioMasterUpdateDisplay)
        out.emplace_back(c.opcode, c.index, c.opcode == audioMasterAutomate ? c.opt : 0.0f);
    }
    return out;
  };
  const int meter = ParameterIndex("VU");
  const auto without_meter = [&](auto list) {
    std::erase_if(list, [&](const auto& r) { return std::get<1>(r) == meter; });
    return list;
  };

  std::size_t calls = host->calls.size();
  x.Click(editor, Button1, {24, 12});  // the next arrow: 0 -> 1
  Idle();
  ASSERT_EQ(host->dispatch(e, effGetProgram), 1);
  const auto by_arrow = without_meter(reports_since(calls));
  EXPECT_FALSE(by_arrow.empty());

  host->dispatch(e, effSetProgram, 0, 0);  // the host's own: not reported
  Idle();
  const ::Window menu = OpenPopup(kProgramMenuArrow);
  ASSERT_NE(menu, 0u);
  calls = host->calls.size();
  x.Click(menu, Button1, Row(1));
  Idle();
  ASSERT_EQ(host->dispatch(e, effGetProgram), 1);
  EXPECT_EQ(without_meter(reports_since(calls)), by_arrow);
}

}  // namespace
