// CUG: the document half of a module. It owns the module's plugs (kept in
// pin-index order), its title, disabled flag and structure rectangle, and
// while the engine runs it links to the module's DSP object, which points
// back at it through the DspDocumentTwin seam. Its parameters are its plugs
// (inputs, parameters and user-named outputs) and then its extra
// parameters ("Title" and what subclasses add); its one feature is the
// title ("Short Name"). CUG2 adds a panel rectangle. GUI thread only,
// except RequestRefresh (audio thread).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "document/doc_ob.h"
#include "engine/queues/refresh_queue.h"
#include "engine/ug_base.h"
#include "params/patch_parameter.h"

class CPlug2;
class CLine2;
class ug_container;

// Receives modules whose DSP side asked for a refresh (the application's
// refresh queue). Called on the audio thread; must not block.
class RefreshSink {
 public:
  virtual ~RefreshSink() = default;
  virtual void QueueRefresh(class CUG* module) = 0;
};

// Feature 0 of every module.
constexpr int kFeatureShortName = 0;

class CUG : public CDocOb, public DspDocumentTwin, public PatchModule, public Refreshable {
  DECLARE_SERIAL(CUG)
 public:
  CUG();
  // A new module of a type: its title and one plug per pin.
  explicit CUG(Module_Info* type);
  ~CUG() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void OnCommand(int command) override;
  void Delete() override;
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  CString GetTitle() override { return title_.Value(); }
  void SetTitle(const CString& title) override;
  // The module's visual for a view: on the panel, a frame that the module
  // fills (or the type's own visual) when it has a panel view, else its
  // module box; null for a view the type is not shown in.
  CVisualOb* CreateVisual(int view) override;
  // Fills the module's panel frame with a group that InitVisual dresses.
  void PopulateVisual(CVisualOb* visual) override;

  // DspDocumentTwin (the DSP object's view of its document module).
  std::string GetTitle() const override { return title_.Value().str(); }
  void RequestRefresh() override;
  std::string GetPlugEnumList(int dsp_plug_index) override;
  // PatchModule: the handle the module's DSP object is known by.
  uint32_t GetModuleHandle() override { return GetHandle(); }

  // Plugs (as it_parameter_cug_plugs gives them), then extra parameters.
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override;
  // Feature 0 "Short Name": the title variable.
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;

  virtual CString ResolveAutoText(const CString& text);
  // The list text of one of the module's input plugs; ResolveAutoText
  // unless the module lists that plug's choices itself.
  virtual CString ResolvePlugList(CPlug2* /*plug*/, const CString& list) {
    return ResolveAutoText(list);
  }
  // A new DSP object with its plugs for an enabled module, linked back to
  // this module; null for a disabled module or a type without one.
  virtual ug_base* BuildDSP();
  // During the engine build: the DSP object made, filed in `target`, linked
  // to its partner plugs (container I/O module), served by `patch_owner`'s
  // programs and given the document values.
  virtual void InsertDSP(ug_container* target, ug_container* patch_owner);
  virtual void RemovePlug(CPlug2* plug);
  virtual void OnPlugsChanged(CPlug2* plug);
  virtual void OnPlugValueChanged(CPlug2* plug);
  virtual int AnswerPlugQuery(CPlug2* plug, CPlug2* asking, int code);
  virtual void OnPlugConnected(CLine2* /*wire*/) {}
  virtual void OnPlugDisconnected(CPlug2* plug);
  virtual void BindFeaturePlug(int /*pin_index*/, CPlug2* /*plug*/) {}
  virtual void OnProgramChange(int /*program*/) {}
  virtual void DetachDSP();
  // Debugging aid of the structure view: while the engine runs, the
  // module's observers get the title decorated with its DSP object's
  // execution order ("?" before it is sorted), "v<n> " for a voice copy,
  // and for a polyphonic one "*" (star label) or "+", as a title change
  // (10); the title itself stays. Nothing without a DSP object.
  virtual void ShowDspInfo();
  // The text ShowDspInfo shows; empty without a DSP object.
  CString DspInfoText();
  virtual bool IsDisabled();
  virtual bool IsMidiControllable() { return false; }
  // Lets the DSP object and its voice copies take what they asked the GUI
  // thread to do.
  void Refresh() override;

  // A plug per feature (CPlugFeature, pin index -1), each announced to
  // the container with code 14.
  void CreateFeaturePlugs();
  // Extra parameters (owned), shown besides the plugs.
  void AppendExtraParameter(std::unique_ptr<generic_parameter> parameter);
  void PrependExtraParameter(std::unique_ptr<generic_parameter> parameter);
  const std::vector<std::unique_ptr<generic_parameter>>& ExtraParameters() const {
    return extra_parameters_;
  }
  variable_addin<CString, MetaData_filename>& TitleVariable() { return title_; }

  void InsertPlug(CPlug2* plug);
  void AddPlug(CPlug2* plug);
  CPlug2* CreatePlug(int pin_index, const InterfaceObject& pin);
  CPlug2* GetPlug(int index) const;
  int PlugCount() const { return static_cast<int>(plugs_.size()); }
  const std::vector<CPlug2*>& Plugs() const { return plugs_; }
  int CountAudioPlugs(int direction);
  CPlug2* FindMidiInput();
  CPlug2* FindMidiOutput();
  CPlug2* GetPlugByType(int direction, int data_type, int n);
  CPlug2* FindPlug(const CString& name);
  // FindPlug for settings read often (on every program change): the plug
  // is remembered until the module's plug list changes.
  struct plug_cache {
    uint64_t generation = ~uint64_t{0};
    CPlug2* plug = nullptr;
  };
  CPlug2* FindPlugCached(const char* name, plug_cache& cache);
  CPlug2* FindIOFeaturePlug();
  int GetUPlugIndex(CPlug2* plug);
  // The DSP plug of a document plug, or null (no DSP object, or an index
  // outside its plug array).
  UPlug* GetUPlug(CPlug2* plug);
  void NotifyDSPClones(int code, int value);
  bool CopyFrom(CUG* other);
  void ToggleDisabled();
  bool IsDisabledFlag() const { return disabled_; }
  void SetDisabled(bool disabled) { disabled_ = disabled; }
  ug_base* GetDspObject() const { return dsp_; }
  bool IsRefreshPending() const override { return IsQueued(); }
  void SetRefreshSink(RefreshSink* sink) { refresh_sink_ = sink; }
  // Sets the title without telling anybody.
  void StoreTitle(const CString& title) { title_.SetValueQuiet(title); }

 protected:
  // The container's observers are told code 14 with this module.
  void NotifyContainerPlugsChanged();
  void RefreshEnumPlugs();
  void ReleasePlugs();

  RefreshSink* refresh_sink_ = nullptr;
  ug_base* dsp_ = nullptr;
  std::vector<CPlug2*> plugs_;
  variable_addin<CString, MetaData_filename> title_{this};
  std::vector<std::unique_ptr<generic_parameter>> extra_parameters_;
  bool disabled_ = false;
  CRect structure_rect_{0, 0, 20, 20};
  uint64_t plugs_generation_ = 0;  // counts changes of the plug list
};

class CUG2 : public CUG {
  DECLARE_SERIAL(CUG2)
 public:
  CUG2() = default;
  explicit CUG2(Module_Info* type) : CUG(type) {}

  void Serialize(CArchive& ar) override;
  bool HasPanelView() override { return true; }
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;

 protected:
  CRect panel_rect_{0, 0, 0, 0};
};
