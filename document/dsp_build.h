// Building the DSP graph from the document: the DSP plugs of a module made
// from its document plugs, the document values handed to them, and the
// scheduler the objects of the current build belong to. The walk itself
// is CContainer::BuildDSP / BuildChildrenDSP / PrepareDspGraph.
// GUI thread, engine stopped.
#pragma once

class CUG;
class MvAudioMaster;
class ug_base;

// The scheduler of the build running on this thread. Every DSP object made
// while the scope lives joins it. Scopes nest (the previous one comes back).
class DspBuildScope {
 public:
  explicit DspBuildScope(MvAudioMaster* master);
  ~DspBuildScope();
  DspBuildScope(const DspBuildScope&) = delete;
  DspBuildScope& operator=(const DspBuildScope&) = delete;
  static MvAudioMaster* Current();

 private:
  MvAudioMaster* previous_;
};

// One DSP plug per document plug that reaches the DSP side, in document
// order (the index CUG::GetUPlugIndex gives): spares and container plugs
// become plugs of their own direction and type, the others are built from
// the DSP object's descriptor at their pin index. The object then records
// its document module and joins the build's scheduler as a message target
// under the module's handle (the ug_base destructor takes it out again);
// then SetupPlugs.
void CreateDspPlugs(ug_base* dsp, CUG* module);

// The value text of every document plug that sends its value to the DSP side
// goes to its DSP plug (UPlug::SetTextValue). The module must be in its
// DSP container already (unconnected inputs get hidden sources there).
void SetPlugsFromDocument(ug_base* dsp, CUG* module);
