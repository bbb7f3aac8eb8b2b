// The program strip above a module's panel: which controls it shows, how
// it wraps them in 24-pixel rows above the panel, and what its arrows and
// buttons do to the module's programs.
#include <gtest/gtest.h>

#include "document/ug.h"
#include "gui/controls/panel_controls/patch_sel_strip.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/controls/widgets/text_label.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menu.h"
#include "platform/ui/popup_look.h"
#include "support/golden_image.h"
#include "test_clock.h"
#include "widget_test_support.h"

using wtest::TestParam;

namespace {

// A module with the program parameters a test gives it.
class ProgramsModule : public CUG {
 public:
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override {
    return std::make_unique<VectorParameterIterator>(params);
  }
  void OnCommand(int command) override { commands.push_back(command); }
  struct Param : TestParam {
    bool UsesPatchMemory() override { return false; }
    int GetMax() override { return max; }
    int max = 127;
  };
  Param program, name, channel;
  std::vector<generic_parameter*> params;
  std::vector<int> commands;
  void WithAll() {
    program.name = "Program";
    program.type = datatype::kEnum;
    program.list = "range 0,127";
    name.name = "Program Name";
    name.type = datatype::kText;
    name.value = "Init";
    channel.name = "Channel";
    channel.type = datatype::kEnum;
    channel.list = "All=-1,1=0,2,3,4";
    channel.value = "-1";
    params = {&program, &name, &channel};
  }
};

// A module's panel visual that wants the size it has.
struct Panel : vtest::Box {
  Panel(CRect rect, COLORREF colour) : Box(rect, colour), want(rect.Size()) {}
  CSize GetDesiredSize() override { return want; }
  CSize want;
};

class PatchStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    window.skin.AddBitmap(wtest::MakeSwitch("arrow_left", skin_image::kMouseClick, 20, 2));
    window.skin.AddBitmap(wtest::MakeSwitch("arrow_right", skin_image::kMouseClick, 20, 2));
    window.skin.AddBitmap(wtest::MakeSwitch("drop_down", skin_image::kMouseClick, 12, 2));
    for (const char* category : {"control_label", "control_edit"})
      window.skin.AddFont(std::make_unique<SkinFontInfo>(category, "DejaVu Sans", 10, 0));
  }
  void TearDown() override {
    window.DeleteOwnedChildren();  // the strip is owned by what shows it
    window.Close();
    window.children_.clear();
    CVisualOb::SetClock(nullptr);
  }
  // The strip with a panel of `panel` size, in the window at `rect`.
  CPatchSelDecorator* Strip(CSize panel, CRect rect) {
    strip = new CPatchSelDecorator(&module);
    auto* visual = new Panel(CRect(0, 0, panel.cx, panel.cy), RGB(60, 60, 90));
    panel_ = visual;
    visual->SetTabIndex(0);
    visual->SetStyle(vstyle::kOwned, true);  // the strip deletes it
    strip->AddGroupItem(visual, CPatchSelDecorator::kPanel, 0);
    window.AddChild(strip, true);
    strip->SetRect(rect);
    return strip;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (int i = 0; i < strip->ItemCount(); ++i)
      if (auto* l = dynamic_cast<CMyTextLabel*>(strip->ItemAt(i)))
        out.push_back(l->GetText().str());
    return out;
  }
  void Click(CPoint p) {
    guitest::g_now += 1000;
    win->Client()->OnWindowLButtonDown(ui::kMouseLeft, p);
    win->Client()->OnWindowLButtonUp(0, p);
  }

  ProgramsModule module;
  wtest::SkinWindow window{CRect(0, 0, 200, 120)};
  CPatchSelDecorator* strip = nullptr;
  vtest::Box* panel_ = nullptr;
  ui::OffscreenWindow* win = nullptr;
};

