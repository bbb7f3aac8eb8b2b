/*
 * Adds modules to a document tree from what the module registry knows of their types. A type is
 * looked up by its id, and a temporary document object from its creator tells which record class
 * to write and how a control stores its values. The module then gets a plug for each fixed pin,
 * with the caller's value or the pin's default. Add-on modules take the same path with a plug-in
 * class chosen beforehand.
 */
#include "tools/docwriter/typed_modules.h"

#include <memory>
#include <stdexcept>

#include "document/control.h"
#include "engine/interface_object.h"
#include "registry/class_bindings.h"
#include "registry/module_registry.h"

namespace docwriter {

namespace {

// The defaults are the answer for a type that has no document object or one whose record the
// writer cannot write.
struct DocumentClass {
  std::string name = "CUG";
  int value_type = DT_DOUBLE;  // of a control: how its values are stored
};

DocumentClass ClassOf(Module_Info* type) {
  DocumentClass out;
  if (type->GetDocCreator() == nullptr) return out;
  const std::unique_ptr<CDocOb> object(type->GetDocCreator()(type));
  if (object == nullptr) return out;
  const std::string name = object->GetRuntimeClass()->m_lpszClassName;
  // Leaving before either field is set keeps name and value type together: a control of an
  // unsupported class stays "CUG" with DT_DOUBLE.
  if (!DocTree::WritesRecordOf(name)) return out;
  out.name = name;
  if (const auto* control = dynamic_cast<const CControl*>(object.get()))
    out.value_type = static_cast<int>(control->GetValueType());
  return out;
}

Module_Info* FindType(const std::string& id) {
  Module_Info* type = GetModuleRegistry().FindModule(id);
  if (type == nullptr) throw std::invalid_argument("no module type \"" + id + "\"");
  return type;
}

}  // namespace

std::string DocumentClassOf(const std::string& id) { return ClassOf(FindType(id)).name; }

std::vector<int> AddTypedModule(DocTree& t, int container, const std::string& id,
                                const std::string& title, const std::map<int, std::string>& values,
                                const std::string& cls) {
  Module_Info* type = FindType(id);
  const DocumentClass own = ClassOf(type);
  const int m = t.AddModule(container, id, title, cls.empty() ? own.name : cls);
  // With an explicit class the module keeps its preset value type, and the caller sets another if
  // needed.
  if (cls.empty()) t.Module(m).value_type = own.value_type;
  std::vector<int> plugs;
  const InterfaceObjectArray& pins = type->GetPins();
  for (size_t i = 0; i < pins.size(); ++i) {
    // Skipped pins still count in the pin index but get no place in the result: if pin 1 is
    // skipped, plugs[1] belongs to pin 2. A value given for a skipped pin is ignored.
    if (pins[i].GetFlags() & (IO_AUTODUPLICATE | IO_BARE)) continue;
    auto it = values.find(static_cast<int>(i));
    plugs.push_back(
        t.AddPlug(m, static_cast<int>(i), it != values.end() ? it->second : pins[i].GetDefault()));
  }
  return plugs;
}

std::vector<int> AddAddonModule(DocTree& t, int container, const std::string& id,
                                const std::string& title,
                                const std::map<int, std::string>& values) {
  // Types of the newer entry (makeModule) are CPlugin2 records.
  const Module_Info* type = GetModuleRegistry().FindModule(id);
  // An unknown type gives false here and is then refused with an exception by AddTypedModule.
  const bool newer = type != nullptr && type->GetDocCreator() != nullptr &&
                     type->GetDocCreator() == FindDocClass("CPlugin2");
  std::vector<int> plugs =
      AddTypedModule(t, container, id, title, values, newer ? "CPlugin2" : "CPlugin");
  // The module is reached through its first plug, so the type needs at least one fixed pin;
  // otherwise at() throws std::out_of_range.
  t.Module(t.Plug(plugs.at(0)).module).module_id = id;
  return plugs;
}

}  // namespace docwriter
