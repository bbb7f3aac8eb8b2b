// The binding framework: typed values ("features") and the controls that
// follow or change them, without either side knowing the other's class.
//
// A variable holds one typed value and its metadata (enum list, float range
// or file extension) and tells every attached control when the value
// changes; a control reads and writes through the variable it is attached
// to. Objects that declare features implement has_features. Everything is
// instantiated for five (value, metadata) pairs:
//   bool/MetaData_none, short/MetaData_enum, int/MetaData_none,
//   float/MetaData_float, CString/MetaData_filename.
//
// GUI thread only; the metadata types (engine/feature_metadata.h) also
// travel with the DSP twins of patch parameters. Nothing is locked.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/conversion.h"
#include "engine/feature_metadata.h"
#include "platform/mfc/cstring.h"

class generic_control;
class generic_variable;

// ---- Features ------------------------------------------------------------

class generic_feature {
 public:
  generic_feature() = default;
  generic_feature(const generic_feature&) = delete;
  generic_feature& operator=(const generic_feature&) = delete;
  // Detaches every control still attached.
  virtual ~generic_feature() { DetachAll(); }
  // Removes every occurrence of the control.
  virtual void RemoveControl(generic_control* c);
  void AddControl(generic_control* c) { controls_.push_back(c); }
  // Takes the first control out of the list and calls its Detach, until
  // the list is empty.
  void DetachAll();
  const std::vector<generic_control*>& Controls() const { return controls_; }

 protected:
  std::vector<generic_control*> controls_;
};

class generic_variable : public generic_feature {
 public:
  // Calls OnValueChanged of every attached control, in list order.
  virtual void NotifyControls();
  // For each attached control: OnAttached, then OnValueChanged.
  void RefreshControls();
};

class generic_control {
 public:
  virtual ~generic_control() = default;
  // Registers with the feature without a type test.
  virtual bool Attach(generic_feature* feature);
  virtual void Detach() = 0;
  virtual void OnValueChanged() {}
  virtual void OnAttached() {}
  virtual generic_feature* GetVariable() = 0;
  virtual bool IsAttached() = 0;
  void DetachFromFeature() {
    if (generic_feature* f = GetVariable()) f->RemoveControl(this);
  }
};

// What an object that declares features implements.
struct feature_info;
class has_features {
 public:
  virtual ~has_features() = default;
  // Fills the description of feature `index`; false past the last one.
  virtual bool GetFeatureInfo(int /*index*/, feature_info& /*info*/) { return false; }
  // A control_addin of the object saw its variable change.
  virtual void OnControlValueChanged(generic_control* /*control*/) {}
  // A control_addin was attached or refreshed.
  virtual void OnControlAttached(generic_control* /*control*/) {}
  // A variable_addin of the object changed.
  virtual void OnFeatureChange(generic_variable* /*variable*/) {}
};

struct feature_info {
  CString name;
  int data_type = 0;
  CString extra_text;  // enum list or file extension
  generic_control* control = nullptr;
  generic_feature* variable = nullptr;
  uint8_t flag = 0;  // non-zero for an output
  int extra = 0;     // plug flags of a feature plug made from it

  // A feature served through one of the owner's variables.
  void Set(const CString& n, int type, const CString& text, generic_feature* var, uint8_t f = 0,
           int x = 0) {
    name = n;
    data_type = type;
    extra_text = text;
    control = nullptr;
    variable = var;
    flag = f;
    extra = x;
  }
  // A feature served through one of the owner's controls.
  void SetControl(const CString& n, int type, const CString& text, generic_control* ctl,
                  uint8_t f = 0, int x = 0) {
    name = n;
    data_type = type;
    extra_text = text;
    control = ctl;
    variable = nullptr;
    flag = f;
    extra = x;
  }
};

// Walks the features of an object: the index starts at -1 and steps while
// the owner answers.
class it_features {
 public:
  explicit it_features(has_features* owner) : owner_(owner) {}
  void First() {
    index_ = -1;
    Next();
  }
  void Next() {
    ++index_;
    done_ = owner_ == nullptr || !owner_->GetFeatureInfo(index_, info_);
  }
  bool IsDone() const { return done_; }
  const feature_info& CurrentItem() const { return info_; }
  int Index() const { return index_; }

 private:
  int index_ = -1;
  has_features* owner_;
  feature_info info_;
  bool done_ = true;
};

// ---- Typed variables -----------------------------------------------------

template <class T>
inline bool FeatureValuesEqual(const T& a, const T& b) {
  return a == b;
}
template <>
inline bool FeatureValuesEqual<CString>(const CString& a, const CString& b) {
  return a.str() == b.str();  // byte-wise: a change of case is a change
}

template <class T, class M>
class variable_base : public generic_variable {
 public:
  using value_type = T;
  using meta_type = M;
  virtual void SetValue(const T& v) = 0;
  virtual void SetValueQuiet(const T& v) = 0;
  virtual T GetValue() = 0;
  virtual M* GetMetaData() = 0;
};

template <class T, class M>
class variable : public variable_base<T, M>, public M {
 public:
  variable() : value_() {}
  explicit variable(const T& v) : value_(v) {}
  // Nothing when v equals the stored value; else stores and notifies.
  void SetValue(const T& v) override {
    if (FeatureValuesEqual(v, value_)) return;
    value_ = v;
    this->NotifyControls();
  }
  void SetValueQuiet(const T& v) override { value_ = v; }
  T GetValue() override { return value_; }
  M* GetMetaData() override { return this; }
  void OnMetaDataChanged() override { this->RefreshControls(); }
  const T& Value() const { return value_; }