TEST_F(PatchStrip, AModuleWithoutProgramParametersShowsOnlyFileAndCopy) {
  Strip(CSize(100, 50), CRect(0, 0, 200, 100));
  EXPECT_EQ(strip->ItemCount(), 3);  // FILE, COPY, the panel
  EXPECT_EQ(Texts(), (std::vector<std::string>{"FILE", " COPY"}));
}

TEST_F(PatchStrip, ControlsWrapIn24PixelRowsAboveThePanel) {
  module.WithAll();
  Strip(CSize(120, 40), CRect(0, 0, 120, 120));
  ASSERT_EQ(strip->ItemCount(), 8);  // arrows, name, drop-down, channel, FILE, COPY, panel
  // Inside the strip's margin, a gap between neighbours.
  constexpr int m = CPatchSelDecorator::kMargin, gap = CPatchSelDecorator::kItemGap;
  EXPECT_EQ(strip->ItemAt(0)->GetRect(), CRect(m, m + 2, m + 20, m + 22));
  EXPECT_EQ(strip->ItemAt(1)->GetRect(), CRect(m + 20 + gap, m + 2, m + 40 + gap, m + 22));
  // The name edit is wider than what is left: it starts the second row.
  const CRect name = strip->ItemAt(2)->GetRect();
  EXPECT_EQ(name.left, m);
  EXPECT_EQ(name.top, m + 24 + (24 - name.Height()) / 2);
  // No control reaches into the margin or touches its neighbour.
  for (int i = 0; i < 7; ++i) {
    const CRect r = strip->ItemAt(i)->GetRect();
    EXPECT_GE(r.left, m) << i;
    EXPECT_LE(r.right, 120 - m) << i;
    for (int j = 0; j < i; ++j) {
      const CRect o = strip->ItemAt(j)->GetRect();
      const bool apart = r.left >= o.right + gap || o.left >= r.right + gap || r.top >= o.bottom ||
                         o.top >= r.bottom;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
  const CRect panel = panel_->GetRect();
  int lowest = 0;
  for (int i = 0; i < 7; ++i) lowest = std::max<int>(lowest, strip->ItemAt(i)->GetRect().bottom);
  EXPECT_EQ(panel, CRect(0, lowest + m, 120, 120));
  EXPECT_EQ(strip->GetDesiredSize(), CSize(120, 40 + lowest + m));
  // Removing the panel drops its item.
  strip->RemoveChild(panel_);
  EXPECT_EQ(strip->ItemCount(), 7);
  delete panel_;
}

TEST_F(PatchStrip, ArrowsStepProgramsAndTheButtonsReachTheModule) {
  module.WithAll();
  module.program.max = 3;
  module.program.value = "2";
  Strip(CSize(200, 40), CRect(0, 0, 200, 120));
  win = window.OpenOffscreen();
  Click({30, 12});  // next
  EXPECT_EQ(module.program.value, "3");
  Click({30, 12});
  EXPECT_EQ(module.program.value, "3");  // the last program stays
  Click({10, 12});
  EXPECT_EQ(module.program.value, "2");
  static CVisualOb* anchor = nullptr;
  control_mapper_bmc_menu::SetFileMenuHandler([](CVisualOb* a) {
    anchor = a;
    return control_mapper_bmc_menu::kLoadBank;
  });
  CVisualOb* file = strip->ItemAt(5);
  const CRect r = file->GetRect();
  Click({r.left + 2, r.top + 4});
  EXPECT_EQ(anchor, file);
  CVisualOb* copy = strip->ItemAt(6);
  const CRect c = copy->GetRect();
  Click({c.left + 4, c.top + 4});
  EXPECT_EQ(module.commands, (std::vector<int>{control_mapper_bmc_menu::kLoadBank,
                                               control_mapper_bmc_menu::kCopyProgramCommand}));
  control_mapper_bmc_menu::SetFileMenuHandler(nullptr);
  // The name edit renames the program.
  auto* name = dynamic_cast<CMyEdit*>(strip->ItemAt(2));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetText(), "Init");
  const CRect n = name->GetRect();
  Click({n.left + 4, n.top + 4});
  for (char ch : std::string("Bass")) win->Client()->OnWindowChar(static_cast<unsigned char>(ch));
  win->Client()->OnWindowChar('\r');
  EXPECT_EQ(module.name.value, "Bass");
}

TEST_F(PatchStrip, FileAndCopyAreFramedButtonsThatShowWhileHeld) {
  Strip(CSize(100, 50), CRect(0, 0, 200, 100));
  win = window.OpenOffscreen();
  win->Update();
  auto* copy = dynamic_cast<CMyTextButton*>(strip->ItemAt(1));
  ASSERT_NE(copy, nullptr);
  const CRect file = strip->ItemAt(0)->GetRect(), c = copy->GetRect();
  EXPECT_GE(c.left, file.right + CPatchSelDecorator::kItemGap);  // apart, not one label
  for (const CRect& r : {file, c}) {
    EXPECT_EQ(win->Image().GetPixel(r.left, r.top + r.Height() / 2), CMyTextButton::kFrameColour);
    EXPECT_EQ(win->Image().GetPixel(r.right - 1, r.top + 1), CMyTextButton::kFrameColour);
  }
  const CPoint inside(c.left + 2, c.top + 2);
  EXPECT_EQ(win->Image().GetPixel(inside.x, inside.y), RGB(255, 255, 255));
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, inside);
  win->Update();
  EXPECT_TRUE(copy->IsHeld());
  EXPECT_EQ(win->Image().GetPixel(inside.x, inside.y), CMyTextButton::kHeldFace);
  win->Client()->OnWindowLButtonUp(0, inside);
  win->Update();
  EXPECT_EQ(win->Image().GetPixel(inside.x, inside.y), RGB(255, 255, 255));
}

