// Module boxes in the structure view: the title and plug labels in the
// order the module has them, connection points that follow a moved box
// (and the wires with them, repainting only what changed), selection
// colours, tooltips and how a box looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/container.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"
#include "document/visual_hooks.h"
#include "gui/controls/panel_controls/module_box.h"
#include "gui/controls/panel_controls/panel_hooks.h"
#include "gui/framework/container_view.h"
#include "gui/framework/multi_line.h"
#include "support/golden_image.h"
#include "support/message_capture.h"
#include "test_clock.h"
#include "widget_test_support.h"

namespace {

struct NamedPlug : CPlug2 {
  NamedPlug(const char* name, int direction, const char* help = "")
      : name_(name), direction_(direction), help_(help) {}
  CString GetName() override { return name_; }
  int GetDirection() override { return direction_; }
  int GetDataType() override { return 0; }
  CString GetHelpText() override { return help_; }
  int GetFlags() override { return 0; }
  CString name_;
  int direction_;
  CString help_;
};

class StructureWindow : public wtest::SkinWindow {
 public:
  using wtest::SkinWindow::SkinWindow;
  int GetViewType() override { return kStructureView; }
};

CPlug2* AddPlug(CUG& module, const char* name, int direction, const char* help = "") {
  auto* plug = new NamedPlug(name, direction, help);
  plug->SetOwner(&module);
  module.AddPlug(plug);
  return plug;
}

class ModuleBox : public ::testing::Test {
 protected:
  ModuleBox() {
    window_.skin.AddFont(std::make_unique<SkinFontInfo>("plug", "DejaVu Sans", 10, 0));
    window_.skin.AddFont(std::make_unique<SkinFontInfo>("control_label", "DejaVu Sans", 10, 0));
    window_.AddChild(&background_, true);
    osc_.SetTitle("Osc");
    osc_.SetRect(kStructureView, CRect(20, 30, 20, 30));
    osc_out_ = AddPlug(osc_, "Audio", DR_OUT, "Audio out. Bipolar.");
    filter_.SetTitle("Filter");
    filter_.SetRect(kStructureView, CRect(150, 60, 150, 60));
    filter_in_ = AddPlug(filter_, "Signal", DR_IN, "Signal in");
    AddPlug(filter_, "Pitch", DR_IN, ".5 volts per octave");
    AddPlug(filter_, "Out", DR_OUT);
  }
  ~ModuleBox() override { window_.Close(); }

  Ctl_Wnd* AddBox(CUG& module) {
    auto* box = new Ctl_Wnd(&module);
    window_.AddChild(box, true);
    return box;
  }
  static std::vector<CMyTextLabel*> Rows(Ctl_Wnd* box) {
    std::vector<CMyTextLabel*> rows;
    auto it = box->GetGroup()->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next())
      rows.push_back(dynamic_cast<CMyTextLabel*>(it->CurrentItem()));
    return rows;
  }
  static bool Contains(const CRect& r, CPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  }

  CUG osc_, filter_;
  CPlug2* osc_out_ = nullptr;
  CPlug2* filter_in_ = nullptr;
  std::unique_ptr<CLine2> wire_;
  StructureWindow window_{CRect(0, 0, 260, 140)};
  vtest::Box background_{CRect(0, 0, 260, 140), CWndOb::kWindowColour, -1};
};

