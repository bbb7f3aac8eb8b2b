// Undo and redo by snapshots of the top container: edits made through the
// document each take a checkpoint; undo gives back the container exactly
// (it stores the same bytes), redo the edit; the list keeps its bound, a
// new edit drops the redo history, and a damaged snapshot leaves the
// document alone with a message.
#include <gtest/gtest.h>

#include "document/line.h"
#include "document/plug.h"
#include "registry/module_registry.h"
#include "shell/command_mgr.h"
#include "shell_test_util.h"

namespace {

// An application that owns its document and gives it out from GetDocument, so code that asks the
// app for the current document gets the one the tests edit. A constructor can't use ASSERT, so the
// load result is kept in `loaded`, which each test checks before it goes on.
class UndoApp : public CModuvaneAppBase {
 public:
  UndoApp() : document(this) {
    std::string error;
    // The initializer `loaded = false` has already run when the constructor body starts, so this
    // result stands.
    loaded = document.LoadFromMemory(shelltest::SampleDocument(95710), &error);
  }
  CModuvaneDocBase* GetDocument() override { return &document; }
  CModuvaneDocBase document;
  bool loaded = false;
};

// Saves the container to memory and returns its bytes. The tests compare these bytes to decide
// whether two states of the document are the same.
std::vector<uint8_t> Stored(CModuvaneDocBase& doc) {
  CMemFile file;
  doc.SaveContainer(file);
  return file.Detach();
}

CContainer* Synth(CModuvaneDocBase& doc) { return doc.GetPluginContainer(); }

// Looks only among the direct children of `c` and returns the first match, or null when there is
// none. Most callers use the result unchecked, so the title has to exist in that container.
CUG* ModuleTitled(CContainer* c, const char* title) {
  for (CUG* m : c->Modules())
    if (m->GetTitle() == title) return m;
  return nullptr;
}

}  // namespace

TEST(Undo, EveryEditUndoesToTheExactContainerAndRedoesAgain) {
  UndoApp app;
  ASSERT_TRUE(app.loaded);
  CommandMgr& undo = app.GetCommandMgr();
  // Makes the loaded state the baseline: nothing to undo and nothing to redo. It corresponds to
  // states[0] below.
  undo.Reset();
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_FALSE(undo.CanRedo());

  // Each edit, then its checkpoint; the container's bytes after each.
  std::vector<std::vector<uint8_t>> states{Stored(app.document)};
  // The change comes before its checkpoint, so a checkpoint holds the state after the edit it
  // names. `states` starts with one entry, so size() - 2 is valid from the first edit on. The
  // inequality makes sure that the edit shows in the bytes; otherwise the undo comparisons would
  // prove nothing.
  auto edit = [&](const char* name, auto&& change) {
    change();
    undo.NewCheckpoint(CString(name));
    states.push_back(Stored(app.document));
    EXPECT_NE(states.back(), states[states.size() - 2]) << name;
  };
  edit("Move", [&] {
    ModuleTitled(Synth(app.document), "Amp")->SetRect(kStructureView, CRect(40, 50, 60, 70));
  });
  edit("Value",
       [&] { ModuleTitled(Synth(app.document), "Amp")->GetPlug(0)->SetValueText(CString("7.5")); });
  // An ASSERT in here leaves only this lambda; `edit` would still take the checkpoint and then
  // report that the bytes didn't change.
  edit("Add", [&] {
    CDocOb* added = GetModuleRegistry().CreateDocObject("VCA");
    ASSERT_NE(added, nullptr);
    Synth(app.document)->AddChildNotify(added);
    added->Init(false);
    added->SetTitle(CString("Added"));
  });
  edit("Connect", [&] {
    CContainer* synth = Synth(app.document);
    CUG* amp = ModuleTitled(synth, "Amp");
    CUG* added = ModuleTitled(synth, "Added");
    ASSERT_TRUE(amp && added);
    synth->CreateWire(added->GetPlug(2), amp->GetPlug(0));  // output to signal in
  });
  // "Level" sits directly in the top container, outside "Synth", so this edit checks that a
  // snapshot reaches beyond the plug-in container.
  edit("Delete", [&] { ModuleTitled(app.document.GetTopContainer(), "Level")->Delete(); });
  EXPECT_EQ(undo.GetUndoText(), "Undo Delete");
  EXPECT_EQ(undo.GetRedoText(), "Redo");

  // Five edits give six states. The first pass has i = 5, undoes "Delete" and must give states[4];
  // the last has i = 1 and must give the baseline states[0].
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(undo.Undo()) << i;
    EXPECT_EQ(Stored(app.document), states[i - 1]) << i;
  }
  EXPECT_FALSE(undo.CanUndo());
  // With everything undone, the next redo is the oldest edit.
  EXPECT_EQ(undo.GetRedoText(), "Redo Move");
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(undo.Redo()) << i;
    EXPECT_EQ(Stored(app.document), states[i]) << i;
  }
  EXPECT_FALSE(undo.CanRedo());
  // The restored tree is a working tree: its wires join its own plugs.
  CContainer* synth = Synth(app.document);
  // Synth and its modules are looked up again here, since undo and redo have restored the
  // container many times since the edits ran.
  ASSERT_NE(synth, nullptr);
  CUG* amp = ModuleTitled(synth, "Amp");
  ASSERT_NE(amp, nullptr);
  // Plug 0 of "Amp" is the end that the "Connect" edit wired, so the redone tree must hold that
  // wire, owned by the restored container.
  ASSERT_EQ(amp->GetPlug(0)->Wires().size(), 1u);
  EXPECT_EQ(amp->GetPlug(0)->Wires()[0]->GetContainer(), synth);
}

