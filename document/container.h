// CContainer: the module that holds one level of a patch: its modules,
// wires and panel groups (one child list: wires at the end, everything
// else in front), the rectangles and scroll offsets of its views, its skin
// name, three options (features), and the program memory when it keeps
// programs of its own. The root of every document is a container.
//
// A container that keeps programs owns its patch memory (CPatchManager)
// and serves it as its PatchMemoryOwner: the running scheduler, the
// container's parameters in chunk order (inputs before outputs, by name)
// and user messages. Its parameters are its plugs and extra parameters
// ("Title", "Skin", "Program", "Program Name") followed by the panel
// controls inside it; the host chunk and the host parameters use the panel
// controls.
//
// After a tree is read, LinkLoadedTree checks every wire and container-plug
// partner read from the archive and only then joins them; a tree that
// fails the check is refused with an archive exception and can be deleted
// as it stands. GUI thread only.
#pragma once

#include <list>
#include <memory>

#include "document/program_memory.h"
#include "document/ug_with_patches.h"
#include "params/patch_manager.h"

class CLine2;
class vst_parameter;

// Feature indexes of a container.
constexpr int kFeatureControlsOnParent = 0;
constexpr int kFeatureControlsOnModule = 1;
constexpr int kFeatureIgnoreProgramChange = 2;

class CContainer : public CUG_with_patches, public PatchMemoryOwner {
  DECLARE_SERIAL(CContainer)
 public:
  CContainer();
  explicit CContainer(Module_Info* type);
  ~CContainer() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void Broadcast(int code) override;
  DocumentServices* GetDocument() override;
  // The program list's commands (kCmdProgramFirst + index) select that
  // program as the "Program" parameter does; every other command is
  // accepted and ignored.
  void OnCommand(int command) override;
  CRect GetViewWindowRect(int view) override;
  void SetViewWindowRect(int view, const CRect& rect) override;
  void OpenStructure() override;
  void AttachToContainer(CContainer* outer) override;
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  void DeselectOthers(bool selected, CDocOb* keep) override;
  CPoint GetViewOffset(int view) override;
  // The container's own window content: its view with one visual per
  // child (views other than the properties and automation views).
  void DecoratePanel(CVisualOb* visual) override;
  // On the enclosing panel only with "Controls on Parent": a frame that
  // PopulateVisual fills with the children's visuals.
  CVisualOb* CreateVisual(int view) override;
  void PopulateVisual(CVisualOb* visual) override;
  bool IsInSelection() override;
  void OnProgramChange(int program) override;
  // Forgets the DSP objects of the container and everything inside.
  void DetachDSP() override;
  // Every module's, then the container's own.
  void ShowDspInfo() override;
  // Engine build of the top container: its DSP container with the DSP
  // objects of everything inside (MvException code 2 for two note sources on
  // one container path); null when disabled.
  ug_base* BuildDSP() override;
  // Fills `target` with the DSP objects of the children and connects them.
  void BuildChildrenDSP(ug_container* target, ug_container* patch_owner);
  // After BuildDSP of the top container: splice, sort (MvException code 1
  // for a feedback path), voices.
  void PrepareDspGraph();
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  // Plugs and extra parameters, then the panel controls inside.
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override;

  // PatchMemoryOwner.
  MvAudioMaster* GetRunningAudioMaster() override;
  std::vector<generic_parameter*> GetSortedParameters() override;
  void ShowMessage(const CString& text) override;

  // The bank (program false) or the current program through the patch
  // memory (kept until the next call); 0 without a patch memory.
  size_t GetChunk(const uint8_t** data, bool program) override;
  // Reads a chunk into the patch memory: 0 when it was read, -1 when it was
  // refused (it ended early or is not a chunk; what was applied stays).
  int SetChunk(const uint8_t* data, size_t size, bool program) override;

  void OnProgramsChanged() override;
  void CopyProgram(int first, int last) override;
  int32_t GetUniqueID() override;
  void SetCurrentProgramName(const CString& name) override;
  CString GetCurrentProgramName() override;

  // Children.
  void AddChild(CDocOb* object);
  void AddChildNotify(CDocOb* object);
  CLine2* CreateWire(CPlug2* from, CPlug2* to);
  // Takes the object out of the list (not deleted).
  void RemoveChild(CDocOb* object);
  const std::list<CDocOb*>& Children() const { return children_; }
  CUG* GetOrCreateIOModule();
  bool HasPatchSelect();
  bool ProgramsReachPatchSelect();
  bool FollowsOuterPrograms();
  // The module children (CUG and derived) in list order.
  std::vector<CUG*> Modules() const;

