// CPlug2: one plug of a document module: the end of wires, the holder of
// the plug's value text (what an unconnected input sends to the DSP side)
// and a parameter that editors and the host bridge read and set. It knows
// its owner module, its entry in the module type's pin list and its wires
// (which its container owns). It is also the plug a patch parameter keeps
// programs for (PatchPlug). The subclasses are in plug_family.h.
//
// Loading: a plug's record lists its wires by reference. Those references
// are only kept until the tree is linked (CContainer::LinkLoadedTree); a
// plug whose wires were never linked touches none of them when destroyed,
// so a failed load frees every object once, in any order. GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/interface_object.h"
#include "params/features.h"
#include "params/generic_parameter.h"
#include "params/patch_parameter.h"
#include "platform/mfc/afx.h"

class CLine2;
class CUG;

// Plug flags.
constexpr int PF_USER_NAMED = 0x4;
constexpr int PF_AUTO_DUPLICATE = 0x8;
constexpr int PF_FILE_NAME = 0x10;
constexpr int PF_VALUE_OUTPUT = 0x20;
constexpr int PF_CONTAINER_PLUG = 0x40;  // a container's plug: its DSP plug is made bare
constexpr int PF_HIDDEN_IN_STRUCTURE = 0x100;
constexpr int PF_GUI = 0x400;
constexpr int PF_GUI_AUTO_LIST = 0x800;
constexpr int PF_SPARE_PIN = 0x1000;
constexpr int PF_SHOWN_WHEN_WIRED = 0x2000;
constexpr int PF_ANY_LIST = 0x4000;
constexpr int PF_GUI_WITH_DSP = 0x8000;

// Queries passed upstream.
constexpr int kQueryRefreshList = 27;
constexpr int kQueryTakeValue = 47;
constexpr int kQueryBind = 53;
constexpr int kQueryUnbind = 54;

struct PlugColour {
  int red, green, blue;
  bool operator==(const PlugColour&) const = default;
};

class CPlug2 : public CObject, public generic_parameter, public PatchPlug {
  DECLARE_SERIAL(CPlug2)
 public:
  CPlug2() = default;
  CPlug2(CUG* owner, int pin_index, const CString& value_text);
  ~CPlug2() override;

  void Serialize(CArchive& ar) override;

  virtual void Init(bool loaded);
  virtual bool IsGuiPlug() { return (GetFlags() & PF_GUI) != 0; }
  virtual CPlug2* CreateSpare();
  virtual CPlug2* GetPartner() { return nullptr; }
  virtual int GetDirection() { return GetPinDescription().GetDirection(); }
  // Four numbers from the list text of the resolved plug's pin (defaults
  // 100, 0, 10, 0).
  virtual void GetRange(double out[4]);
  int GetDataType() override { return GetPinDescription().GetDataType(); }
  virtual CString GetHelpText() { return CString(GetPinDescription().GetHelpText()); }
  virtual int QueryUpstream(CPlug2* asking, int code);
  virtual CPlug2* ResolvePlug() { return this; }
  virtual void OnConnected(CLine2* wire);
  virtual void Rename(const CString& /*name*/) {}
  virtual int GetFlags() { return static_cast<int>(GetPinDescription().GetFlags()); }
  virtual const InterfaceObject& GetPinDescription();

  // The variable that holds the plug's value on the GUI side (owned), or
  // null; GetBoundControl is the control when the plug offers one.
  generic_feature* GetBoundVariable() override { return bound_.get(); }
  virtual generic_control* GetBoundControl() { return nullptr; }
  // Takes ownership of the plug's variable.
  void SetBoundVariable(std::unique_ptr<generic_feature> feature) { bound_ = std::move(feature); }

