// generic_parameter: the one interface through which everything outside a
// module sees one of its settings (property editor, panel widgets, MIDI
// mapping, host adaptors, program bank). A parameter has a name, a data
// type code, its value as text, a normalised value in 0..1, an enum list, a
// MIDI controller binding and an editor widget; it is a Notifier and tells
// its listeners of changes (8 destroyed, 31 value, 32 controller id, 33
// NRPN, 37 enum list, 38 editability).
//
// Data type codes: 0 enum/list (short), 1 text, 2 MIDI, 3 double 0..10
// (normalised = value * 0.1), 4 bool ("0"/"1"), 5 audio in volts, 6 float,
// 7 float 0..1 of a hosted plug-in, 8 int.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "params/notifier.h"
#include "platform/mfc/cstring.h"

class CVisualOb;
class HostValueSink;
class gp_array;
class generic_parameter;

namespace datatype {
constexpr int kEnum = 0;
constexpr int kText = 1;
constexpr int kMidi = 2;
constexpr int kDouble = 3;
constexpr int kBool = 4;
constexpr int kAudio = 5;
constexpr int kFloat = 6;
constexpr int kHostFloat = 7;
constexpr int kInt = 8;
}  // namespace datatype

// A normalised value as the parameter model takes it: 0..1, NaN as 0.
inline float ClampNormalised(float x) {
  if (x > 1.0f) return 1.0f;
  if (!(x >= 0.0f)) return 0.0f;
  return x;
}

// The property-editor widget a parameter asks for. The widget layer turns
// a plan into widgets; the choice itself is the parameter model's.
struct EditControlPlan {
  enum Kind {
    kNone,             // no editor
    kRangeEdit,        // an edit for type 0 with spin buttons, in a group
    kCombo,            // a combo box, `width` characters
    kToggle,           // a bitmap button "button_sm"
    kKnobWithReadout,  // a bitmap knob "knob_sm" and a value read-out cell
    kEdit,             // an edit for the data type, `width` characters
    kEditWithBrowse,   // an edit and a browse button, in a group
    kLabel,            // a text label showing the value
    kIndicator,        // a read-only bitmap control `image` lit by the value
    kBitmapButton,     // a toggling bitmap button `image`
    kTextButton,       // a text button captioned `caption`, lit while on
  };
  Kind kind = kNone;
  int width = 0;
  std::string image;    // skin image of the bitmap kinds
  std::string caption;  // of a text button
};

// Builds widgets for parameters; installed by the widget layer. Without one
// CreateEditControl makes nothing.
class ParameterEditorFactory {
 public:
  virtual ~ParameterEditorFactory() = default;
  virtual CVisualOb* CreateEditControl(generic_parameter* parameter,
                                       const EditControlPlan& plan) = 0;
};
void SetParameterEditorFactory(ParameterEditorFactory* factory);
ParameterEditorFactory* GetParameterEditorFactory();

class generic_parameter : public Notifier {
 public:
  // Notifies 8, then empties the listener list.
  ~generic_parameter() override;

  virtual bool IsHostAutomatable() { return false; }
  virtual bool IsOutput() { return false; }
  virtual int GetMidiControllerId() { return -1; }
  virtual int GetMidiNrpn() { return -1; }
  virtual void SetMidiControllerId(int) {}
  virtual void SetMidiNrpn(int) {}
  // The property-editor widget (see DescribeEditControl); null without an
  // installed widget factory or for types without an editor.
  virtual CVisualOb* CreateEditControl();
  virtual float GetNormalised();
  virtual void SetNormalised(float x);
  virtual CString GetUnitLabel() = 0;
  virtual void Randomise(gp_array* array);
  virtual gp_array* CreateGpArray(int count);
  virtual bool UsesPatchMemory() = 0;
  virtual bool IsMidiAutomatable() = 0;
  virtual bool IsEditable() = 0;
  virtual CString GetValueText() = 0;
  virtual CString GetTextForNormalised(float x);
  virtual CString GetDisplayText();
  virtual void SetValueText(const CString& text) = 0;
  virtual CString GetName() = 0;
  virtual void SetName(const CString& name) = 0;
  virtual int GetDataType() = 0;
  virtual CString GetEnumList() = 0;
  virtual int GetMin();
  virtual int GetMax();
  virtual CString GetLabel() = 0;
  virtual CString GetFileExtension() = 0;
  virtual bool IsFileName() = 0;
  // The id a panel control keeps in the document; 0 for others.
  virtual int GetPersistentId() { return 0; }
  // While an engine is built: the DSP object that takes this parameter's
  // host values, or null (most parameters have none).
  virtual HostValueSink* HostValueTwin() { return nullptr; }

