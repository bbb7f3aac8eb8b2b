// Module_Info: creation of a type's two halves and its display name.
#include "registry/module_info.h"

#include "engine/ug_base.h"
#include "platform/win/string_resources.h"
#include "registry/class_bindings.h"
#include "registry/module_registration.h"

CDocOb* CreateGenericDocObject(Module_Info* type) {
  const DocObjectCreator generic = FindDocClass("CUG");
  return generic ? generic(type) : nullptr;
}

Module_Info::Module_Info(std::string id, std::string group_text, int name_string_id,
                         int group_string_id, DocObjectCreator doc_creator,
                         DspObjectCreator dsp_creator, uint32_t flags, int old_type_number,
                         PinQuery when)
    : doc_creator_(doc_creator ? doc_creator : &CreateGenericDocObject),
      dsp_creator_(dsp_creator),
      id_(std::move(id)),
      group_text_(std::move(group_text)),
      name_string_id_(name_string_id),
      group_string_id_(group_string_id),
      flags_(flags | MI_DESCRIBES_OWN_PLUGS),
      old_type_number_(old_type_number),
      pins_deferred_(when == PinQuery::kAtFirstUse) {
  if (!pins_deferred_) QueryPins();
}

Module_Info::Module_Info(const module_registration& record)
    : doc_creator_(record.doc_creator),
      dsp_creator_(record.dsp_creator),
      id_(record.id ? record.id : ""),
      name_string_id_(record.name_string_id),
      group_string_id_(record.group_string_id),
      flags_(record.flags) {
  if (record.pins != nullptr && record.pin_count > 0) {
    pins_.reserve(static_cast<size_t>(record.pin_count));
    for (int i = 0; i < record.pin_count; ++i)
      pins_.push_back(InterfaceObjectFromPin(record.pins[i]));
  }
}

Module_Info::~Module_Info() = default;

std::string Module_Info::GetId() const { return id_; }

ug_base* Module_Info::CreateDspObject() { return dsp_creator_ ? dsp_creator_(this) : nullptr; }

CVisualOb* Module_Info::CreateVisualObject() { return nullptr; }

CDocOb* Module_Info::CreateDocObject() { return doc_creator_ ? doc_creator_(this) : nullptr; }

std::string Module_Info::GetName() const {
  if (name_string_id_ == 0) return id_;
  std::string name;
  LoadStringResource(static_cast<unsigned>(name_string_id_), name, 99);
  return name;
}

void Module_Info::QueryPins() {
  // Module_Info's own slot: a derived type's override does not exist yet.
  ug_base* prototype = Module_Info::CreateDspObject();
  if (prototype == nullptr) return;
  InterfaceObjectArray described;
  prototype->DescribePlugs(described);
  delete prototype;
  // The descriptors point into the prototype, which is gone: keep them
  // without the bound variable and buffer member. Plugs are bound through
  // the DSP object's own descriptors or by index, never through these.
  pins_.reserve(described.size());
  for (const InterfaceObject& d : described) {
    pins_.emplace_back(nullptr, 0, d.GetName().c_str(), d.GetDirection(), d.GetDataType(),
                       d.GetDefault().c_str(), d.GetEnumList().c_str(), d.GetFlags(),
                       d.GetHelpText().c_str(), nullptr);
  }
}