 protected:
  T value_;
};

template <class T, class M>
class variable_addin : public variable<T, M> {
 public:
  explicit variable_addin(has_features* owner, const T& v = T())
      : variable<T, M>(v), owner_(owner) {}
  void NotifyControls() override {
    variable<T, M>::NotifyControls();
    if (owner_) owner_->OnFeatureChange(this);
  }
  void SetOwner(has_features* owner) { owner_ = owner; }

 private:
  has_features* owner_;
};

// The process-wide stand-in that detached controls point at: notifying
// writes do nothing, quiet writes still store.
template <class T, class M>
class variable_dummy : public variable<T, M> {
 public:
  void SetValue(const T&) override {}
  // Lives until the library unloads (a plug-in library may be loaded and
  // unloaded many times in one host process: nothing may stay behind).
  static variable_dummy* Instance() {
    static variable_dummy dummy;
    return &dummy;
  }
};

// ---- Events --------------------------------------------------------------

class generic_event : public generic_feature {
 public:
  virtual void Trigger() {}
};

// An event that calls a member function of its owner.
class feature_event_cug : public generic_event {
 public:
  explicit feature_event_cug(std::function<void()> call) : call_(std::move(call)) {}
  void Trigger() override {
    if (call_) call_();
  }

 private:
  std::function<void()> call_;
};

class event_trigger_control : public generic_control {
 public:
  ~event_trigger_control() override {
    if (event_) event_->RemoveControl(this);
  }
  // Stores the feature when it is an event; registers either way and
  // answers whether it was one.
  bool AttachEvent(generic_feature* feature) {
    event_ = dynamic_cast<generic_event*>(feature);
    if (feature) generic_control::Attach(feature);
    return event_ != nullptr;
  }
  void Detach() override { event_ = nullptr; }
  bool IsAttached() override { return event_ != nullptr; }
  void Trigger() {
    if (event_) event_->Trigger();
  }

 private:
  generic_event* event_ = nullptr;
};

// ---- Typed controls ------------------------------------------------------

template <class T>
class control : public generic_control {};

template <class T, class M>
class control_std : public control<T> {
 public:
  using var_type = variable_base<T, M>;
  control_std() : var_(variable_dummy<T, M>::Instance()) {}
  ~control_std() override { this->DetachFromFeature(); }

  // Run-time type test; a feature of another pair leaves the control on
  // the dummy and answers false. A previous attachment is not undone.
  bool Attach(generic_feature* feature) override {
    auto* v = dynamic_cast<var_type*>(feature);
    if (v == nullptr) {
      var_ = variable_dummy<T, M>::Instance();
      return false;
    }
    var_ = v;
    v->AddControl(this);
    this->OnAttached();
    this->OnValueChanged();
    return true;
  }
  void Detach() override { var_ = variable_dummy<T, M>::Instance(); }
  generic_feature* GetVariable() override { return var_; }
  bool IsAttached() override { return var_ != variable_dummy<T, M>::Instance(); }

  var_type* Var() const { return var_; }
  T GetValue() const { return var_->GetValue(); }
  void SetValue(const T& v) const { var_->SetValue(v); }

 protected:
  var_type* var_;
};

template <class T, class M>
class control_addin : public control_std<T, M> {
 public:
  explicit control_addin(has_features* owner) : owner_(owner) {}
  void OnValueChanged() override {
    if (owner_) owner_->OnControlValueChanged(this);
  }
  void OnAttached() override {
    if (owner_) owner_->OnControlAttached(this);
  }

 private:
  has_features* owner_;
};

// A variable without a value of its own: reads and writes reach the
// variable its control part is attached to, and controls attached to the
// relay follow that variable.
template <class T, class M>
class control_relay : public variable_base<T, M>, public control_std<T, M> {
 public:
  void SetValue(const T& v) override { this->var_->SetValue(v); }
  void SetValueQuiet(const T& v) override { this->var_->SetValueQuiet(v); }
  T GetValue() override { return this->var_->GetValue(); }
  M* GetMetaData() override { return this->var_->GetMetaData(); }
  void NotifyControls() override {
    variable_base<T, M>::NotifyControls();
    this->var_->SetValue(GetValue());  // unchanged, so no echo
  }
  void OnValueChanged() override { NotifyControls(); }
};

// A float variable seen as text. Deletes itself when its text side loses
// its last control; create it with new.
class control_converter_text_float : public control_std<float, MetaData_float>,
                                     public variable_base<CString, MetaData_filename> {
 public:
  void SetValue(const CString& text) override {
    var_->SetValue(static_cast<float>(StringToDouble(text.view())));
  }
  void SetValueQuiet(const CString&) override {}
  CString GetValue() override { return CString(FormatFloat(var_->GetValue(), -1)); }
  MetaData_filename* GetMetaData() override;
  void OnValueChanged() override { variable_base<CString, MetaData_filename>::NotifyControls(); }
  void RemoveControl(generic_control* c) override;
};

// Shorthands for the five pairs.
using bool_variable = variable<bool, MetaData_none>;
using enum_variable = variable<short, MetaData_enum>;
using int_variable = variable<int, MetaData_none>;
using float_variable = variable<float, MetaData_float>;
using text_variable = variable<CString, MetaData_filename>;
