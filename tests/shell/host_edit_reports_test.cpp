// What a host learns from the demo's editor: every change the user makes is
// an edit that begins and ends (Touch and Latch automation record only
// those), values that follow from a program change reach a host that only
// listens to the plug-in's reports, the host's own writes are never
// reported back, and the meter stays within 0..1 and is not automatable.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "gui/controls/widgets/feature_text.h"
#include "plugin_editor_fixture.h"
#include "shell/mv_vst_editor.h"

namespace {

constexpr int kBlock = 256;
constexpr int kAttack = 0;  // the demo's parameters, sorted by name
constexpr int kRelease = 2;
constexpr int kWaveform = 4;
constexpr int kMeter = 5;
constexpr unsigned kKeyUp = 0x26;

struct Report {
  int opcode;
  int index;
  float value;
};

// A host that keeps its own copy of every parameter from the reports it
// receives (and from what it reads once at load), as a generic host panel
// or an automation lane does.
struct ListeningHost {
  std::vector<Report> reports;
  std::map<int, float> values;
};
ListeningHost g_host;

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterAutomate:
      g_host.values[index] = opt;
      [[fallthrough]];
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterUpdateDisplay:
      g_host.reports.push_back({opcode, index, opt});
      return 1;
    default:
      return 0;
  }
}

