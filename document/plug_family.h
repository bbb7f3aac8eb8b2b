// The plug subclasses: user-named plugs, container plugs that pair across a
// container's edge when first wired, feature plugs, plugs of the
// control-plugs module and GUI plugs. A loaded container plug keeps the
// partner reference of its record unchecked until the tree is linked.
// GUI thread only.
#pragma once

#include "document/plug.h"

class CContainer;

class CPlugNameable : public CPlug2 {
  DECLARE_SERIAL(CPlugNameable)
 public:
  CPlugNameable() = default;
  CPlugNameable(CUG* owner, int pin_index, const CString& value_text, const CString& name)
      : CPlug2(owner, pin_index, value_text), name_(name) {}
  void Serialize(CArchive& ar) override;
  CString GetName() override { return name_; }
  void Rename(const CString& name) override;

 protected:
  CString name_;
};

class CPlugIO2 : public CPlugNameable {
  DECLARE_SERIAL(CPlugIO2)
 public:
  CPlugIO2() = default;
  // A new, unassigned container plug (direction 2, audio).
  CPlugIO2(CUG* owner, int pin_index, const CString& name);
  ~CPlugIO2() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  CPlug2* GetPartner() override { return partner_; }
  int GetDirection() override { return direction_; }
  int GetDataType() override { return data_type_; }
  int GetFlags() override;
  int QueryUpstream(CPlug2* asking, int code) override;
  CPlug2* ResolvePlug() override;
  void OnConnected(CLine2* wire) override;
  // GUI plugs only: the variable of the plug the chain reaches (or the
  // plug's own relay); an output's control is its partner's.
  generic_feature* GetBoundVariable() override;
  generic_control* GetBoundControl() override;
  CString GetEnumList() override;
  CString GetFileExtension() override;

  // The container that holds the owner (the container an I/O module stands
  // for, for a plug on an I/O module).
  CContainer* GetOuterContainer();
  void SetPartner(CPlugIO2* partner) { partner_ = partner; }
  void SetDirection(int direction) { direction_ = direction; }
  void SetDataType(int data_type) { data_type_ = data_type; }
  CPlugIO2* LoadedPartner() const { return loaded_partner_; }
  void ClearLoadedPartner() { loaded_partner_ = nullptr; }

  static constexpr int kMaxResolveSteps = 1000;

 private:
  CPlugIO2* partner_ = nullptr;
  CPlugIO2* loaded_partner_ = nullptr;
  int direction_ = 0;
  int data_type_ = -1;
};

class CPlugFeature : public CPlug2 {
  DECLARE_SERIAL(CPlugFeature)
 public:
  CPlugFeature() = default;
  CPlugFeature(CUG* owner, int feature_index, int pin_index, const CString& value_text,
               const CString& name, int direction, int data_type, const CString& extra_text);

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  int GetDirection() override { return direction_; }
  int GetDataType() override { return data_type_; }
  int GetFlags() override;
  CPlug2* CreateSpare() override;
  CString GetHelpText() override { return CString(); }
  CString GetName() override { return name_; }
  void Rename(const CString& name) override;
  CString GetEnumList() override;
  CString GetFileExtension() override { return extra_text_; }
  void SetValueText(const CString& text) override;
  // The variable (or control) the owner describes for the feature.
  generic_feature* GetBoundVariable() override;
  generic_control* GetBoundControl() override;

  // Writes the value text into the owner's feature variable (quiet: its
  // controls are not told).
  void PushToFeatureVariable(bool quiet = false);
  int GetFeatureIndex() const { return feature_index_; }
  void SetFeatureIndex(int index) { feature_index_ = index; }
  const CString& GetExtraText() const { return extra_text_; }
  void SetExtraText(const CString& text) { extra_text_ = text; }
  int GetFeatureFlags() const { return feature_flags_; }
  void SetFeatureFlags(int flags) { feature_flags_ = flags; }