// Stands for the real window's popups: keeps the menu up until the test
// answers.
struct HeldMenus : ui::PopupMenuPresenter {
  void Show(const CMenu& m, CPoint at, ui::MenuDone d) override {
    menu = m;
    where = at;
    done = std::move(d);
  }
  void Cancel() override { done = nullptr; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const ui::MenuItem& item : menu.Items()) out.push_back(item.text);
    return out;
  }
  CMenu menu;
  CPoint where;
  ui::MenuDone done;
};

TEST_F(PatchStrip, FileAndDropDownShowTheirMenusAsPopupsAndTheChoiceReachesTheModule) {
  module.WithAll();
  // The names' list, as the module's program name parameter gives it.
  module.name.list = "Init,Bass,Lead";
  module.name.max = 2;
  Strip(CSize(200, 40), CRect(0, 0, 200, 120));
  HeldMenus held;
  ui::PopupMenuPresenter* previous = ui::SetPopupMenuPresenter(&held);
  win = window.OpenOffscreen();

  const CRect file = strip->ItemAt(5)->GetRect();
  Click({file.left + 2, file.top + 4});
  ASSERT_TRUE(held.done);
  EXPECT_EQ(held.Texts(),
            (std::vector<std::string>{"Load Bank", "Save Bank", "Load Inst", "Save Inst"}));
  EXPECT_EQ(held.where, file.TopLeft());
  EXPECT_TRUE(module.commands.empty());  // nothing until the user chooses
  held.done(control_mapper_bmc_menu::kSaveProgram);

  const CRect drop = strip->ItemAt(3)->GetRect();
  Click({drop.left + 2, drop.top + 4});
  ASSERT_TRUE(held.done);
  EXPECT_EQ(held.Texts(), (std::vector<std::string>{"1:Init", "2:Bass", "3:Lead"}));
  EXPECT_EQ(held.where, drop.TopLeft());
  held.done(34927 + 2);
  EXPECT_EQ(module.commands, (std::vector<int>{control_mapper_bmc_menu::kSaveProgram, 34929}));

  // A menu still up when the window closes goes without a command.
  Click({file.left + 2, file.top + 4});
  EXPECT_TRUE(ui::IsPopupMenuShowing());
  window.Close();
  EXPECT_FALSE(ui::IsPopupMenuShowing());
  EXPECT_FALSE(held.done);
  EXPECT_EQ(module.commands.size(), 2u);
  ui::SetPopupMenuPresenter(previous);
}

