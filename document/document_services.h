// What the document model asks of the document and the application that
// hold a tree: the modified mark, view and help requests (ignored by the
// plug-in), the document's unique-id text, the sound engine's run state,
// the idle list, file prompts and the formulas' variables. The plug-in's document and application
// implement it; a root container points at it. GUI thread only.
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "platform/mfc/file.h"

class CDocOb;
class ExpressionVariables;

class DocumentServices {
 public:
  virtual ~DocumentServices() = default;
  virtual void SetModifiedFlag(bool modified) = 0;
  // An edit the user is about to make (named for the Undo item: "Move",
  // "Connect", "Change Attack"...), told before the document changes; the
  // plug-in takes an undo checkpoint when the user's gesture ends. Edits
  // made outside a user's input event are not the user's and are ignored.
  virtual void NoteEdit(const CString& /*name*/) {}
  // The Undo (`redo` false) and Redo items of the panel's menu: the text
  // to show, and whether the step can be made now.
  virtual bool GetUndoItem(bool /*redo*/, CString& /*text*/) { return false; }
  // Asks for an undo or redo step; it is made when the user's gesture
  // ends (the panel it came from is rebuilt by it).
  virtual void RequestUndo(bool /*redo*/) {}
  // Asks for a view (128 panel, 256 structure, 512 properties, 2048 MIDI
  // automation) on an object.
  virtual void OpenView(CDocOb* object, int view, const CString& title, int argument) = 0;
  virtual void ShowHelpPage(const CString& page) = 0;
  // The document's unique-id text (four characters).
  virtual CString GetIdText() = 0;
  // The variables the formulas of this document share (the panel's and
  // the engine's); null: each formula keeps its own.
  virtual ExpressionVariables* GetExpressionVariables() { return nullptr; }
  // The text of the panel's "About..." item; empty: no such item.
  virtual CString GetAboutText() { return {}; }
  virtual bool IsSoundEngineRunning() = 0;
  virtual void StartSoundEngine() = 0;
  virtual void StopSoundEngine() = 0;
  virtual void AddIdleObject(CDocOb* object) = 0;
  virtual void RemoveIdleObject(CDocOb* object) = 0;
  // The file dialog: true when the user chose a file (`path` then holds it).
  virtual bool PromptForFile(bool for_reading, const CString& extension, CString& path) = 0;
  // A name completed with the extension and the default folder.
  virtual CString MakeFullPath(const CString& name, const CString& extension) = 0;
  // A data file to read: the file at MakeFullPath(name, extension), or null
  // when it does not open. The plug-in's document also serves the files
  // embedded in it.
  virtual std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& extension) {
    auto file = std::make_unique<CFile>();
    if (!file->Open(MakeFullPath(name, extension).GetString(), CFile::modeRead)) return nullptr;
    return file;
  }
};