std::vector<uint8_t> DemoDocument() {
  std::ifstream in(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reports of one opcode (and index, when given).
std::vector<Report> Of(const std::vector<Report>& list, int opcode, int index = -1) {
  std::vector<Report> out;
  for (const Report& r : list)
    if (r.opcode == opcode && (index < 0 || r.index == index)) out.push_back(r);
  return out;
}

class HostEditReports : public PluginEditorTest {
 protected:
  void SetUp() override {
    g_host = {};
    const std::vector<uint8_t> doc = DemoDocument();
    ASSERT_FALSE(doc.empty());
    StartPlugin(doc, Host, kBlock);
    for (int i = 0; i < e->numParams; ++i) g_host.values[i] = e->getParameter(e, i);
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
    Run(2);
    g_host.reports.clear();
  }

  // Blocks of audio with the editor's idle after each.
  void Run(int blocks) {
    std::vector<float> l(kBlock), r(kBlock);
    float* outs[2] = {l.data(), r.data()};
    for (int i = 0; i < blocks; ++i) {
      e->processReplacing(e, nullptr, outs, kBlock);
      e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
    }
  }

  // The centre of the knob image of `title` in the editor's window.
  CPoint KnobCentre(const char* title) {
    auto* editor = static_cast<mv_vst_editor*>(effect->getEditor());
    CPoint origin(0, 0);
    CMyBmpCtrl2* knob = FindKnob(&editor->View(), title, origin);
    EXPECT_NE(knob, nullptr) << title;
    if (knob == nullptr) return {};
    return {origin.x + knob->GetRect().Width() / 2, origin.y + knob->GetRect().Height() / 2};
  }

  static CMyBmpCtrl2* FindKnob(CVisualOb* visual, const char* title, CPoint& origin) {
    return FindWidget<CMyBmpCtrl2>(visual, title, origin);
  }

  // The widget of type W shown by the panel object titled `title`, and
  // its top left corner in the window (in `origin`).
  template <class W>
  static W* FindWidget(CVisualOb* visual, const char* title, CPoint& origin) {
    auto it = visual->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
      CVisualOb* child = it->CurrentItem();
      CPoint at(origin.x + child->GetRect().left, origin.y + child->GetRect().top);
      if (auto* widget = dynamic_cast<W*>(child)) {
        for (CVisualOb* v = widget; v != nullptr; v = v->GetParent())
          if (v->GetDocOb() != nullptr) {
            if (v->GetDocOb()->GetTitle() != title) break;
            origin = at;
            return widget;
          }
        continue;
      }
      if (W* found = FindWidget<W>(child, title, at)) {
        origin = at;
        return found;
      }
    }
    return nullptr;
  }

  void Press(CPoint p) { win->Client()->OnWindowLButtonDown(ui::kMouseLeft, p); }
  void DragUp(CPoint from, int pixels, unsigned flags = ui::kMouseLeft) {
    for (int dy = 5; dy <= pixels; dy += 5)
      win->Client()->OnWindowMouseMove(flags, {from.x, from.y - dy});
  }
  void Release(CPoint p) { win->Client()->OnWindowLButtonUp(0, p); }

  // Every report is an automation of `index` between one begin and one end.
  static void ExpectOneEdit(const std::vector<Report>& reports, int index) {
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(reports.back().opcode, audioMasterEndEdit);
    for (const Report& r : reports) EXPECT_EQ(r.index, index);
    for (size_t i = 1; i + 1 < reports.size(); ++i)
      EXPECT_EQ(reports[i].opcode, audioMasterAutomate) << i;
  }
};

TEST_F(HostEditReports, EveryGestureOnAKnobIsOneEditWithABeginAndAnEnd) {
  const CPoint attack = KnobCentre("Attack Knob");
  // A drag, fine (with Control) for its second half.
  SCOPED_TRACE("drag");
  Press(attack);
  DragUp(attack, 30);
  DragUp({attack.x, attack.y - 30}, 30, ui::kMouseLeft | ui::kMouseControl);
  Release({attack.x, attack.y - 60});
  ExpectOneEdit(g_host.reports, kAttack);
  EXPECT_FLOAT_EQ(g_host.values[kAttack], e->getParameter(e, kAttack));
  EXPECT_GT(e->getParameter(e, kAttack), 0.15f);

  // A click that changes nothing tells the host nothing.
  g_host.reports.clear();
  Press(attack);
  Release(attack);
  EXPECT_TRUE(g_host.reports.empty());

  // A key on the knob (with the focus on it) is an edit too.
  SCOPED_TRACE("key");
  auto* editor = static_cast<mv_vst_editor*>(effect->getEditor());
  CPoint origin(0, 0);
  CMyBmpCtrl2* knob = FindKnob(&editor->View(), "Attack Knob", origin);
  ASSERT_NE(knob, nullptr);
  knob->SetFocus();
  win->Client()->OnWindowKeyDown(kKeyUp, 0);
  win->Client()->OnWindowKeyUp(kKeyUp, ui::kKeyWasDown);
  ExpectOneEdit(g_host.reports, kAttack);
  EXPECT_FLOAT_EQ(g_host.values[kAttack], e->getParameter(e, kAttack));

  // Two knobs in two drags: two edits, one after the other.
  SCOPED_TRACE("second knob");
  g_host.reports.clear();
  const CPoint release = KnobCentre("Release Knob");
  Press(release);
  DragUp(release, 20);
  Release(release);
  ExpectOneEdit(g_host.reports, kRelease);
}

// Under each knob its value and unit: the text follows a drag while the
// button is held, stays after it, and follows the host's own writes.
TEST_F(HostEditReports, EachKnobShowsItsValueAndUnitWhileAndAfterItMoves) {
  auto* editor = static_cast<mv_vst_editor*>(effect->getEditor());
  for (const char* name : {"Attack", "Release", "Brightness", "Resonance"}) {
    CPoint at(0, 0);
    CMyTextLabel2* unit =
        FindWidget<CMyTextLabel2>(&editor->View(), (std::string(name) + " Unit").c_str(), at);
    ASSERT_NE(unit, nullptr) << name;
    EXPECT_EQ(unit->text_.GetValue(), "V") << name;
  }
  CPoint origin(0, 0);
  CMyTextLabel2* value = FindWidget<CMyTextLabel2>(&editor->View(), "Attack Value", origin);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text_.GetValue(), "1.50");  // "Init Saw"
  const CRect shown(origin, value->GetRect().Size());
  auto pixels = [&] {
    win->Update();
    std::vector<uint32_t> out;
    for (int y = shown.top; y < shown.bottom; ++y)
      for (int x = shown.left; x < shown.right; ++x) out.push_back(win->Image().GetPixel(x, y));
    return out;
  };
  const std::vector<uint32_t> before = pixels();

  const CPoint attack = KnobCentre("Attack Knob");
  Press(attack);
  DragUp(attack, 20);
  const std::string held = value->text_.GetValue().str();
  EXPECT_NE(held, "1.50");
  EXPECT_NE(pixels(), before);
  DragUp({attack.x, attack.y - 20}, 20);
  Release({attack.x, attack.y - 40});
  const std::string after = value->text_.GetValue().str();
  EXPECT_NE(after, held);
  // The text is the host's value on the knob's 0..10 V scale.
  EXPECT_NEAR(std::stod(after), 10.0 * e->getParameter(e, kAttack), 0.005);

  e->setParameter(e, kAttack, 0.25f);
  Run(2);
  EXPECT_EQ(value->text_.GetValue(), "2.50");
}

