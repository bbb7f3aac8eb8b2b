// The pattern sequencers' panel as a user sees and plays it: where the
// instrument and step buttons of the drum sequencer sit, clicks that edit
// the pattern the engine plays, the "Clear" button, the beat lamp, and the
// step sequencer's step editor.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/modules/pattern_sequencer.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/controls/panel_controls/step_seq_panel.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/controls/widgets/native_buttons.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/controls/widgets/parameter_editors.h"
#include "gui/controls/widgets/text_label.h"
#include "registry/module_registry.h"
#include "support/golden_image.h"
#include "support/graph_harness.h"
#include "test_clock.h"
#include "widget_test_support.h"

namespace {

// Fixture that builds a sequencer in a container, shows its panel in an off-screen window and
// works it with real mouse messages. A test calls Add, then Show, and only then Click or Image,
// since both use the window that Show opens. Collect then finds the panel's widgets by type, and
// their position in child order is how the tests address them.
class SequencerPanel : public ::testing::Test {
 protected:
  SequencerPanel() : top(GetModuleRegistry().FindModule("Container")) {
    top.Init(false);
    // The clock is a static setting of CVisualOb that outlasts the fixture, so the destructor
    // resets it. The fake time is shared by the tests too: moving it on puts the first press here
    // well after the last one of the test before.
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    InstallParameterEditors();
    // The skin gets its bitmaps and fonts here, before Show builds the panel in the window that
    // carries this skin.
    window.skin.AddBitmap(wtest::MakeSwitch("led", skin_image::kMouseUnset, 10, 2));
    window.skin.AddBitmap(wtest::MakeSwitch("button", skin_image::kMouseClick, 16, 2));
    window.skin.AddBitmap(wtest::MakeSwitch("button_sm", skin_image::kMouseClick, 12, 2));
    for (const char* font : {"normal", "control_edit"})
      window.skin.AddFont(std::make_unique<SkinFontInfo>(font, "DejaVu Sans", 11, 0xFFFFFF));
  }
  // Runs while all members still exist. The visual is destroyed before the window, being declared
  // after it, so the window's child list is emptied first and keeps no pointer to it.
  ~SequencerPanel() override {
    window.Close();
    visual.DeleteOwnedChildren();
    window.children_.clear();
    CVisualOb::SetClock(nullptr);
  }
  static void TearDownTestSuite() { gfx::ReleaseFontCaches(); }

  // The caller gets a plain pointer to an object that has been added to the container; tests don't
  // delete it.
  template <class T>
  T* Add(const char* type) {
    T* seq = DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(type));
    EXPECT_NE(seq, nullptr) << type;
    top.AddChildNotify(seq);
    seq->Init(false);
    return seq;
  }
  // InitPanelControlVisual puts the panel into the visual as its first child, which is fetched
  // back through the iterator. The panel then takes its own desired size at the window's origin,
  // and the update lays it out before any test measures it.
  ctl_step_seq* Show(CPattSeq* seq) {
    window.AddChild(&visual, true);
    EXPECT_TRUE(InitPanelControlVisual(seq, &visual));
    auto it = visual.CreateChildIterator();
    it->First();
    auto* panel = it->IsDone() ? nullptr : dynamic_cast<ctl_step_seq*>(it->CurrentItem());
    EXPECT_NE(panel, nullptr);
    win = window.OpenOffscreen();
    const CSize size = panel->GetDesiredSize();
    panel->SetRect(CRect(0, 0, size.cx, size.cy));
    win->Update();
    return panel;
  }
  // Where a widget shows in the window.
  CRect WindowRect(CVisualOb* widget) {
    const CRect client = widget->GetClientRect();
    const CPoint top_left = widget->MapPointTo(&window, client.TopLeft());
    return CRect(top_left, client.Size());
  }
  // Presses and releases at the widget's centre, which stays clear of the 2 pixels where
  // neighbouring step buttons overlap. The clock moves 1000 on before each press to keep two
  // clicks from pairing up as a double click.
  void Click(CVisualOb* widget) {
    const CRect r = WindowRect(widget);
    const CPoint at(r.left + r.Width() / 2, r.top + r.Height() / 2);
    guitest::g_now += 1000;
    win->Client()->OnWindowLButtonDown(0, at);
    win->Client()->OnWindowLButtonUp(0, at);
    win->Update();
  }
  gfx::Bitmap Image() {
    win->Update();
    gfx::Bitmap image;
    EXPECT_TRUE(win->Image().ToBitmap(image));
    return image;
  }
  // Every widget under `root` of type W, depth first in child order.
  template <class W>
  static void Collect(CVisualOb* root, std::vector<W*>& out) {
    // Appends to `out` without clearing it and doesn't test `root` itself. A parent comes before
    // its descendants, and the cast also accepts classes derived from W.
    auto it = root->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
      if (auto* w = dynamic_cast<W*>(it->CurrentItem())) out.push_back(w);
      Collect(it->CurrentItem(), out);
    }
  }

  // Declared first and so destroyed last, after the window and the visual.
  CContainer top;
  wtest::SkinWindow window{CRect(0, 0, 420, 200)};
  vtest::Box visual{CRect(0, 0, 420, 200), 0};
  ui::OffscreenWindow* win = nullptr;
};