TEST(Undo, TheListKeepsItsBoundAndANewEditDropsTheRedoHistory) {
  UndoApp app;
  ASSERT_TRUE(app.loaded);
  CommandMgr& undo = app.GetCommandMgr();
  // Index 0 is the newest checkpoint. After 21 edits it is "Edit 21" and the last index holds
  // "Edit 2", so 20 checkpoints remain and "Edit 1" has dropped off the old end.
  for (int i = 1; i <= 21; ++i) undo.NewCheckpoint(CString("Edit " + std::to_string(i)));
  EXPECT_EQ(undo.GetCheckpointCount(), CommandMgr::kMaxCheckpoints);
  EXPECT_EQ(undo.GetCheckpoint(CommandMgr::kMaxCheckpoints - 1)->GetName(), "Edit 2");

  // Two undos step back over "Edit 21" and "Edit 20", which makes "Edit 19" the next to undo and
  // "Edit 20" the next to redo.
  ASSERT_TRUE(undo.Undo());
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(undo.GetUndoText(), "Undo Edit 19");
  EXPECT_EQ(undo.GetRedoText(), "Redo Edit 20");
  undo.NewCheckpoint(CString("Branch"));
  // The new checkpoint replaces the two undone ones: 20 - 2 + 1 = 19.
  EXPECT_EQ(undo.GetCheckpointCount(), CommandMgr::kMaxCheckpoints - 1);
  EXPECT_EQ(undo.GetCheckpoint(0)->GetName(), "Branch");
  EXPECT_EQ(undo.GetCheckpoint(1)->GetName(), "Edit 19");
  EXPECT_FALSE(undo.CanRedo());
  EXPECT_EQ(undo.GetRedoText(), "Redo");

  // A command without a name takes no checkpoint; disabled, none is taken.
  undo.DoDocObCommand(app.document.GetTopContainer(), 0, CString());
  EXPECT_EQ(undo.GetCheckpointCount(), CommandMgr::kMaxCheckpoints - 1);
  undo.Enable(false);
  undo.NewCheckpoint(CString("Ignored"));
  EXPECT_EQ(undo.GetCheckpoint(0)->GetName(), "Branch");
  // The history is still there, with "Branch" at index 0, but a disabled manager offers no undo.
  EXPECT_FALSE(undo.CanUndo());
}