TEST_F(ModuleBox, TitleThenPlugLabelsTopToBottom) {
  Ctl_Wnd* box = AddBox(filter_);
  window_.OpenOffscreen();
  ASSERT_TRUE(box->IsOpen());
  const std::vector<CMyTextLabel*> rows = Rows(box);
  ASSERT_EQ(rows.size(), 4u);
  const char* texts[] = {"Filter", "-Signal", "-Pitch", "Out-"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_NE(rows[i], nullptr);
    EXPECT_EQ(rows[i]->GetText().str(), texts[i]);
    if (i > 0) {
      EXPECT_GT(rows[i]->GetRect().top, rows[i - 1]->GetRect().top);
    }
  }
  EXPECT_NE(dynamic_cast<CUGWndTitle*>(rows[0]), nullptr);
  EXPECT_EQ(rows[1]->GetFlags() & CMyTextLabel::kRightAligned, 0);
  EXPECT_NE(rows[3]->GetFlags() & CMyTextLabel::kRightAligned, 0);
  // Plug labels in the data-type colour, on no background.
  const PlugColour c = CPlug2::GetDataTypeColour(0, false);
  EXPECT_EQ(rows[1]->GetTextColor(), RGB(c.red, c.green, c.blue));
  EXPECT_NE(rows[1]->GetFlags() & CMyTextLabel::kTransparent, 0);

  // The box sits at the stored top-left, sized to its labels plus the frame.
  const CRect r = box->GetRect();
  EXPECT_EQ(r.TopLeft(), CPoint(150, 60));
  EXPECT_EQ(r.Size(), box->GetDesiredSize());
  // Connection points: left of an input label, right of an output label,
  // half-way down, in the view's coordinates.
  auto* in = static_cast<CPlugWnd*>(rows[1]);
  auto* out = static_cast<CPlugWnd*>(rows[3]);
  const CRect ri = in->GetRect(), ro = out->GetRect();
  EXPECT_EQ(in->GetPinOffset(), CPoint(-1, ri.Height() / 2));
  EXPECT_EQ(out->GetPinOffset(), CPoint(ro.Width() + 1, ro.Height() / 2));
  EXPECT_EQ(filter_in_->GetPinPosition(), in->MapPointTo(&window_, in->GetPinOffset()));
  EXPECT_EQ(out->GetPlug()->GetPinPosition(), out->MapPointTo(&window_, out->GetPinOffset()));
}

TEST_F(ModuleBox, MovedBoxCarriesItsWiresAndRepaintsOnlyWhatChanged) {
  Ctl_Wnd* osc = AddBox(osc_);
  Ctl_Wnd* filter = AddBox(filter_);
  wire_ = std::make_unique<CLine2>(filter_in_, osc_out_);
  auto* line = new CLineWnd(wire_.get());
  window_.AddChild(line, true);
  ui::OffscreenWindow* win = window_.OpenOffscreen();
  win->Update();
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "module_boxes_wired"));

  const CPoint pin = osc_out_->GetPinPosition();
  const CRect old_line = line->GetRect();
  const CRect r = osc->GetRect();
  osc->SetRect(CRect(r.left + 10, r.top, r.right + 10, r.bottom));
  EXPECT_EQ(osc_out_->GetPinPosition(), CPoint(pin.x + 10, pin.y));
  // The wire now starts at the moved connection point and still ends at
  // the filter's input.
  const CRect lr = line->GetRect();
  ASSERT_GE(line->Points().size(), 2u);
  const CPoint first = line->Points().front(), last = line->Points().back();
  EXPECT_EQ(CPoint(first.x + lr.left, first.y + lr.top), osc_out_->GetPinPosition());
  EXPECT_EQ(CPoint(last.x + lr.left, last.y + lr.top), filter_in_->GetPinPosition());
  EXPECT_EQ(lr.left, old_line.left + 10);

  // Only the old and new places of the box and the wire are repainted: the
  // filter's title and the far corner of the view are left alone.
  ASSERT_FALSE(win->PendingRects().empty());
  const CRect f = filter->GetRect();
  for (const CRect& d : win->PendingRects()) {
    EXPECT_FALSE(Contains(d, CPoint(f.right - 3, f.top + 3))) << d.left << "," << d.top;
    EXPECT_FALSE(Contains(d, CPoint(250, 130)));
  }
  win->Update();
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "module_boxes_moved"));
  // A click on the wire half-way hits it; the view's corner does not.
  const CPoint mid((first.x + last.x) / 2, (first.y + last.y) / 2);
  EXPECT_TRUE(line->HitTest(mid));
}