// 128 programs do not fit in one column on a 1024-pixel screen: the menu
// shows them in columns, wholly on the screen, and keys reach the last.
TEST_F(PatchStrip, ALongProgramListShowsInColumnsOnTheScreen) {
  module.WithAll();
  std::string names = "P1";
  for (int i = 2; i <= 128; ++i) names += ",P" + std::to_string(i);
  module.name.list = CString(names);
  Strip(CSize(200, 40), CRect(0, 0, 200, 120));
  ui::OffscreenMenuPresenter popups(CSize(1280, 1024));
  ui::PopupMenuPresenter* previous = ui::SetPopupMenuPresenter(&popups);
  win = window.OpenOffscreen();
  const CRect drop = strip->ItemAt(3)->GetRect();
  Click({drop.left + 2, drop.top + 4});
  ASSERT_TRUE(popups.IsShowing());
  const CRect menu = popups.ScreenRect();
  EXPECT_GE(menu.left, 0);
  EXPECT_GE(menu.top, 0);
  EXPECT_LE(menu.right, 1280);
  EXPECT_LE(menu.bottom, 1024);
  const std::vector<CRect>& rows = popups.Tracker().Layout().rows;
  ASSERT_EQ(rows.size(), 128u);
  EXPECT_GT(rows.back().left, rows.front().left);  // a later column
  for (const CRect& r : rows) EXPECT_LE(r.bottom, menu.Height());
  popups.Key(ui::MenuTracker::kEnd);
  popups.Key(ui::MenuTracker::kReturn);
  EXPECT_EQ(module.commands, (std::vector<int>{34927 + 127}));
  ui::SetPopupMenuPresenter(previous);
}

TEST_F(PatchStrip, ShiftTabFromThePanelEntersTheStripAtItsLastControl) {
  module.WithAll();
  Strip(CSize(200, 40), CRect(0, 0, 200, 120));
  // Two widgets in the panel, in its own tab order.
  vtest::Box first(CRect(10, 5, 30, 25), RGB(200, 0, 0)), second(CRect(40, 5, 60, 25), 0);
  for (vtest::Box* w : {&first, &second}) {
    w->SetStyle(vstyle::kTakesFocus, true);
    panel_->AddChild(w, true);
  }
  first.SetTabIndex(0);
  second.SetTabIndex(1);
  win = window.OpenOffscreen();
  CVisualOb* const copy = strip->ItemAt(6);
  CVisualOb* const file = strip->ItemAt(5);
  struct Step {
    bool shift;
    CVisualOb* focus_after;
  };
  const Step steps[] = {
      {true, copy},     // back out of the panel's first widget: the strip's last control
      {true, file},     // on backwards through the strip
      {false, copy},    //
      {false, panel_},  // forward from the last control: the panel
  };
  first.SetFocus();
  int n = 0;
  for (const Step& s : steps) {
    ui::SetModifierKeys(s.shift, false);
    win->Client()->OnWindowChar('\t');
    EXPECT_EQ(CVisualOb::GetFocusObject(), s.focus_after) << "step " << n++;
  }
  // Without Shift, Tab from the panel's last widget does not go back.
  second.SetFocus();
  win->Client()->OnWindowChar('\t');
  EXPECT_NE(CVisualOb::GetFocusObject(), copy);
  ui::SetModifierKeys(false, false);
  for (vtest::Box* w : {&first, &second}) panel_->RemoveChild(w);
}

TEST_F(PatchStrip, TheStripLooksAsExpected) {
  module.WithAll();
  Strip(CSize(200, 40), CRect(0, 0, 200, 120));
  win = window.OpenOffscreen();
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "patch_select_strip"));
}

}  // namespace