  // The parameter face of the plug.
  CString GetName() override { return CString(GetPinDescription().GetName()); }
  void SetName(const CString& name) override { Rename(name); }
  // With a bound variable its value (float as trimmed decimal text, text
  // unchanged, enum, bool and int in decimal); else the stored text.
  CString GetValueText() override;
  // AssignValueText, then the value-changed notification (31, data 0).
  void SetValueText(const CString& text) override;
  CString GetEnumList() override;
  CString GetUnitLabel() override {
    return GetDataType() == DT_FSAMPLE ? CString("Volts") : CString();
  }
  CString GetLabel() override { return GetHelpText(); }
  CString GetFileExtension() override {
    return (GetFlags() & PF_FILE_NAME) ? GetEnumList() : CString();
  }
  bool IsFileName() override { return (GetFlags() & PF_FILE_NAME) != 0; }
  bool IsMidiAutomatable() override {
    return (GetFlags() & PF_USER_NAMED) != 0 && !IsUnusedSpare();
  }
  bool IsEditable() override;
  bool UsesPatchMemory() override { return false; }

  // GUI plugs: an input asks upstream (query 53) to be bound; an output
  // attaches its control to the variable of the plug its first wire
  // reaches, when both exist and the control is free.
  void BindToUpstream();
  // Takes a bound control off its variable.
  void Unbind();

  // PatchPlug: the pin's default text and the owner module.
  CString GetDefault() override { return CString(GetPinDescription().GetDefault()); }
  PatchModule* GetPatchModule() override;

  // Stores a different text (into the bound variable as well), tells the
  // owner (which sends it to the DSP side) and marks the document
  // modified. Listeners are not told.
  void AssignValueText(const CString& text);
  const CString& GetStoredValueText() const { return value_text_; }

  // Connection rules; `reason` is the message for the user (empty when
  // the plug is asked about itself).
  bool CanConnect(CPlug2* other, CString& reason);
  // The new wire, or null (the reason is shown unless empty).
  CLine2* ConnectTo(CPlug2* other);
  // Called by a wire that goes away.
  void Disconnect(CLine2* wire);
  void DisconnectAll();
  void CopyConnectionsFrom(CPlug2* other);
  CPlug2* GetConnectedPlug();
  bool IsConnectedTo(CPlug2* plug);
  int CountLiveConnections();
  bool IsUnusedSpare();
  bool CanTakeWire();
  bool SendsValueToDsp();
  bool IsShownInStructure();
  void SetPinPosition(int x, int y);
  CPoint GetPinPosition() const { return pin_position_; }
  void NotifyWires(int code, void* data);
  static PlugColour GetDataTypeColour(int data_type, bool highlighted);

  const std::vector<CLine2*>& Wires() const { return wires_; }
  int WireCount() const { return static_cast<int>(wires_.size()); }
  CUG* GetOwner() const { return owner_; }
  void SetOwner(CUG* owner) { owner_ = owner; }
  int GetPinIndex() const { return pin_index_; }
  void SetPinIndex(int index) { pin_index_ = static_cast<short>(index); }
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }

  // Loading: the wire references of the record, unchecked until linked.
  const std::vector<CLine2*>& LoadedWires() const { return loaded_wires_; }
  void AdoptLinkedWire(CLine2* wire) { wires_.push_back(wire); }
  void ClearLoadedWires() { loaded_wires_.clear(); }

  static const InterfaceObject& EmptyPinDescription();

 protected:
  void RemoveWire(CLine2* wire);
  // Writes a text into the bound variable by its type: text as is, float
  // read as a number; other types take nothing.
  void ApplyValueText(const CString& text);

  bool hidden_ = false;
  CPoint pin_position_{0, 0};
  CString value_text_;
  std::vector<CLine2*> wires_;
  std::vector<CLine2*> loaded_wires_;
  short pin_index_ = 0;
  CUG* owner_ = nullptr;
  std::unique_ptr<generic_feature> bound_;
};

// A feature's value as text: float as trimmed decimal text, text as is,
// enum, bool and int in decimal; empty for anything else.
CString FeatureValueText(generic_feature* feature);
// Writes a text into a feature variable by its type (float: the number,
// text: the text, enum and int: the decimal integer, bool: nonzero). Quiet
// sets without telling the variable's controls. False for a feature of no
// known type.
bool SetFeatureValueText(generic_feature* feature, const CString& text, bool quiet);