TEST_F(ModuleBox, SelectionColoursTitleAndWire) {
  Ctl_Wnd* osc = AddBox(osc_);
  AddBox(filter_);
  wire_ = std::make_unique<CLine2>(filter_in_, osc_out_);
  auto* line = new CLineWnd(wire_.get());
  window_.AddChild(line, true);
  ui::OffscreenWindow* win = window_.OpenOffscreen();
  win->Update();
  auto* title = static_cast<CUGWndTitle*>(Rows(osc)[0]);
  EXPECT_EQ(title->GetTextColor(), CUGWndTitle::kInactiveCaptionText);
  const PlugColour plain = CPlug2::GetDataTypeColour(0, false);
  const PlugColour lit = CPlug2::GetDataTypeColour(0, true);
  EXPECT_EQ(line->ChooseColour(), RGB(plain.red, plain.green, plain.blue));
  osc_.SetSelected(true, false);
  EXPECT_EQ(title->GetTextColor(), CUGWndTitle::kActiveCaptionText);
  EXPECT_EQ(line->ChooseColour(), RGB(lit.red, lit.green, lit.blue));
  // The wire is repainted with the box.
  bool wire_repainted = false;
  for (const CRect& d : win->PendingRects())
    wire_repainted |= Contains(d, osc_out_->GetPinPosition());
  EXPECT_TRUE(wire_repainted);
  // The disabled state shows the status icon and widens the title.
  const int width = title->GetDesiredSize().cx;
  bool disabled = true;
  osc_.NotifySafe(notify::kDisabledChanged, &disabled);
  EXPECT_NE(title->GetFlags() & CUGWndTitle::kStatusIcon, 0);
  EXPECT_EQ(title->GetDesiredSize().cx, width + CUGWndTitle::kSmallIcon);
}

TEST_F(ModuleBox, DisabledModuleShowsARedCrossAtTheTitlesRightEnd) {
  Ctl_Wnd* osc = AddBox(osc_);
  ui::OffscreenWindow* win = window_.OpenOffscreen();
  win->Update();
  auto* title = static_cast<CUGWndTitle*>(Rows(osc)[0]);
  // Red pixels inside the title's row, in window coordinates.
  const auto red_in_title = [&] {
    const CPoint at = title->MapPointTo(&window_, CPoint(0, 0));
    const CRect r = title->GetClientRect();
    int red = 0, right = -1;
    for (int y = at.y; y < at.y + r.Height(); ++y)
      for (int x = at.x; x < at.x + r.Width(); ++x) {
        const COLORREF c = win->Image().GetPixel(x, y);
        if ((c & 0xff) > 200 && ((c >> 8) & 0xff) < 80 && ((c >> 16) & 0xff) < 80) {
          ++red;
          right = std::max(right, x);
        }
      }
    return std::pair<int, int>(red, right);
  };
  EXPECT_EQ(red_in_title().first, 0);

  // The second status flag has no icon to show: nothing drawn, no room made.
  const int width = title->GetDesiredSize().cx;
  bool on = true;
  osc_.NotifySafe(notify::kVisualRebuilt, &on);
  win->Update();
  EXPECT_EQ(red_in_title().first, 0);
  EXPECT_EQ(title->GetDesiredSize().cx, width);

  osc_.NotifySafe(notify::kDisabledChanged, &on);
  win->Update();
  const auto [red, right] = red_in_title();
  EXPECT_GT(red, 20);
  // At the right end of the box's rows.
  const CPoint group_at = osc->GetGroup()->MapPointTo(&window_, CPoint(0, 0));
  const int group_right = group_at.x + osc->GetGroup()->GetClientRect().Width();
  EXPECT_GE(right, group_right - CUGWndTitle::kSmallIcon);
  EXPECT_LT(right, group_right);
  gfx::Bitmap image;
  ASSERT_TRUE(win->Image().ToBitmap(image));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "module_box_disabled"));

  on = false;
  osc_.NotifySafe(notify::kDisabledChanged, &on);
  win->Update();
  EXPECT_EQ(red_in_title().first, 0);
}

