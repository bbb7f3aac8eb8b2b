// The document of a plug-in instance: the values of the document header
// (unique id, texts, flags, program count, panel size) and the top
// container with everything in it.
//
// The plug-in reads its document from the section `.mv1.165` of its own
// library (scrambled; restored in memory), or, when the library has no such
// section, from the ".dat" file beside it. A damaged section fails the load
// rather than falling back to another document. The header's fields depend
// on the format version stored first; while the document is read the
// process-wide format version holds it, and after every load, failed or
// not, it is 95710 again. Documents newer than 95710 are refused.
//
// GUI thread only; two documents must not be read at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "document/container.h"
#include "document/document_services.h"
#include "engine/evaluator.h"

class CModuvaneAppBase;

// Reads the skins block of a document header: the process-wide skin
// registry's reader unless replaced (tests). Null: a document whose header
// announces skins is refused.
using DocumentSkinsReader = void (*)(CArchive& ar);
void SetDocumentSkinsReader(DocumentSkinsReader reader);
DocumentSkinsReader GetDocumentSkinsReader();

class CModuvaneDocBase : public DocumentServices {
 public:
  explicit CModuvaneDocBase(CModuvaneAppBase* app);
  ~CModuvaneDocBase() override;
  CModuvaneDocBase(const CModuvaneDocBase&) = delete;
  CModuvaneDocBase& operator=(const CModuvaneDocBase&) = delete;

  // Reads the header and the top container from a loading archive. False
  // (with the message shown) for a document of a newer format; archive
  // errors propagate as exceptions and leave no top container. With
  // `embedded` the fields kept only for a stand-alone document are read
  // and dropped. The format version is 95710 again on every way out.
  bool LoadDocument(CArchive& ar, bool embedded);
  // A whole document in memory, as LoadDocument in embedded mode; archive
  // errors become false with their text in `error`.
  bool LoadFromMemory(std::span<const uint8_t> bytes, std::string* error = nullptr);

  // Undo snapshots. SaveContainer rewinds `file` and stores the top
  // container into it (nothing without one); false, with the file emptied
  // and the reason in `error`, when a record cannot be stored.
  // RestoreContainer reads a container from `file` and makes it the top
  // container, the old one deleted afterwards; a snapshot that cannot be
  // read leaves the top container as it was and answers false with the
  // reason in `error`. The caller stops the engine around a restore.
  bool SaveContainer(CFile& file, std::string* error = nullptr);
  bool RestoreContainer(CFile& file, std::string* error = nullptr);

  // Stops the engine and deletes the top container.
  virtual void DeleteContents();
  // Deletes the top container (the plug-in's document does); answers false.
  virtual bool ReleaseContents() { return false; }
  // Module files changed on disk: every hosted plug-in module of the tree
  // whose library was rewritten loads it again.
  void OnFileUpdate();

  CContainer* GetTopContainer() const { return top_.get(); }
  // The first module of the top container that is itself a container.
  CContainer* GetPluginContainer() const;
  CModuvaneAppBase* GetApplication() const { return app_; }

  // Header values.
  int GetVersion() const { return version_; }
  const CString& GetUniqueIdText() const { return unique_id_; }
  bool GetDocumentFlag() const { return document_flag_; }
  bool GetPrivatePluginCopies() const { return private_plugin_copies_; }
  // Two texts the format added in versions 62 and 86, kept only for a
  // stand-alone document; nothing in the plug-in reads them.
  const CString& GetStandAloneText62() const { return stand_alone_text_62_; }
  bool GetOptionFlag() const { return option_flag_; }
  const CString& GetOptionText() const { return option_text_; }
  bool CanMono() const { return can_mono_; }
  int GetPanelWidth() const { return panel_width_; }
  int GetPanelHeight() const { return panel_height_; }
  uint32_t GetFlags() const { return flags_; }
  // Bits of GetFlags().
  static constexpr uint32_t kFlagInstrument = 0x1;     // the effect is a synth (isSynth)
  static constexpr uint32_t kFlagStereoOutputs = 0x2;  // outputs reported as stereo pairs
  static constexpr uint32_t kFlagSendsTimeInfo = 0x8;  // asks for host time ("sendVstTimeInfo")
  int GetProgramCount() const { return program_count_; }
  const CString& GetVendorText() const { return vendor_; }
  const CString& GetStandAloneText86() const { return stand_alone_text_86_; }
  const CString& GetProductText() const { return product_; }
  const CString& GetSecondText() const { return second_text_; }
  const CString& GetDocumentText() const { return document_text_; }
  int32_t GetSkinsWord() const { return skins_word_; }

  // DocumentServices.
  // Tells the undo list that the document changed (see
  // CommandMgr::NoteChange).
  void SetModifiedFlag(bool modified) override;
  // Undo: edits, the menu items and their steps go to the application's
  // CommandMgr.
  void NoteEdit(const CString& name) override;
  bool GetUndoItem(bool redo, CString& text) override;
  void RequestUndo(bool redo) override;
  // The plug-in opens no views.
  void OpenView(CDocOb*, int, const CString&, int) override {}
  void ShowHelpPage(const CString&) override {}
  CString GetIdText() override { return unique_id_; }
  bool IsSoundEngineRunning() override;
  void StartSoundEngine() override;
  void StopSoundEngine() override;
  void AddIdleObject(CDocOb* object) override;
  void RemoveIdleObject(CDocOb* object) override;
  bool PromptForFile(bool for_reading, const CString& extension, CString& path) override;
  CString MakeFullPath(const CString& name, const CString& extension) override;
  std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& extension) override;
  // One table per document: the formulas of one patch share variables,
  // two plug-in instances in one process do not.
  ExpressionVariables* GetExpressionVariables() override { return &expression_variables_; }

 protected:
  void ReadHeader(CArchive& ar, int v, bool embedded);
  void DeleteTopContainer();

  std::unique_ptr<CContainer> top_;
  bool document_flag_ = false;
  CString unique_id_;
  CString stand_alone_text_62_;
  bool option_flag_ = false;
  bool can_mono_ = true;
  CString option_text_;
  CString second_text_;
  CString product_;
  CString vendor_;
  CString stand_alone_text_86_;
  uint32_t flags_ = 0;
  int program_count_ = 64;
  int32_t skins_word_ = 0;
  int panel_width_ = 0;
  int panel_height_ = 0;
  bool private_plugin_copies_ = false;
  CString document_text_;
  int version_ = 95710;
  CModuvaneAppBase* app_;
  ExpressionVariables expression_variables_;
};

class CModuvaneDocVST : public CModuvaneDocBase {
 public:
  using CModuvaneDocBase::CModuvaneDocBase;

  bool ReleaseContents() override;
  // Loads the document of the plug-in library at `library_path`: its
  // embedded section, else the ".dat" file beside it. Answers whether a
  // top container was read; every failure shows a message.
  bool LoadEmbedded(const std::string& library_path);
};