TEST_F(HostEditReports, ADragCutShortStillEnds) {
  const CPoint attack = KnobCentre("Attack Knob");
  Press(attack);
  DragUp(attack, 20);
  Run(1);  // idle calls while the button is held
  win->Client()->OnWindowKillFocus();
  ExpectOneEdit(g_host.reports, kAttack);

  // The window closes mid-drag.
  g_host.reports.clear();
  Press(attack);
  DragUp(attack, 40);
  e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
  ExpectOneEdit(g_host.reports, kAttack);
}

TEST_F(HostEditReports, TheHostsOwnWritesAndProgramChangesAreNeverReportedBack) {
  // Also while the user holds a drag on another knob.
  const CPoint attack = KnobCentre("Attack Knob");
  Press(attack);
  DragUp(attack, 20);
  e->setParameter(e, kRelease, 0.9f);
  e->setParameter(e, kWaveform, 0.0f);
  Run(2);
  Release({attack.x, attack.y - 20});
  ExpectOneEdit(g_host.reports, kAttack);

  g_host.reports.clear();
  e->setParameter(e, kRelease, 0.1f);
  e->dispatcher(e, effSetProgram, 0, 3, nullptr, 0.0f);
  Run(2);
  for (const Report& r : g_host.reports) EXPECT_EQ(r.index, kMeter) << r.opcode;
}

TEST_F(HostEditReports, AProgramChangeInTheEditorReachesAHostThatOnlyListens) {
  std::map<int, float> before;
  for (int i = 0; i < e->numParams; ++i) before[i] = e->getParameter(e, i);
  // The program strip's next arrow.
  Press({24, 12});
  Release({24, 12});
  Run(1);
  EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), 1);
  // Values, not edits: a Touch lane records none of them.
  EXPECT_TRUE(Of(g_host.reports, audioMasterBeginEdit).empty());
  EXPECT_TRUE(Of(g_host.reports, audioMasterEndEdit).empty());
  int changed = 0;
  for (int i = 0; i < e->numParams; ++i) {
    if (i == kMeter) continue;
    EXPECT_FLOAT_EQ(g_host.values[i], e->getParameter(e, i)) << i;
    if (e->getParameter(e, i) != before[i]) ++changed;
  }
  EXPECT_GE(changed, 4);  // the four knobs move in "Soft Pad"
}

TEST_F(HostEditReports, TheMeterStaysWithinRangeAndIsNotAutomatable) {
  EXPECT_EQ(e->dispatcher(e, effCanBeAutomated, kMeter, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(e->dispatcher(e, effCanBeAutomated, kAttack, 0, nullptr, 0.0f), 1);
  EXPECT_EQ(e->dispatcher(e, effCanBeAutomated, kWaveform, 0, nullptr, 0.0f), 1);
  // A note, so that the meter moves, and silence after it.
  VstMidiEvent on{};
  on.type = kVstMidiType;
  on.byteSize = sizeof on;
  on.midiData[0] = static_cast<char>(0x90);
  on.midiData[1] = 60;
  on.midiData[2] = 100;
  VstEvents list{};
  list.numEvents = 1;
  list.Slots()[0] = reinterpret_cast<VstEvent*>(&on);
  e->dispatcher(e, effProcessEvents, 0, 0, &list, 0.0f);
  for (int i = 0; i < 40; ++i) {
    Run(1);
    const float v = e->getParameter(e, kMeter);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  for (const Report& r : g_host.reports) {
    EXPECT_EQ(r.opcode, audioMasterAutomate);
    EXPECT_GE(r.value, 0.0f);
    EXPECT_LE(r.value, 1.0f);
  }
  // The bank carries no meter readings.
  void* data = nullptr;
  const auto size = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
  ASSERT_GT(size, 0);
  const std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
  EXPECT_EQ(bytes.find("-1.0"), std::string::npos);
}

}  // namespace