TEST_F(SequencerPanel, DrumInstrumentsSitInTwoRowsAndTheStepsInOneOverlappingRow) {
  auto* drums = Add<CDrumSeq>("Drum Sequencer");
  ctl_step_seq* panel = Show(drums);
  std::vector<CMyTextButton*> instruments;
  Collect(panel, instruments);
  ASSERT_EQ(instruments.size(), 17u);
  // Row 0: "AC" to "CB"; row 1: "CR" to "CL" from column 1 (under "BD").
  for (int n = 0; n < 17; ++n) {
    const CRect r = WindowRect(instruments[static_cast<size_t>(n)]);
    EXPECT_EQ(instruments[static_cast<size_t>(n)]->GetText().str(), CDrumSeq::GetInstrumentCode(n));
    // Each button is compared with the first of its row: 0 for buttons 0 to 8, 9 for buttons 9 to
    // 16.
    const CRect first_row = WindowRect(instruments[n <= 8 ? 0 : 9]);
    EXPECT_EQ(r.top, first_row.top) << n;
    // Button 9 starts the second row further left than button 8, so the left-to-right check skips
    // it.
    if (n > 0 && n != 9) {
      EXPECT_GT(r.left, WindowRect(instruments[static_cast<size_t>(n - 1)]).left) << n;
    }
  }
  EXPECT_GT(WindowRect(instruments[9]).top, WindowRect(instruments[0]).top);
  EXPECT_EQ(WindowRect(instruments[9]).left, WindowRect(instruments[1]).left);

  std::vector<CMyBmpCtrl*> images;
  Collect(panel, images);
  ASSERT_EQ(images.size(), 17u);  // the beat lamp and 16 step buttons
  EXPECT_TRUE(images[0]->TestStyle(vstyle::kReadOnly));
  for (int s = 1; s < 16; ++s) {
    const CRect r = WindowRect(images[static_cast<size_t>(s + 1)]);
    const CRect before = WindowRect(images[static_cast<size_t>(s)]);
    EXPECT_EQ(r.top, before.top) << s;
    EXPECT_EQ(r.left, before.right - 2) << s;  // 2 pixels of overlap
  }
  EXPECT_GT(WindowRect(images[1]).top, WindowRect(instruments[9]).top);
  // The head: the "Clear" and "Copy" push buttons.
  std::vector<CMyButton*> buttons;
  Collect(panel, buttons);
  // Collect would also count derived classes, so exactly 2 shows that the 17 instrument buttons
  // are not of this type.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(testsupport::MatchesGolden(Image(), "drum_sequencer_panel"));
}

TEST_F(SequencerPanel, ClicksEditTheSelectedInstrumentsStepsAndClearEmptiesThePattern) {
  auto* drums = Add<CDrumSeq>("Drum Sequencer");
  ctl_step_seq* panel = Show(drums);
  std::vector<CMyTextButton*> instruments;
  std::vector<CMyBmpCtrl*> images;
  std::vector<CMyButton*> buttons;
  Collect(panel, instruments);
  Collect(panel, images);
  Collect(panel, buttons);
  ASSERT_EQ(images.size(), 17u);
  // Index 0 is the beat lamp, so step s is image s + 1.
  auto step = [&](int s) { return images[static_cast<size_t>(s + 1)]; };
  const int pattern = drums->CurrentPattern();
  ASSERT_EQ(pattern, 1);
  EXPECT_EQ(drums->SelectedInstrument(), 1);  // Kick: steps 0, 4, 8, 12 lit
  for (int s = 0; s < 16; ++s) EXPECT_EQ(step(s)->GetPercent(), s % 4 == 0 ? 100.0f : 0.0f) << s;

  Click(step(3));
  // A mask holds one bit per instrument: the kick is number 1, giving 1 << 1 = 0x2.
  EXPECT_EQ(drums->Mask(pattern, 3), 0x2u);
  EXPECT_EQ(step(3)->GetPercent(), 100.0f);  // lit
  Click(step(0));
  // Step 0 was lit, so the click turns it off; a zero mask means no other instrument plays there.
  EXPECT_EQ(drums->Mask(pattern, 0), 0u);

  // "OH" (row 12): the steps now show and edit the open hi-hat.
  Click(instruments[12]);
  EXPECT_EQ(drums->SelectedInstrument(), 12);
  for (int s = 0; s < 16; ++s) EXPECT_EQ(step(s)->GetPercent(), s % 4 == 2 ? 100.0f : 0.0f) << s;
  Click(step(3));
  // Open hi-hat 1 << 12 = 0x1000 joins the kick's 0x2 set earlier, so editing one instrument keeps
  // the others' bits.
  EXPECT_EQ(drums->Mask(pattern, 3), 0x1002u);
  EXPECT_TRUE(testsupport::MatchesGolden(Image(), "drum_sequencer_open_hihat"));

  // The engine plays it: kick (35) and open hi-hat (46) on step 3, tick 18.
  MidiBar bar;
  drums->FillBar(pattern, bar);
  std::vector<std::pair<int, int>> step3;  // (tick, note) of the note-ons at tick 18
  for (int i = 0, tick = 0; i < bar.Count(); ++i) {
    // Event times are gaps from the previous event, hence the running sum. A step is 6 ticks, so
    // step 3 falls on 3 * 6 = 18, and a second note on the same tick adds 0.
    tick += bar.At(i).ticks;
    const uint32_t m = bar.At(i).message;
    // The low byte is the MIDI status: masking with 0xF0 drops the channel, and 0x90 is note-on.
    // The note number is in the next byte.
    if ((m & 0xF0) == 0x90 && tick == 18)
      step3.emplace_back(tick, static_cast<int>((m >> 8) & 0x7F));
  }
  EXPECT_EQ(step3, (std::vector<std::pair<int, int>>{{18, 35}, {18, 46}}));

  Click(buttons[0]);  // "Clear"
  // "Clear" empties the masks of all instruments, not just the selected open hi-hat.
  for (int s = 0; s < CPattSeq::kMaxSteps; ++s) EXPECT_EQ(drums->Mask(pattern, s), 0u) << s;
  for (int s = 0; s < 16; ++s) EXPECT_EQ(step(s)->GetPercent(), 0.0f) << s;
  EXPECT_EQ(drums->Mask(pattern + 1, 0), 0x2u);  // other patterns keep theirs
}