TEST(Undo, ADamagedSnapshotLeavesTheContainerAndSaysSo) {
  UndoApp app;
  ASSERT_TRUE(app.loaded);
  CommandMgr& undo = app.GetCommandMgr();
  undo.Reset();
  ModuleTitled(Synth(app.document), "Amp")->SetRect(kStructureView, CRect(1, 1, 30, 30));
  undo.NewCheckpoint(CString("Move"));
  const std::vector<uint8_t> now = Stored(app.document);
  // The pointer is kept as well as the bytes, so that a failed undo can be told from one that
  // swaps in an equal copy.
  CContainer* top = app.document.GetTopContainer();

  const struct {
    const char* what;
    void (*damage)(CMemFile&);
  } cases[] = {
      {"cut short", [](CMemFile& f) { f.SetLength(f.GetLength() / 2); }},
      {"empty", [](CMemFile& f) { f.SetLength(0); }},
      {"foreign class",
       [](CMemFile& f) {
         // Write starts at the current position, so the seek makes the tag replace the snapshot's
         // first bytes while the rest stays as it was.
         f.SeekToBegin();
         const BYTE tag[] = {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'X', 'y', 'z'};
         f.Write(tag, sizeof tag);
       }},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so the count of one below covers this case alone.
    MessageCapture messages;
    undo.Reset();
    undo.NewCheckpoint(CString("Again"));
    // Reset leaves the baseline and "Again" goes in front of it, so index 1 is the snapshot that
    // Undo has to restore.
    c.damage(undo.GetCheckpoint(1)->Snapshot());
    EXPECT_FALSE(undo.Undo()) << c.what;
    EXPECT_EQ(app.document.GetTopContainer(), top) << c.what;
    EXPECT_EQ(Stored(app.document), now) << c.what;
    ASSERT_EQ(messages.messages.size(), 1u) << c.what;
    // rfind with position 0 tests for a prefix; the text after it may differ from case to case.
    EXPECT_EQ(messages.messages[0].rfind("Can't restore the patch: ", 0), 0u) << c.what;
    // The failed undo must not move the position in the list.
    EXPECT_EQ(undo.GetCurrentIndex(), 0) << c.what;
  }
}

TEST(Undo, TheDemoPatchRestoresFromItsSnapshotToTheSameBytes) {
  // The demo document is read from the build tree, so it has to be generated before this test
  // runs.
  const std::vector<uint8_t> demo =
      shelltest::ReadFile(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc");
  ASSERT_FALSE(demo.empty());
  shelltest::RecordingApp app;
  CModuvaneDocBase document(&app);
  std::string error;
  ASSERT_TRUE(document.LoadFromMemory(demo, &error)) << error;
  CMemFile snapshot;
  document.SaveContainer(snapshot);
  // The bytes are copied out before the restore, which is given the same memory file just as
  // SaveContainer left it, with no seek in between.
  const std::vector<uint8_t> first(snapshot.GetBufferStart(),
                                   snapshot.GetBufferStart() + snapshot.GetLength());
  ASSERT_TRUE(document.RestoreContainer(snapshot, &error)) << error;
  EXPECT_EQ(Stored(document), first);
  EXPECT_EQ(shelltest::Summary(document.GetTopContainer()).empty(), false);
}

TEST(Undo, ADocumentThatCannotBeStoredTakesNoCheckpoint) {
  UndoApp app;
  ASSERT_TRUE(app.loaded);
  CommandMgr& undo = app.GetCommandMgr();
  undo.Reset();
  // The first step sequencer's record is read, never written.
  const CRuntimeClass* legacy = CRuntimeClass::FromName("CStepSeq");
  ASSERT_NE(legacy, nullptr);
  auto* object = DYNAMIC_DOWNCAST(CDocOb, legacy->CreateObject());
  ASSERT_NE(object, nullptr);
  Synth(app.document)->AddChildNotify(object);
  // Capturing starts after the module is added, so the single message expected below comes from
  // the checkpoint.
  MessageCapture messages;
  undo.NewCheckpoint(CString("Add"));
  // Only the baseline from Reset remains; the failed snapshot adds no entry.
  EXPECT_EQ(undo.GetCheckpointCount(), 1);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].rfind("Can't take an undo snapshot: ", 0), 0u);
}