  void NotifyValueChanged() { Notify(notify::kValueChanged, nullptr); }
  void NotifyValueRefreshed() { Notify(notify::kValueChanged, reinterpret_cast<void*>(1)); }
  void NotifyListChanged() { Notify(notify::kListChanged, nullptr); }
  void NotifyEditableChanged() { Notify(notify::kEditableChanged, nullptr); }
};

// The editor a parameter gets, by data type: 0 with a "range" list (any
// case) a range edit, other lists a combo box as wide as the longest
// comma-ended entry (2..12); 2 and above 7 none; 4 a toggle; 7 a knob with
// read-out; 1, 3, 5, 6 an edit of ten characters (with a browse button for
// file names) when editable, else a label.
EditControlPlan DescribeEditControl(generic_parameter& parameter);

// Entries of an enum-list text: their count, and the value and name of the
// entry at an index (a range names an entry by its decimal value). False
// when the index is outside the list.
int64_t EnumEntryCount(std::string_view list);
bool EnumEntryAt(std::string_view list, int64_t index, int32_t& value, std::string& name);

// A private 15-bit generator (0..32767) for the genetic programmer: the
// same range on every platform, one state per thread.
int Random15();
void SeedRandom15(uint32_t seed);

// Candidate values of one parameter, for the genetic patch programmer.
// Storage by data type: 0 short, 1 text, 3 double, 4 byte, 5 int32; other
// types have none and their operations do nothing. Indices outside the
// array are ignored.
class gp_array {
 public:
  gp_array(generic_parameter* owner, int count, int data_type);
  virtual ~gp_array() = default;

  int Count() const { return count_; }
  int DataType() const { return data_type_; }
  bool HasStorage() const;
  void Randomise() { owner_->Randomise(this); }
  void SetDouble(int i, double v);
  // Stored in the element type of the array (short, byte or int32).
  void SetInt(int i, int v);
  double GetDouble(int i) const;
  int GetInt(int i) const;
  // Element i takes element a or b (even odds); doubles then move by up
  // to +-0.0025.
  void Breed(int i, int a, int b);
  // Writes element i ("%d" or "%f") to the owner's SetValueText.
  void ApplyToParameter(int i);

 private:
  bool InRange(int i) const { return i >= 0 && i < count_; }

  int count_;
  int data_type_;
  std::vector<short> shorts_;
  std::vector<CString> texts_;
  std::vector<double> doubles_;
  std::vector<uint8_t> bytes_;
  std::vector<int32_t> ints_;
  generic_parameter* owner_;
};

// Iterator over an object's parameters (First, Next, IsDone, CurrentItem).
class ParameterIterator {
 public:
  virtual ~ParameterIterator() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool IsDone() = 0;
  virtual generic_parameter* CurrentItem() = 0;
};

// The parameter list of a document object.
class HasParameters {
 public:
  virtual ~HasParameters() = default;
  virtual std::unique_ptr<ParameterIterator> CreateParameterIterator() = 0;
  // The first parameter, in iterator order, named `name` (byte-wise) whose
  // UsesPatchMemory equals `uses_patch_memory`; null when none.
  generic_parameter* FindParameter(const CString& name, bool uses_patch_memory);
};

// An iterator over a plain list of parameters.
class VectorParameterIterator : public ParameterIterator {
 public:
  explicit VectorParameterIterator(std::vector<generic_parameter*> items)
      : items_(std::move(items)) {}
  void First() override { i_ = 0; }
  void Next() override { ++i_; }
  bool IsDone() override { return i_ >= items_.size(); }
  generic_parameter* CurrentItem() override { return IsDone() ? nullptr : items_[i_]; }

 private:
  std::vector<generic_parameter*> items_;
  std::size_t i_ = 0;
};
