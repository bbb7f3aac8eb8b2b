// Undo and redo through the plug-in's editor: a knob dragged in the open
// editor and edits of the patch made in the user's gestures each take one
// checkpoint; the panel's menu and Ctrl+Z / Ctrl+Y undo and redo them. After
// a step the patch sounds exactly as it did (renders are bit-identical),
// the host's parameters, the program watch and the open panel follow the
// restored patch, the list keeps its bound, and a snapshot that cannot be
// read leaves the patch and the panel as they were, with a message.
#include <gtest/gtest.h>

#include <vector>

#include "document/line.h"
#include "document/modules/panel_controls.h"
#include "document/plug.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/framework/container_view.h"
#include "platform/ui/gesture.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menu.h"
#include "plugin_editor_fixture.h"
#include "registry/module_registry.h"
#include "shell/mv_vst_editor.h"
#include "support/plugin_document.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocTree;
using testdoc::PinIndex;

constexpr int kBlock = 256;
constexpr int kRender = 44100 / 8;

// "Synth": the knob "Cutoff" (2..12 V at 4 V) on the panel feeds the VCA
// "Amp", whose output is the plug-in's output 0.
std::vector<uint8_t> KnobAmpDocument() {
  testdoc::PluginDocument d;
  DocTree& t = d.t;
  const int synth = d.synth;
  const int out = d.Port("Out 0", DR_OUT, DT_FSAMPLE);
  const std::vector<int> knob = d.AddKnob("Cutoff", 2, 12, 4.0);
  t.Module(t.Plug(knob[0]).module).panel = {20, 20, 100, 110};
  // Signal, Volume (8 V), Output, Response Curve (linear).
  const int amp = t.AddModule(synth, "VCA", "Amp");
  const int signal = t.AddPlug(amp, 0, "0");
  t.AddPlug(amp, 1, "8");
  const int output = t.AddPlug(amp, 2, "0");
  t.AddPlug(amp, 3, "1");
  t.AddWire(synth, knob[static_cast<size_t>(PinIndex("Slider", "Signal Out"))], signal);
  t.AddWire(synth, output, out);
  d.OnPanel(160, 140);
  return d.Write();
}

class EditorUndo : public PluginEditorTest {
 protected:
  void SetUp() override {
    StartPlugin(KnobAmpDocument(), &testdoc::VersionOnlyHost, kBlock);
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
    previous_presenter_ = ui::SetMenuPresenter([this](const ui::Menu& menu, CPoint) {
      shown = menu;
      return choice;
    });
  }
  void TearDown() override {
    ui::SetMenuPresenter(previous_presenter_);
    PluginEditorTest::TearDown();
  }

  mv_vst_editor* Editor() { return static_cast<mv_vst_editor*>(effect->getEditor()); }
  CommandMgr& Undo() { return effect->App().GetCommandMgr(); }
  CContainer* Synth() { return effect->App().GetPluginContainer(); }
  CUG* Module(const char* title) {
    for (CUG* m : Synth()->Modules())
      if (m->GetTitle() == title) return m;
    return nullptr;
  }
  CMyBmpCtrl* Knob(CPoint& centre) {
    CPoint origin(0, 0);
    CMyBmpCtrl* knob = FindIn<CMyBmpCtrl>(&Editor()->View(), origin);
    if (knob != nullptr)
      centre = {origin.x + knob->GetRect().Width() / 2, origin.y + knob->GetRect().Height() / 2};
    return knob;
  }
  // Drags the knob `dy` pixels up through the editor's window.
  void DragKnob(int dy) {
    CPoint centre;
    ASSERT_NE(Knob(centre), nullptr);
    win->Client()->OnWindowLButtonDown(ui::kMouseLeft, centre);
    win->Client()->OnWindowMouseMove(ui::kMouseLeft, {centre.x, centre.y - dy / 2});
    win->Client()->OnWindowMouseMove(ui::kMouseLeft, {centre.x, centre.y - dy});
    win->Client()->OnWindowLButtonUp(0, {centre.x, centre.y - dy});
  }
  // The panel's menu, opened on its background; `pick` is chosen (0: none).
  void PanelMenu(int pick) {
    choice = pick;
    shown = ui::Menu();
    win->Client()->OnWindowContextMenu({150, 130});
  }
  // What the patch plays from a fresh engine start.
  std::vector<float> Render() {
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> all;
    while (static_cast<int>(all.size()) < kRender) {
      std::vector<float> a(kBlock);
      float* outs[1] = {a.data()};
      e->processReplacing(e, nullptr, outs, kBlock);
      all.insert(all.end(), a.begin(), a.end());
    }
    return all;
  }
  int CutoffIndex() {
    for (int i = 0; i < e->numParams; ++i) {
      char name[64] = {};
      e->dispatcher(e, effGetParamName, i, 0, name, 0.0f);
      if (std::string(name) == "Cutoff") return i;
    }
    return -1;
  }