TEST_F(SequencerPanel, TheBeatLampFollowsThePlayingSequencerAtEachRefresh) {
  auto* drums = Add<CDrumSeq>("Drum Sequencer");
  // 150 beats a minute is 2.5 a second, at 24 ticks a beat.
  drums->SetBPM(150.0f);  // 60 ticks a second: 800 samples a tick at 48 kHz
  mvtest::GraphHarness h(512, 48000.0);
  h.Adopt(drums->BuildDSP());
  ctl_step_seq* panel = Show(drums);
  std::vector<CMyBmpCtrl*> images;
  Collect(panel, images);
  ASSERT_FALSE(images.empty());
  CMyBmpCtrl* lamp = images[0];
  EXPECT_EQ(lamp->GetPercent(), 0.0f);
  h.Start();
  // Lit for the first 12 ticks of every 48 (each half bar); the panel
  // shows it when the refresh the twin asked for arrives.
  const struct {
    int64_t until_tick;
    float percent;
  } beats[] = {{2, 100.0f}, {20, 0.0f}, {50, 100.0f}, {70, 0.0f}};
  int64_t done = 0;
  for (const auto& b : beats) {
    // The ticks in the table count from the start, so only the difference is run: 2, 18, 30, then
    // 20 ticks. Tick 50 is 2 into the second half bar and lit; tick 70 is 22 into it and dark.
    h.Run((b.until_tick - done) * 800, 256);
    done = b.until_tick;
    drums->Refresh();
    EXPECT_EQ(lamp->GetPercent(), b.percent) << "tick " << b.until_tick;
  }
  // The harness is local and goes away before the sequencer in the fixture, so the two are parted
  // while both still exist.
  drums->DetachDSP();
}

TEST_F(SequencerPanel, TheStepSequencerShowsItsStepEditorAndTheSlideButtonSetsTheStep) {
  auto* steps = Add<CStepSeq2>("Step Sequencer");
  ctl_step_seq* panel = Show(steps);
  std::vector<CMyTextButton*> instruments;
  Collect(panel, instruments);
  // This sequencer has one editor for the current step in place of instrument and step buttons.
  EXPECT_TRUE(instruments.empty());
  std::vector<CMyTextLabel*> labels;
  Collect(panel, labels);
  std::vector<std::string> texts;
  for (CMyTextLabel* l : labels) texts.push_back(l->GetText().str());
  EXPECT_EQ(texts, (std::vector<std::string>{"BPM", "Bar", "Pattern", "Steps", "Note", "Vel", "Mod",
                                             "Slide", "Step"}));
  std::vector<CMyBmpCtrl*> images;
  Collect(panel, images);
  ASSERT_EQ(images.size(), 2u);  // the beat lamp and "Slide"
  EXPECT_FALSE(steps->CurrentStepRecord().slide);
  Click(images[1]);
  EXPECT_TRUE(steps->CurrentStepRecord().slide);
  // The click must reach the stored pattern as well: the current step is step 0 here, so both
  // lookups show the change.
  EXPECT_TRUE(steps->GetStep(steps->CurrentPattern(), 0).slide);
  EXPECT_TRUE(testsupport::MatchesGolden(Image(), "step_sequencer_panel"));
}

}  // namespace