  // Views and options.
  void SetViewOffset(int view, int x, int y);
  const CString& GetSkinName() const { return skin_name_; }
  void SetSkinName(const CString& name);
  bool ControlsOnParent() const { return controls_on_parent_.Value(); }
  bool ControlsOnModule() const { return controls_on_module_.Value(); }
  bool IgnoresProgramChange() const { return ignore_program_change_.Value(); }
  void SetIgnoreProgramChange(bool on) { ignore_program_change_.SetValue(on); }
  bool SparePinsHidden() const { return spare_pins_hidden_; }
  int GetOpenViews() const { return open_views_; }
  void SetDocument(DocumentServices* document) { document_ = document; }
  // True while the destructor deletes the children.
  bool IsTearingDown() const { return tearing_down_; }

  // Programs.
  ProgramMemory* GetProgramMemory();
  ProgramMemory* GetOwnProgramMemory() const { return programs_.get(); }
  void SetOwnProgramMemory(std::unique_ptr<ProgramMemory> memory);
  // The patch memory that serves this container (its own or an outer
  // container's), or null.
  CPatchManager* GetPatchManager() override;
  int GetCurrentPatch();
  CString GetProgramName(int index);
  // A program outside 0..127 changes nothing.
  void SetProgram(int program);
  // How many programs its users see (a plug-in's host sees the document's
  // count): the program parameters' lists and ranges hold that many. All
  // 128 until set; clamped to 1..128.
  void SetShownProgramCount(int count);
  int GetShownProgramCount() const { return shown_programs_; }
  void SetProgramNameAt(int index, const CString& name);

  // The panel controls inside (it_parameter_container), sorted: inputs
  // before outputs, each kind by name in byte order; equal names keep
  // their walk order.
  void InsertParametersSorted(std::vector<generic_parameter*>& list);
  // One host adaptor (param_info) per panel control, in walk order.
  void AppendHostParameters(std::vector<vst_parameter*>& list);
  // The host's parameter list: the patch parameters not hidden from the
  // host, then the panel controls, all sorted inputs before outputs and
  // by name (a stable sort). The caller owns the adaptors.
  void CreateVstParameters(std::vector<vst_parameter*>& list);

  // After a tree was read: checks the wires and partners recorded by the
  // archive and joins them. Throws CArchiveException when a wire names a
  // plug that is not on a module of its container, or a plug lists a wire
  // that is not one of them.
  void LinkLoadedTree();
  // Reads a whole tree: the root container reference, then re-parenting,
  // linking and Init(true). The archive is closed; the caller owns the
  // result. Exceptions leave nothing behind.
  static std::unique_ptr<CContainer> ReadTree(CArchive& ar);

 private:
  void AddExtraParameters();
  // The child list in the order that loading rebuilds it.
  void StoreChildren(CArchive& ar, bool counted);
  void ReadLegacyObjectList(CArchive& ar);
  // Takes a child read from the archive: owned by this container (an old
  // wire made a current one when asked), or kept aside when it is no
  // document object.
  void AdoptLoadedChild(CArchive& ar, CObject* object, bool convert_legacy_wires);
  void LinkWires(std::vector<CPlug2*>& all_plugs);

  int open_views_ = 0;
  DocumentServices* document_ = nullptr;
  CRect panel_window_rect_{30, 30, 530, 330};
  CRect structure_window_rect_{0, 0, 500, 400};
  CRect panel_rect_{0, 0, 0, 0};
  CPoint panel_offset_{0, 0};
  CPoint structure_offset_{0, 0};
  CString skin_name_{"default"};
  std::list<CDocOb*> children_;
  bool spare_pins_hidden_ = false;
  variable_addin<bool, MetaData_none> controls_on_parent_{this, false};
  variable_addin<bool, MetaData_none> controls_on_module_{this, false};
  variable_addin<bool, MetaData_none> ignore_program_change_{this, false};
  std::unique_ptr<ProgramMemory> programs_;
  generic_parameter* program_parameter_ = nullptr;       // "Program"
  generic_parameter* program_name_parameter_ = nullptr;  // "Program Name"
  bool initialising_ = false;
  bool tearing_down_ = false;
  int shown_programs_ = kProgramCount;
  // Objects of the child list that are not document objects: dropped, but
  // kept until the tree is linked so no record refers to freed memory.
  std::vector<CObject*> dropped_;
};
