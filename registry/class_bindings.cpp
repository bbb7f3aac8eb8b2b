// Creator bindings of the module classes that exist. Built-in DSP creators
// ignore the type; document creators pass it to the constructor.
#include "registry/class_bindings.h"

#include <initializer_list>

#include "modules/control/ug_adder.h"
#include "modules/control/ug_midi_to_cv.h"

namespace {

template <class Creator>
struct class_binding {
  std::string_view name;
  Creator create;
};

template <class Creator>
Creator Find(std::initializer_list<class_binding<Creator>> table, std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return entry.create;
  }
  return nullptr;
}

template <class T>
ug_base* MakeDsp(Module_Info*) {
  return new T();
}

}  // namespace

DspObjectCreator FindDspClass(std::string_view class_name) {
  return Find<DspObjectCreator>(
      {
          {"ug_adder", &MakeDsp<ug_adder>},
          {"ug_midi_to_cv", &MakeDsp<ug_midi_to_cv>},
      },
      class_name);
}

DocObjectCreator FindDocClass(std::string_view class_name) {
  return Find<DocObjectCreator>({}, class_name);
}
