// What a host records from the demo's editor in the real window (under an X
// server; CI runs the tests under Xvfb): every gesture that changes a
// parameter - a knob drag, a key, a drop-down choice - is one
// edit, its begin before the first change and its end after the last, also
// when the drag is cut short; a program chosen in the editor reaches a host
// that only listens to the reports, as values without edits; the host's
// own writes are never reported back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/menu.h"
#include "platform/ui/popup_look.h"

// Xlib last (through the fixture): its macros clash with the test framework.
#include "demo_x11_fixture.h"

namespace {

const CPoint kWaveformList(70, 110);
const CPoint kProgramMenuArrow(162, 16);
const CPoint kNextProgram(24, 12);
const CPoint kAttackKnob(188, 100);
const CPoint kReleaseKnob(258, 100);

// The middle of row `i` of a popup list.
CPoint Row(int i) {
  auto dc = gfx::CDC::CreateImage(1, 1);
  CMenu menu;
  for (int k = 0; k <= i; ++k) menu.AppendItem(k + 1, "x");
  const CRect r = ui::LayOutMenu(*dc, menu).rows.at(static_cast<std::size_t>(i));
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class DemoEditorHostEdits : public DemoOnX11Test {
 protected:
  void SetUp() override {
    DemoOnX11Test::SetUp();
    if (!Started()) return;
    for (const char* name : {"Attack", "Release", "Waveform", "VU"}) {
      index[name] = ParameterIndex(name);
      ASSERT_GE(index[name], 0) << name;
    }
    // The host's own copy of each value: read once at load, then kept from
    // the reports alone.
    for (int i = 0; i < e->numParams; ++i) hosts_copy[i] = e->getParameter(e, i);
    Open();
    seen = host->calls.size();
  }
  // The parameter reports since the last call (the meter's aside: it
  // follows the engine), with the host's copy brought up to date.
  std::vector<mvtest::HostCall> Reports() {
    std::vector<mvtest::HostCall> out;
    for (; seen < host->calls.size(); ++seen) {
      const mvtest::HostCall& c = host->calls[seen];
      if (c.opcode == audioMasterAutomate) hosts_copy[c.index] = c.opt;
      if (c.opcode != audioMasterAutomate && c.opcode != audioMasterBeginEdit &&
          c.opcode != audioMasterEndEdit)
        continue;
      if (c.index != index["VU"]) out.push_back(c);
    }
    return out;
  }
  // One begin of `param`, changes of it, one end, and nothing else.
  static void ExpectOneEdit(const std::vector<mvtest::HostCall>& reports, int param) {
    std::string seen_text;
    for (const mvtest::HostCall& r : reports)
      seen_text += std::to_string(r.opcode) + ":" + std::to_string(r.index) + " ";
    SCOPED_TRACE(seen_text);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(reports.back().opcode, audioMasterEndEdit);
    for (const mvtest::HostCall& r : reports) EXPECT_EQ(r.index, param);
    for (std::size_t i = 1; i + 1 < reports.size(); ++i)
      EXPECT_EQ(reports[i].opcode, audioMasterAutomate) << i;
  }
  void Press(CPoint p) { x.Button(editor, ButtonPress, Button1, p); }
  void DragUp(CPoint from, int pixels) {
    for (int dy = 5; dy <= pixels; dy += 5) x.Motion(editor, {from.x, from.y - dy}, Button1Mask);
  }
  void Release(CPoint p) { x.Button(editor, ButtonRelease, Button1, p); }
  // A press on the editor that opens a popup, the release going where the
  // popup's grab sends it; answers the popup (0: none).
  ::Window PressOpeningPopup(CPoint p) {
    Press(p);
    Idle();
    const std::vector<::Window> popups = x.Popups();
    if (popups.size() != 1) return 0;
    x.Button(popups[0], ButtonRelease, Button1, {-1, -1});
    Idle();
    return popups[0];
  }
  // Every parameter but the meter as the host's copy has it.
  void ExpectHostsCopyCurrent() {
    for (int i = 0; i < e->numParams; ++i) {
      if (i != index["VU"]) {
        EXPECT_FLOAT_EQ(hosts_copy[i], e->getParameter(e, i)) << i;
      }
    }
  }

  std::map<std::string, int> index;
  std::map<int, float> hosts_copy;
  std::size_t seen = 0;
};

TEST_F(DemoEditorHostEdits, EachDragAndKeyOnAKnobIsOneEdit) {
  const int attack = index["Attack"];
  {
    SCOPED_TRACE("drag");
    Press(kAttackKnob);
    DragUp(kAttackKnob, 30);
    Idle();  // idle calls while the button is held end nothing
    DragUp({kAttackKnob.x, kAttackKnob.y - 30}, 30);
    Release({kAttackKnob.x, kAttackKnob.y - 60});
    Idle();
    ExpectOneEdit(Reports(), attack);
    EXPECT_GT(e->getParameter(e, attack), 0.2f);
  }
  {
    SCOPED_TRACE("a click that changes nothing");
    x.Click(editor, Button1, kAttackKnob);
    Idle();
    EXPECT_TRUE(Reports().empty());
  }
  {
    SCOPED_TRACE("key");  // the knob has the focus since the click
    x.Key(editor, KeyPress, XK_Up);
    x.Key(editor, KeyRelease, XK_Up);
    Idle();
    ExpectOneEdit(Reports(), attack);
  }
  {
    SCOPED_TRACE("another knob");
    Press(kReleaseKnob);
    DragUp(kReleaseKnob, 20);
    Release({kReleaseKnob.x, kReleaseKnob.y - 20});
    Idle();
    ExpectOneEdit(Reports(), index["Release"]);
  }
  ExpectHostsCopyCurrent();
}

TEST_F(DemoEditorHostEdits, ADropDownChoiceIsOneEditThatEndsWithTheChoice) {
  const int waveform = index["Waveform"];
  const float before = e->getParameter(e, waveform);
  const ::Window list = PressOpeningPopup(kWaveformList);
  ASSERT_NE(list, 0u);
  x.Click(list, Button1, Row(1));  // "Saw"
  Idle();
  ASSERT_TRUE(x.Popups().empty());
  EXPECT_NE(e->getParameter(e, waveform), before);
  ExpectOneEdit(Reports(), waveform);
  ExpectHostsCopyCurrent();

  // Escape chooses nothing and tells the host nothing.
  const ::Window again = PressOpeningPopup(kWaveformList);
  ASSERT_NE(again, 0u);
  x.Key(again, KeyPress, XK_Escape);
  Idle();
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DemoEditorHostEdits, ADragCutShortEndsItsEdit) {
  const int attack = index["Attack"];
  {
    SCOPED_TRACE("the editor loses the focus");
    Press(kAttackKnob);
    DragUp(kAttackKnob, 20);
    Idle();
    x.Focus(editor, FocusOut);
    Idle();
    ExpectOneEdit(Reports(), attack);
  }
  {
    SCOPED_TRACE("the editor closes");
    Press(kAttackKnob);
    DragUp(kAttackKnob, 40);
    Idle();
    host->dispatch(e, effEditClose);
    open = false;
    ExpectOneEdit(Reports(), attack);
  }
}

TEST_F(DemoEditorHostEdits, TheHostsOwnWritesAreNotReportedEvenDuringADrag) {
  const int attack = index["Attack"], release = index["Release"];
  Press(kAttackKnob);
  DragUp(kAttackKnob, 20);
  Idle();
  e->setParameter(e, release, 0.9f);
  e->setParameter(e, index["Waveform"], 0.0f);
  host->dispatch(e, effSetProgram, 0, 2);
  Idle();
  host->dispatch(e, effSetProgram, 0, 0);
  Release({kAttackKnob.x, kAttackKnob.y - 20});
  Idle();
  ExpectOneEdit(Reports(), attack);
}

TEST_F(DemoEditorHostEdits, AProgramChosenInTheEditorReachesAHostThatOnlyListens) {
  auto expect_values_without_edits = [&](int program) {
    EXPECT_EQ(host->dispatch(e, effGetProgram), program);
    int changes = 0;
    for (const mvtest::HostCall& r : Reports()) {
      EXPECT_EQ(r.opcode, audioMasterAutomate) << r.index;
      ++changes;
    }
    EXPECT_GE(changes, 4);  // every program sets the four knobs apart
    ExpectHostsCopyCurrent();
  };
  {
    SCOPED_TRACE("the next arrow");
    x.Click(editor, Button1, kNextProgram);
    Idle();
    expect_values_without_edits(1);
  }
  {
    SCOPED_TRACE("the program menu");
    x.Click(editor, Button1, kProgramMenuArrow);  // it opens on the release
    Idle();
    const std::vector<::Window> popups = x.Popups();
    ASSERT_EQ(popups.size(), 1u);
    const ::Window menu = popups[0];
    x.Click(menu, Button1, Row(3));
    Idle();
    expect_values_without_edits(3);
  }
  {
    SCOPED_TRACE("a knob drag afterwards");
    Press(kAttackKnob);
    DragUp(kAttackKnob, 20);
    Release({kAttackKnob.x, kAttackKnob.y - 20});
    Idle();
    ExpectOneEdit(Reports(), index["Attack"]);
  }
}

}  // namespace