  ui::Menu shown;
  int choice = 0;
  ui::MenuPresenter previous_presenter_;
};

TEST_F(EditorUndo, AKnobDragIsOneStepThatTheMenuUndoesToTheSameSoundAndRedoes) {
  EXPECT_EQ(Undo().GetCheckpointCount(), 1);  // the patch as the editor opened
  PanelMenu(0);
  EXPECT_EQ(shown.TextOf(CMyView::kUndoCommand), "Undo");
  EXPECT_EQ(shown.TextOf(CMyView::kRedoCommand), "Redo");
  for (const ui::MenuItem& item : shown.Items()) EXPECT_FALSE(item.enabled) << item.text;

  const std::vector<float> before = Render();
  const int index = CutoffIndex();
  ASSERT_GE(index, 0);
  const float host_before = e->getParameter(e, index);
  DragKnob(60);
  EXPECT_EQ(Undo().GetCheckpointCount(), 2);  // one for the whole drag
  EXPECT_EQ(Undo().GetUndoText(), "Undo Change Cutoff");
  const float host_after = e->getParameter(e, index);
  ASSERT_GT(host_after, host_before);
  const std::vector<float> after = Render();
  ASSERT_NE(after, before);

  PanelMenu(CMyView::kUndoCommand);
  EXPECT_EQ(shown.TextOf(CMyView::kUndoCommand), "Undo Change Cutoff");
  EXPECT_EQ(Undo().GetCurrentIndex(), 1);
  EXPECT_EQ(Render(), before);
  EXPECT_FLOAT_EQ(e->getParameter(e, index), host_before);
  // The open panel shows the restored patch: its knob is back at 4 V.
  CPoint centre;
  CMyBmpCtrl* knob = Knob(centre);
  ASSERT_NE(knob, nullptr);
  EXPECT_FLOAT_EQ(knob->GetPercent(), 20.0f);

  PanelMenu(CMyView::kRedoCommand);
  EXPECT_EQ(shown.TextOf(CMyView::kRedoCommand), "Redo Change Cutoff");
  EXPECT_EQ(Render(), after);
  EXPECT_FLOAT_EQ(e->getParameter(e, index), host_after);
  EXPECT_FLOAT_EQ(Knob(centre)->GetPercent(), host_after * 100.0f);

  // The restored patch is bound to the host: its writes reach the new knob
  // and the output, and the panel keeps taking drags.
  e->setParameter(e, index, 1.0f);
  EXPECT_FLOAT_EQ(Knob(centre)->GetPercent(), 100.0f);
  const std::vector<float> full = Render();
  EXPECT_NE(full, after);
  DragKnob(-40);
  EXPECT_EQ(Undo().GetUndoText(), "Undo Change Cutoff");
  EXPECT_LT(e->getParameter(e, index), 1.0f);
  PanelMenu(CMyView::kUndoCommand);
  EXPECT_FLOAT_EQ(e->getParameter(e, index), 1.0f);
  EXPECT_EQ(Render(), full);
}

