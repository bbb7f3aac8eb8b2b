// CDocOb: the base of every object a patch document holds (modules,
// containers, wires, panel groups). It knows the module type it was made
// from, the container that owns it, a selected flag and its observers, and
// reads the first record of every document object. It is also the
// object's parameter list (HasParameters), its feature host (has_features)
// and the target of messages from its DSP side (ui_msg_target). Serialize
// loads or stores the record, at the process-wide format version (undo
// snapshots store at the newest). GUI thread only.
#pragma once

#include <memory>

#include "engine/queues/ui_msg_target.h"
#include "params/features.h"
#include "params/generic_parameter.h"
#include "params/notifier.h"
#include "platform/mfc/afx.h"

class CContainer;
class CPatchManager;
class CVisualOb;
namespace ui {
class Menu;
}
using CMenu = ui::Menu;
class DocumentServices;
class Module_Info;

// View codes.
constexpr int kPanelView = 128;
constexpr int kStructureView = 256;
constexpr int kPropertiesView = 512;
constexpr int kMidiAutomationView = 2048;

// Command ids of document objects.
constexpr int kCmdLoadBank = 34909;
constexpr int kCmdSaveBank = 34910;
constexpr int kCmdLoadProgram = 34911;
constexpr int kCmdSaveProgram = 34912;
constexpr int kCmdModuleFirst = 34913;
constexpr int kCmdProperties = 34916;
constexpr int kCmdDisable = 34918;
constexpr int kCmdNotifyDsp = 34920;
constexpr int kCmdHelp = 34921;
constexpr int kCmdAutomationView = 34926;
constexpr int kCmdProgramFirst = 34927;
constexpr int kCmdProgramLast = 35126;

class CDocOb : public CObject,
               public Notifier2,
               public HasParameters,
               public has_features,
               public ui_msg_target {
  DECLARE_SERIAL(CDocOb)
 public:
  CDocOb() = default;
  explicit CDocOb(Module_Info* type) : module_type_(type) {}
  ~CDocOb() override = default;

  void Serialize(CArchive& ar) override;

  // No parameters and no features here.
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override;
  bool GetFeatureInfo(int /*index*/, feature_info& /*info*/) override { return false; }

  virtual bool HasPanelView() { return false; }
  // Once after creation (false) or after the whole tree was read (true).
  virtual void Init(bool /*loaded*/) {}
  virtual void Broadcast(int /*code*/) {}
  virtual DocumentServices* GetDocument();
  virtual void ShowHelp();
  virtual void ShowProperties();
  virtual void OnCommand(int command);
  virtual CRect GetViewWindowRect(int /*view*/) { return CRect(0, 0, 0, 0); }
  virtual void SetViewWindowRect(int /*view*/, const CRect& /*rect*/) {}
  virtual void DecoratePanel(CVisualOb* /*visual*/) {}
  // Visuals come with the panel framework; until then nothing is made.
  virtual CVisualOb* CreateVisual(int /*view*/) { return nullptr; }
  virtual void PopulateVisual(CVisualOb* /*visual*/) {}
  virtual void InitVisual(CVisualOb* /*visual*/) {}
  // Adds the object's items to a right-click menu shown in a view of that
  // type at (x, y); the base adds nothing.
  virtual void BuildContextMenu(CMenu* /*menu*/, int /*x*/, int /*y*/, int /*view*/) {}
  // Removes the object from its container and deletes it.
  virtual void Delete();
  virtual void OpenStructure() {}
  virtual void SetContainer(CContainer* container) { container_ = container; }
  virtual void AttachToContainer(CContainer* container) { SetContainer(container); }
  virtual CRect GetRect(int /*view*/) { return CRect(0, 0, 0, 0); }
  virtual void SetRect(int /*view*/, const CRect& /*rect*/) {}
  virtual CString GetTitle() { return CString(); }
  virtual void SetTitle(const CString& /*title*/) {}
  virtual bool OnIdle() { return false; }
  virtual void OnFeaturesChanged() {}
  virtual void DeselectOthers(bool /*selected*/, CDocOb* /*keep*/) {}
  virtual void SetSelected(bool selected, bool exclusive);
  // The module type's flags; 0 for an object whose type was not found.
  virtual int GetTypeFlags();
  virtual CPoint GetViewOffset(int /*view*/) { return CPoint(0, 0); }
  virtual bool IsInSelection();
  // The patch memory that serves the object (its container's).
  virtual CPatchManager* GetPatchManager();

  bool IsSelected() const { return selected_; }
  Module_Info* GetModuleType() const { return module_type_; }
  void SetModuleType(Module_Info* type) { module_type_ = type; }
  CContainer* GetContainer() const { return container_; }

  void SetModifiedFlag();
  // Tells the document of an edit named `name` (DocumentServices::NoteEdit).
  void NoteEdit(const CString& name);
  void QueueIdle();
  void CancelIdle();

  // A new document object of the registered type with that id, or null.
  static CDocOb* CreateChildByTypeId(const char* id);
  // The page name the help request hands over: "mdl_" + name + ".htm",
  // blanks and '>' turned into '_'.
  static CString HelpPageName(const CString& type_name);
  // The title of the properties view.
  CString PropertiesTitle();

 protected:
  bool selected_ = false;
  Module_Info* module_type_ = nullptr;
  CContainer* container_ = nullptr;
};

// The control (respectively the variable) of the first feature of `host`
// named `name` (byte-wise); null when none matches.
generic_control* FindFeatureControlByName(has_features* host, const CString& name);
generic_feature* FindFeatureVariableByName(has_features* host, const CString& name);

// The type registered under `id` (exact, or "BI<n>" by old number), or null.
Module_Info* FindModuleType(const CString& id);
// The type of an old type number, or null.
Module_Info* FindModuleTypeByOldNumber(int number);
