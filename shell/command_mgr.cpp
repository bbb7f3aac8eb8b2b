// Undo snapshots and their list (see command_mgr.h).
#include "shell/command_mgr.h"

#include "document/doc_ob.h"
#include "gui/framework/visual_ob.h"
#include "platform/win/message_sink.h"
#include "shell/moduvane_app.h"
#include "shell/moduvane_doc.h"

Checkpoint::Checkpoint(CModuvaneDocBase* document, const CString& name)
    : name_(name), document_(document) {
  if (document_ != nullptr) Save();
}

Checkpoint::~Checkpoint() = default;

bool Checkpoint::Save() {
  error_.clear();
  saved_ = document_ != nullptr && document_->SaveContainer(snapshot_, &error_);
  return saved_;
}

bool Checkpoint::Restore(std::string* error) {
  if (document_ == nullptr) return false;
  return document_->RestoreContainer(snapshot_, error);
}

CommandMgr::CommandMgr(CModuvaneAppBase* app) : app_(app) {}

CommandMgr::~CommandMgr() = default;

Checkpoint* CommandMgr::GetCheckpoint(int i) const {
  // An index outside the list, including -1 for "no checkpoint", gives null, so callers can pass
  // current_ without testing it first.
  return i >= 0 && i < GetCheckpointCount() ? checkpoints_[static_cast<size_t>(i)].get() : nullptr;
}

// The snapshot is taken before the list is touched, which is why a failed one can simply be
// dropped.
void CommandMgr::NewCheckpoint(const CString& name) {
  if (!enabled_) return;
  auto checkpoint = std::make_unique<Checkpoint>(app_->GetDocument(), name);
  if (!checkpoint->IsSaved()) {
    ShowUserMessage("Can't take an undo snapshot: " + checkpoint->GetError());
    return;
  }
  // A new edit drops everything newer than the current checkpoint.
  if (current_ > 0) checkpoints_.erase(checkpoints_.begin(), checkpoints_.begin() + current_);
  // With current_ at 2, the two newer checkpoints have just been erased and the new one goes in
  // front of the one that was current, so a single undo leads back to it.
  checkpoints_.push_front(std::move(checkpoint));
  current_ = 0;
  changed_outside_edits_ = false;
  while (GetCheckpointCount() > kMaxCheckpoints) checkpoints_.pop_back();
  UpdateMenuTexts();
}

void CommandMgr::Reset() {
  checkpoints_.clear();
  auto base = std::make_unique<Checkpoint>(app_->GetDocument(), CString());
  // A document that cannot be stored keeps no undo steps: no checkpoint,
  // so no edit takes one either.
  if (base->IsSaved()) checkpoints_.push_front(std::move(base));
  current_ = checkpoints_.empty() ? -1 : 0;
  changed_outside_edits_ = false;
  UpdateMenuTexts();
}

bool CommandMgr::CanUndo() const {
  // Undo needs an older checkpoint to go to. With three in the list, index 2 is the oldest, and 2
  // + 1 < 3 fails.
  return enabled_ && current_ >= 0 && current_ + 1 < GetCheckpointCount();
}

bool CommandMgr::CanRedo() const { return enabled_ && current_ > 0; }

bool CommandMgr::Undo() {
  const bool done = CanUndo() && MoveTo(current_ + 1);
  UpdateMenuTexts();
  return done;
}

bool CommandMgr::Redo() {
  const bool done = CanRedo() && MoveTo(current_ - 1);
  UpdateMenuTexts();
  return done;
}

// Restores the checkpoint at `index`, which the caller must have checked. The engine stops before
// the container is replaced and starts again, if it was running, only after OnContainerRestored.
bool CommandMgr::MoveTo(int index) {
  const bool running = app_->IsSoundEngineRunning();
  if (running) app_->StopSoundEngine();
  // While this is set, NoteEdit and NoteChange ignore the changes that the restore itself causes.
  restoring_ = true;
  // Whatever points into the container lets go of it first; afterwards it
  // takes hold of the container in force (the old one when the restore
  // failed).
  app_->OnContainerRestoring();
  std::string error;
  const bool restored = checkpoints_[static_cast<size_t>(index)]->Restore(&error);
  if (restored) {
    // The position moves only on success, so after a failure it still names the checkpoint it
    // named before.
    current_ = index;
    changed_outside_edits_ = false;
  } else {
    ShowUserMessage("Can't restore the patch: " + error);
  }
  app_->OnContainerRestored();
  restoring_ = false;
  if (running) app_->StartSoundEngine();
  return restored;
}

void CommandMgr::NoteEdit(const CString& name) {
  if (!enabled_ || restoring_ || checkpoints_.empty() || !ui::InInputEvent()) return;
  if (edit_pending_) return;  // the gesture's first edit names it
  if (changed_outside_edits_) {
    // The snapshot holds the document as it is during this call, so NoteEdit has to be called
    // before the edit changes anything.
    if (Checkpoint* current = GetCheckpoint(current_)) current->Save();
    changed_outside_edits_ = false;
  }
  edit_pending_ = true;
  pending_name_ = name;
  ui::NotifyAtGestureEnd(this);
}

void CommandMgr::NoteChange() {
  // Changes made while an edit is pending go into the checkpoint taken at the gesture's end.
  if (!restoring_ && !edit_pending_) changed_outside_edits_ = true;
}

void CommandMgr::RequestStep(bool redo) {
  if (!ui::InGesture()) {
    redo ? Redo() : Undo();
    return;
  }
  // Holds one step only: a later request in the same gesture replaces it.
  pending_step_ = redo ? 1 : -1;
  ui::NotifyAtGestureEnd(this);
}

void CommandMgr::OnGestureEnd() {
  // The checkpoint comes before the step, so an undo requested in the same gesture takes back that
  // gesture's edit.
  if (edit_pending_) {
    edit_pending_ = false;
    NewCheckpoint(pending_name_);
  }
  const int step = pending_step_;
  pending_step_ = 0;
  if (step < 0) Undo();
  if (step > 0) Redo();
}

void CommandMgr::UpdateMenuTexts() {
  const Checkpoint* current = GetCheckpoint(current_);
  // A checkpoint is named for the edit that led to it, so Undo shows the current one's name and
  // Redo the next newer one's. With "Move", "Add" and the base in the list and current_ at 1, the
  // texts are "Undo Add" and "Redo Move".
  undo_text_ = current ? CString("Undo " + current->GetName().str()) : CString();
  const Checkpoint* newer = current_ > 0 ? GetCheckpoint(current_ - 1) : nullptr;
  redo_text_ = newer ? CString("Redo " + newer->GetName().str()) : CString("Redo");
  // The plug-in has no main window with a menu bar: the texts are kept for
  // the menus that show them.
}

void CommandMgr::DoDocObCommand(CDocOb* object, int command, const CString& name) {
  if (object != nullptr) object->OnCommand(command);
  if (!name.IsEmpty()) NewCheckpoint(name);
}

void CommandMgr::DoVisualCommand(CVisualOb* visual, int command, const CString& name, int x,
                                 int y) {
  if (visual != nullptr) visual->OnMenuCommand(command, x, y);
  if (!name.IsEmpty()) NewCheckpoint(name);
}