 protected:
  int feature_index_ = -1;
  CString name_;
  int direction_ = 0;
  int data_type_ = 6;
  CString extra_text_;
  int feature_flags_ = 0;
};

class CPlugFeature2 : public CPlugFeature {
  DECLARE_SERIAL(CPlugFeature2)
 public:
  CPlugFeature2() = default;
};

class CPlugFeature3 : public CPlugFeature {
  DECLARE_SERIAL(CPlugFeature3)
 public:
  CPlugFeature3() = default;
  using CPlugFeature::CPlugFeature;
  void Serialize(CArchive& ar) override;
  // A loaded plug without a binding makes its own (CreateBinding).
  void Init(bool loaded) override;
  generic_control* GetBoundControl() override;
  // With the relay flag a relay by data type (0, 1, 6, 8), else a plain
  // variable (0 with the extra text as list, 1 with it as extension, 4, 6,
  // 8). Replaces nothing that is bound already.
  void CreateBinding();
  bool IsRelay() const { return relay_; }
  void SetRelay(bool relay) { relay_ = relay; }

 private:
  bool relay_ = false;
};

// A GUI plug made from a pin: the owner may bind it (BindFeaturePlug);
// otherwise it makes its own binding at Init: an output a control, an
// input a variable, typed by the data type (0 enum, 1 text, 4 bool, 6
// float, 8 int).
class CPlugFeature4 : public CPlugFeature {
  DECLARE_SERIAL(CPlugFeature4)
 public:
  CPlugFeature4() = default;
  using CPlugFeature::CPlugFeature;
  ~CPlugFeature4() override;
  void Init(bool loaded) override;
  CPlug2* CreateSpare() override;
  generic_control* GetBoundControl() override;
  void CreateBinding();
  // Binds a control the owner made (owned by the plug).
  void SetBoundControl(std::unique_ptr<generic_control> control) { control_ = std::move(control); }
  bool MadeBinding() const { return made_binding_; }

 private:
  bool made_binding_ = false;
  std::unique_ptr<generic_control> control_;
};

class CPlugControled : public CPlugNameable {
  DECLARE_SERIAL(CPlugControled)
 public:
  CPlugControled() = default;
  void Serialize(CArchive& ar) override;
  int GetDirection() override { return direction_; }
  int GetDataType() override { return data_type_; }
  int GetFlags() override;
  CPlug2* GetPartner() override { return nullptr; }
  CString GetFileExtension() override { return extra_text_; }
  bool IsFileName() override { return !extra_text_.IsEmpty(); }
  // Data type 5: the value text becomes the value times 10.
  void SetNormalised(float value) override;
  void Init(bool loaded) override;
  generic_control* GetBoundControl() override {
    return dynamic_cast<generic_control*>(GetBoundVariable());
  }
  // Text: an output a text variable, an input a text relay; 5 and 6: an
  // output a variable that feeds the plug's normalised value, an input a
  // float relay. Replaces nothing that is bound already.
  void CreateBinding();
  void SetDirection(int d) { direction_ = d; }
  void SetDataType(int t) { data_type_ = t; }
  void SetExtraText(const CString& t) { extra_text_ = t; }

 private:
  int direction_ = 0;
  int data_type_ = 5;
  CString extra_text_;
};

// A float variable whose changes set its plug's normalised value (the
// value times 0.1).
class variable_float_normalised_plug : public variable<float, MetaData_float> {
 public:
  explicit variable_float_normalised_plug(CPlug2* plug) : plug_(plug) {}
  void NotifyControls() override {
    variable<float, MetaData_float>::NotifyControls();
    if (plug_) plug_->SetNormalised(Value() * 0.1f);
  }

 private:
  CPlug2* plug_;
};

class CPlugGui : public CPlug2 {
  DECLARE_SERIAL(CPlugGui)
 public:
  CPlugGui() = default;
  bool IsGuiPlug() override { return true; }
  const InterfaceObject& GetPinDescription() override { return EmptyPinDescription(); }
};