TEST_F(ModuleBox, PlugToolTipIsTheFirstSentence) {
  struct {
    const char* help;
    const char* shown;
  } cases[] = {
      {"Audio out. Bipolar.", "Audio out"},
      {"Signal in", "Signal in"},
      {".5 volts per octave", ".5 volts per octave"},
      {"", ""},
  };
  for (const auto& c : cases) {
    NamedPlug plug("p", DR_IN, c.help);
    CPlugWnd label(&plug);
    EXPECT_EQ(label.GetToolTipText().str(), c.shown) << c.help;
  }
  // A module that is no panel control has no box tooltip.
  Ctl_Wnd box(&osc_);
  EXPECT_TRUE(box.GetToolTipText().IsEmpty());
}

TEST_F(ModuleBox, InstalledHooksMakeModuleBoxes) {
  InstallModuleBoxes();
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  ASSERT_NE(hooks, nullptr);
  std::unique_ptr<CVisualOb> box(hooks->CreateModuleBox(&osc_, kStructureView));
  ASSERT_NE(dynamic_cast<Ctl_Wnd*>(box.get()), nullptr);
  EXPECT_TRUE(box->TestStyle(vstyle::kMovable | vstyle::kSelectionDrawn));
}

// Presses through the window, `at` milliseconds after the test began on
// the GUI tests' one fake clock.
class Mouse {
 public:
  explicit Mouse(ui::OffscreenWindow* win) : win_(win), start_(guitest::g_now += 10000) {
    CVisualOb::SetClock(&guitest::FakeClock);
  }
  ~Mouse() {
    guitest::g_now += 10000;
    CVisualOb::SetClock(nullptr);
  }
  void Click(CPoint p, std::uint32_t at) {
    guitest::g_now = start_ + at;
    win_->Client()->OnWindowLButtonDown(ui::kMouseLeft, p);
    win_->Client()->OnWindowLButtonUp(0, p);
  }
  void Drag(CPoint from, CPoint to, std::uint32_t at) {
    guitest::g_now = start_ + at;
    win_->Client()->OnWindowLButtonDown(ui::kMouseLeft, from);
    win_->Client()->OnWindowMouseMove(ui::kMouseLeft, {(from.x + to.x) / 2, (from.y + to.y) / 2});
    win_->Client()->OnWindowMouseMove(ui::kMouseLeft, to);
    win_->Client()->OnWindowLButtonUp(0, to);
  }

 private:
  ui::OffscreenWindow* win_;
  std::uint32_t start_;
};

// A module that counts the requests to open its structure.
struct OpeningModule : CUG {
  void OpenStructure() override { ++opened; }
  int opened = 0;
};

TEST_F(ModuleBox, DoubleClickOnABoxOpensItsStructureAndPlugLabelsTakeNoPress) {
  OpeningModule module;
  module.SetTitle("Sub");
  module.SetRect(kStructureView, CRect(40, 30, 40, 30));
  AddPlug(module, "In", DR_IN);
  Ctl_Wnd* box = AddBox(module);
  MessageCapture capture;
  Mouse mouse(window_.OpenOffscreen());
  const std::vector<CMyTextLabel*> rows = Rows(box);
  ASSERT_EQ(rows.size(), 2u);
  auto centre = [&](CVisualOb* v) {
    const CRect r = v->GetClientRect();
    return v->MapPointTo(&window_, CPoint(r.Width() / 2, r.Height() / 2));
  };
  const CPoint title = centre(rows[0]), plug = centre(rows[1]);
  const CPoint frame = box->MapPointTo(&window_, CPoint(1, 1));

  // Two presses 150 ms apart on the title, then on the frame: each pair
  // is a double click; a press 300 ms after the last single one is not.
  mouse.Click(title, 1000);
  EXPECT_EQ(module.opened, 0);
  mouse.Click(title, 1150);
  EXPECT_EQ(module.opened, 1);
  mouse.Click(frame, 5000);
  mouse.Click(frame, 5199);
  EXPECT_EQ(module.opened, 2);
  mouse.Click(frame, 9000);
  mouse.Click(frame, 9300);
  EXPECT_EQ(module.opened, 2);
  // A single press in the structure view tells that the layout is locked.
  ASSERT_FALSE(capture.messages.empty());
  EXPECT_EQ(capture.messages.back(),
            "Moduvane is in 'Locked' Mode.  To make changes, first un-select menu 'Edit->Lock "
            "Layout'.");

  // Presses on a plug label, double or single, do nothing at all.
  capture.messages.clear();
  mouse.Click(plug, 20000);
  mouse.Click(plug, 20050);
  EXPECT_EQ(module.opened, 2);
  EXPECT_TRUE(capture.messages.empty());
  EXPECT_EQ(CVisualOb::GetCapture(), nullptr);
}

