// Undo and redo by snapshots. After each edit the whole top container is
// stored into a memory file (a Checkpoint, named for the edit); the
// CommandMgr keeps the newest kMaxCheckpoints of them, newest first, with
// the position of the one that matches the document now. Undo and redo
// move the position and restore the document from the checkpoint there,
// with the sound engine stopped around the restore. A snapshot that cannot
// be read leaves the document as it is and shows a message.
//
// Edits the user makes in the editor are told to the manager as they
// happen (NoteEdit); one checkpoint is taken when the user's gesture (a
// drag, a key, a menu choice) ends, named for the first edit in it. Undo
// and redo asked for from the editor's menu run when the choice's gesture
// ends too, so the panel they rebuild is not in use any more.
//
// The application object owns the one CommandMgr of an instance. GUI
// thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/mfc/cstring.h"
#include "platform/mfc/file.h"
#include "platform/ui/gesture.h"

class CDocOb;
class CModuvaneAppBase;
class CModuvaneDocBase;
class CVisualOb;

class Checkpoint {
 public:
  // The snapshot is taken at once when `document` is not null.
  Checkpoint(CModuvaneDocBase* document, const CString& name);
  virtual ~Checkpoint();
  Checkpoint(const Checkpoint&) = delete;
  Checkpoint& operator=(const Checkpoint&) = delete;

  // Takes the snapshot again; false (the reason in GetError) when the
  // document could not be stored.
  bool Save();
  bool IsSaved() const { return saved_; }
  const std::string& GetError() const { return error_; }
  // Restores the document from the snapshot; false (the document
  // unchanged) when it cannot be read, with the reason in `error`.
  bool Restore(std::string* error = nullptr);
  const CString& GetName() const { return name_; }
  // Bytes the snapshot holds.
  size_t GetSize() const { return static_cast<size_t>(snapshot_.GetLength()); }
  // The snapshot itself (tests damage it).
  CMemFile& Snapshot() { return snapshot_; }

 private:
  CMemFile snapshot_{1024};
  CString name_;
  CModuvaneDocBase* document_;
  bool saved_ = false;
  std::string error_;
};

class CommandMgr : public ui::GestureObserver {
 public:
  static constexpr int kMaxCheckpoints = 20;
  // Menu item ids of Undo and Redo.
  static constexpr int kUndoCommand = 57643;
  static constexpr int kRedoCommand = 57644;

  explicit CommandMgr(CModuvaneAppBase* app);
  virtual ~CommandMgr();
  CommandMgr(const CommandMgr&) = delete;
  CommandMgr& operator=(const CommandMgr&) = delete;

  // A checkpoint of the document after an edit named `name`; it drops the
  // redo history and the oldest checkpoint past the bound. When the
  // document cannot be stored the list stays as it was and a message says
  // so.
  void NewCheckpoint(const CString& name);
  // One checkpoint of the document as it is now, with no name; none (and
  // so no undo steps) when the document cannot be stored.
  void Reset();
  // False when there is nothing to undo (redo) or the snapshot could not
  // be restored.
  bool Undo();
  bool Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  // Computes the texts of the Undo and Redo items.
  void UpdateMenuTexts();
  const CString& GetUndoText() const { return undo_text_; }
  const CString& GetRedoText() const { return redo_text_; }

  // A document object's command, then a checkpoint when `name` is not
  // empty.
  void DoDocObCommand(CDocOb* object, int command, const CString& name);
  // A visual object's menu command, then a checkpoint when `name` is not
  // empty.
  void DoVisualCommand(CVisualOb* visual, int command, const CString& name, int x, int y);

  // An edit the user made, named for the Undo item: a checkpoint when the
  // current gesture ends. Ignored outside a user's input event, while
  // restoring, and until the first checkpoint (Reset) exists.
  void NoteEdit(const CString& name);
  // The document changed. A change that is not part of a noted edit (the
  // host's automation, the engine's values) makes the current checkpoint
  // stale: it is taken again before the next edit, so undoing that edit
  // gives back the document as it was just before it.
  void NoteChange();
  // Undo (`redo` false) or redo, when the current gesture ends (at once
  // outside a gesture).
  void RequestStep(bool redo);
  void OnGestureEnd() override;

  void Enable(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  int GetCheckpointCount() const { return static_cast<int>(checkpoints_.size()); }
  // The checkpoint `i` places older than the newest.
  Checkpoint* GetCheckpoint(int i) const;
  // The position of the current checkpoint (0: the newest), -1 for none.
  int GetCurrentIndex() const { return current_; }

 private:
  bool MoveTo(int index);

  bool enabled_ = true;
  bool restoring_ = false;
  bool edit_pending_ = false;
  bool changed_outside_edits_ = false;
  CString pending_name_;
  int pending_step_ = 0;  // -1 undo, 1 redo, at the gesture's end
  CModuvaneAppBase* app_;
  std::deque<std::unique_ptr<Checkpoint>> checkpoints_;  // newest first
  int current_ = -1;
  CString undo_text_;
  CString redo_text_{"Redo"};
};