TEST_F(EditorUndo, EditsOfThePatchInAGestureEachUndoToTheSoundBeforeThem) {
  // Each edit is made as the user's (inside an input event); the plug-in's
  // editor has no wiring of its own, the document's operations are the ones
  // its menus and boxes call.
  std::vector<std::vector<float>> sounds{Render()};
  std::vector<std::string> names;
  auto edit = [&](const char* what, auto&& change) {
    {
      ui::InputEventScope event;
      change();
    }
    names.push_back(Undo().GetUndoText().str());
    sounds.push_back(Render());
    EXPECT_EQ(Undo().GetCheckpointCount(), static_cast<int>(sounds.size())) << what;
  };
  edit("delete", [&] { Module("Amp")->GetPlug(2)->Wires()[0]->Delete(); });
  edit("add", [&] {
    CDocOb* added = GetModuleRegistry().CreateDocObject("VCA");
    ASSERT_NE(added, nullptr);
    Synth()->AddChildNotify(added);
    added->Init(false);
    added->SetTitle(CString("Added"));
  });
  edit("connect", [&] {
    // The container's output is fed inside it through its I/O module.
    CPlug2* inner = nullptr;
    for (CUG* m : Synth()->Modules())
      if (m->GetTitle() == "IO")
        for (CPlug2* p : m->Plugs())
          if (p->GetName() == "Out 0") inner = p;
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(Module("Amp")->GetPlug(2)->ConnectTo(inner), nullptr);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Undo Delete", "Undo Add", "Undo Connect"}));
  EXPECT_NE(sounds[1], sounds[0]);  // the wire to the output is gone: silence
  EXPECT_EQ(sounds[3], sounds[0]);  // wired again

  // Ctrl+Z steps back through them, Ctrl+Y forward again.
  for (size_t i = sounds.size() - 1; i > 0; --i) {
    win->Client()->OnWindowKeyDown('Z', ui::kKeyControl);
    EXPECT_EQ(Render(), sounds[i - 1]) << i;
  }
  EXPECT_EQ(Module("Added"), nullptr);
  EXPECT_FALSE(Undo().CanUndo());
  for (size_t i = 1; i < sounds.size(); ++i) {
    win->Client()->OnWindowKeyDown('Y', ui::kKeyControl);
    EXPECT_EQ(Render(), sounds[i]) << i;
  }
  EXPECT_NE(Module("Added"), nullptr);
  // Edits made outside the user's input (the host, the engine) take none.
  Module("Amp")->GetPlug(1)->SetValueText(CString("4"));
  EXPECT_EQ(Undo().GetCheckpointCount(), static_cast<int>(sounds.size()));
}

TEST_F(EditorUndo, TwentyFiveDragsKeepTwentyCheckpoints) {
  for (int i = 0; i < 25; ++i) DragKnob(i % 2 == 0 ? 10 : -6);
  EXPECT_EQ(Undo().GetCheckpointCount(), CommandMgr::kMaxCheckpoints);
  int steps = 0;
  while (Undo().CanUndo()) {
    PanelMenu(CMyView::kUndoCommand);
    ++steps;
    ASSERT_LT(steps, 25);
  }
  EXPECT_EQ(steps, CommandMgr::kMaxCheckpoints - 1);
  PanelMenu(0);
  EXPECT_FALSE(shown.Items()[0].enabled);
}

TEST_F(EditorUndo, ASnapshotThatCannotBeReadLeavesThePatchAndThePanelWithAMessage) {
  const std::vector<float> before = Render();
  DragKnob(60);
  const std::vector<float> after = Render();
  CContainer* synth = Synth();
  CPoint centre;
  const float percent = Knob(centre)->GetPercent();
  CMemFile& oldest = Undo().GetCheckpoint(1)->Snapshot();
  oldest.SetLength(oldest.GetLength() / 2);
  capture.messages.clear();
  PanelMenu(CMyView::kUndoCommand);
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_EQ(capture.messages[0].rfind("Can't restore the patch: ", 0), 0u);
  EXPECT_EQ(Synth(), synth);
  EXPECT_EQ(Undo().GetCurrentIndex(), 0);
  EXPECT_EQ(Render(), after);
  // The panel shows the patch still in force and keeps working.
  ASSERT_NE(Knob(centre), nullptr);
  EXPECT_FLOAT_EQ(Knob(centre)->GetPercent(), percent);
  DragKnob(-20);
  EXPECT_LT(Knob(centre)->GetPercent(), percent);
  EXPECT_NE(before, after);
}

// A patch holding a record that is read but never stored keeps no undo
// steps: the editor works as ever, quietly, with Undo greyed.
TEST_F(EditorUndo, APatchThatCannotBeStoredKeepsNoStepsAndSaysNothingAtEachDrag) {
  e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
  const CRuntimeClass* legacy = CRuntimeClass::FromName("CStepSeq");
  ASSERT_NE(legacy, nullptr);
  auto* object = DYNAMIC_DOWNCAST(CDocOb, legacy->CreateObject());
  ASSERT_NE(object, nullptr);
  Synth()->AddChildNotify(object);
  Undo().Reset();
  EXPECT_EQ(Undo().GetCheckpointCount(), 0);
  capture.messages.clear();
  ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
  const int index = CutoffIndex();
  const float before = e->getParameter(e, index);
  DragKnob(40);
  EXPECT_GT(e->getParameter(e, index), before);
  EXPECT_EQ(Undo().GetCheckpointCount(), 0);
  EXPECT_TRUE(capture.messages.empty());
  PanelMenu(CMyView::kUndoCommand);
  EXPECT_FALSE(shown.Items()[0].enabled);
  EXPECT_GT(e->getParameter(e, index), before);
}

}  // namespace