TEST_F(ModuleBox, ADragOnALockedStructureViewMovesNeitherBoxNorWire) {
  Ctl_Wnd* osc = AddBox(osc_);
  AddBox(filter_);
  wire_ = std::make_unique<CLine2>(filter_in_, osc_out_);
  auto* line = new CLineWnd(wire_.get());
  window_.AddChild(line, true);
  MessageCapture capture;
  Mouse mouse(window_.OpenOffscreen());
  const CRect box = osc->GetRect(), wire = line->GetRect();
  const CPoint pin = osc_out_->GetPinPosition();
  const CPoint from = osc->MapPointTo(&window_, CPoint(4, 4));
  mouse.Drag(from, {from.x + 30, from.y + 20}, 1000);
  EXPECT_EQ(osc->GetRect(), box);
  EXPECT_EQ(osc_.GetRect(kStructureView).TopLeft(), box.TopLeft());
  EXPECT_EQ(osc_out_->GetPinPosition(), pin);
  EXPECT_EQ(line->GetRect(), wire);
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_NE(capture.messages[0].find("'Locked' Mode"), std::string::npos);
}

// A module shown in the structure view.
struct StructureModule : CUG {
  int GetTypeFlags() override { return kStructureView; }
};

TEST_F(ModuleBox, ContainerStructureViewShowsBoxesAndWires) {
  InstallModuleBoxes();
  CContainer container;
  auto* a = new StructureModule;
  auto* b = new StructureModule;
  container.AddChildNotify(a);
  container.AddChildNotify(b);
  a->SetTitle("A");
  b->SetTitle("B");
  a->SetRect(kStructureView, CRect(10, 10, 10, 10));
  b->SetRect(kStructureView, CRect(150, 40, 150, 40));
  CPlug2* out = AddPlug(*a, "Out", DR_OUT);
  CPlug2* in = AddPlug(*b, "In", DR_IN);
  container.CreateWire(in, out);
  StructureWindow window(CRect(0, 0, 260, 140));
  window.SetStyle(vstyle::kNoScrollingWindow, true);
  GetPanelVisualHooks()->DecorateContainer(&container, &window);
  window.OpenOffscreen();
  auto* view = dynamic_cast<CMyView*>(window.children_.front());
  ASSERT_NE(view, nullptr);
  int boxes = 0;
  CLineWnd* line = nullptr;
  auto it = view->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) {
    boxes += dynamic_cast<Ctl_Wnd*>(it->CurrentItem()) != nullptr;
    if (auto* l = dynamic_cast<CLineWnd*>(it->CurrentItem())) line = l;
  }
  EXPECT_EQ(boxes, 2);
  ASSERT_NE(line, nullptr);
  // The wire runs between the two connection points.
  const CRect lr = line->GetRect();
  ASSERT_GE(line->Points().size(), 2u);
  const CPoint first = line->Points().front(), last = line->Points().back();
  EXPECT_EQ(CPoint(first.x + lr.left, first.y + lr.top), out->GetPinPosition());
  EXPECT_EQ(CPoint(last.x + lr.left, last.y + lr.top), in->GetPinPosition());
  EXPECT_GT(out->GetPinPosition().x, 10);
  window.Close();
}

}  // namespace
