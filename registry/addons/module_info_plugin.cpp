// Loading add-on libraries and reading their module types.
#include "registry/addons/module_info_plugin.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win/library.h"
#include "platform/win/message_sink.h"
#include "registry/class_bindings.h"

namespace {

// A text from the module, or false when it has no zero within the bound.
bool TakeText(const char* text, size_t limit, std::string& out) {
  // One character beyond the limit is looked at to tell a full text from an endless one. With
  // limit 4, "abcd" gives n = 4 and passes, while "abcde" gives n = 5 and is refused. A null
  // pointer counts as an empty text.
  out.clear();
  if (text == nullptr) return true;
  const size_t n = strnlen(text, limit + 1);
  if (n > limit) return false;
  out.assign(text, n);
  return true;
}

}  // namespace

// The base gets an empty name because GetName answers name_ instead. The fallback for shown_path_
// reads the member dll_path_, as the parameter has been moved from by then; this relies on
// dll_path_ being declared before shown_path_.
Module_Info_Plugin::Module_Info_Plugin(std::string dll_path, std::string initial_name,
                                       std::string group_text, uint32_t flags, int old_type_number,
                                       int module_index, std::string shown_path, bool quiet)
    : Module_Info(std::string(), std::move(group_text), 0, 0, FindDocClass("CPlugin"),
                  &CreateUgPlugin, flags, old_type_number),
      name_(std::move(initial_name)),
      module_index_(module_index),
      dll_path_(std::move(dll_path)),
      shown_path_(shown_path.empty() ? dll_path_ : std::move(shown_path)),
      quiet_(quiet) {
  ReadProperties();
  // A type holds no library between the scan and its first instance.
  FreeDll();
  // Quiet covers only the reading above; a failure when an instance is made later is shown to the
  // user.
  quiet_ = false;
}

Module_Info_Plugin::~Module_Info_Plugin() { FreeDll(); }

// May be called repeatedly: a library already held is kept, so callers ask for it without checking
// first. A failure is reported here, and callers only have to give up.
bool Module_Info_Plugin::LoadDll() {
  if (library_ != nullptr) return true;
  std::string error;
  library_ = OpenLibrary(dll_path_, error);
  if (library_ == nullptr) {
    Report("Can't load MV Plugin(" + ShowLibraryPath(error, dll_path_, shown_path_) + "). (" +
           shown_path_ + ").");
    return false;
  }
  return true;
}

// Gives up this type's reference only; the wrappers were handed their own in Attach and Attach2.
void Module_Info_Plugin::FreeDll() { library_.reset(); }

void Module_Info_Plugin::ReloadDll() {
  FreeDll();
  ReadProperties();
}

void Module_Info_Plugin::Report(const std::string& text) {
  // Only the latest text is kept, since each quiet report overwrites refusal_.
  if (quiet_)
    refusal_ = text;
  else
    ShowUserMessage(text);
}

void Module_Info_Plugin::Refuse(const std::string& why) {
  Report("Can't load MV Plugin. (" + why + "). (" + shown_path_ + ").");
  // An empty id marks the type as unusable, so both id and pins go, even those of an earlier
  // successful reading.
  unique_id_.clear();
  pins_.clear();
}

ug_base* Module_Info_Plugin::CreateDspObject() {
  if (!LoadDll()) return nullptr;
  ug_plugin* wrapper = CreateDspModule();
  // The flags collected by ReadProperties are passed on to each wrapper made for the engine;
  // prototypes and clones come straight from CreateDspModule and skip this step.
  if (wrapper != nullptr) wrapper->SetFlag(module_flags_);
  return wrapper;
}

namespace {

std::string WrongMagic(int32_t magic) {
  char text[96];
  std::snprintf(text, sizeof text, "wrong interface version: magic 0x%08X, not 0x%08X",
                static_cast<uint32_t>(magic), static_cast<uint32_t>(kModuleMagic));
  return text;
}

// Why the structure `main` answered cannot be driven; empty when it can.
std::string CheckModule(const ModuleStruct* module) {
  // The order matters: null is ruled out before any field is read, and the magic before the
  // entries, because a structure with another magic need not have these fields at these places.
  if (module == nullptr) return "'main()' made no module";
  if (module->magic != kModuleMagic) return WrongMagic(module->magic);
  if (module->dispatcher == nullptr) return "its module has a null dispatcher";
  if (module->sub_process == nullptr) return "its module has a null process entry";
  return std::string();
}

// The same for a DSP part made by `makeModule` for `host_object`.
std::string CheckDspPart(const ModuleStruct2* module, const void* host_object) {
  if (module == nullptr) return "'makeModule()' made no module";
  if (module->magic != kModuleMagic) return WrongMagic(module->magic);
  if (module->dispatcher == nullptr) return "its module has a null dispatcher";
  if (module->sub_process == nullptr || module->event == nullptr)
    return "its module has a null process or event entry";
  // ug_plugin2::StaticHostCallback finds its wrapper through this field alone, so a module that
  // lost it would get 0 for every host call.
  if (module->host_object != host_object) return "its module did not keep its host object";
  return std::string();
}

}  // namespace

// Makes the wrapper first, lets the library build a module for it, and joins the two only after
// the structure passed its check. Until then the unique_ptr owns the wrapper; on a refusal it is
// deleted without a MOD_CLOSE, as it has no module yet. `why` receives only the reasons found by
// the two checks; a failed load or a missing entry is already reported and leaves it empty.
ug_plugin* Module_Info_Plugin::CreateDspModule(std::string* why) {
  std::string reason;
  ug_plugin* made = nullptr;
  if (!LoadDll()) {
    // reported by LoadDll
  } else if (auto make = FindLibraryFunction<MvMakeModuleFn>(library_, "makeModule")) {
    // A library with the newer entry is driven through it only.
    auto wrapper = std::make_unique<ug_plugin2>(this);
    auto* module = static_cast<ModuleStruct2*>(
        make(module_index_, kMakeDspPart, &ug_plugin2::StaticHostCallback, wrapper.get()));
    reason = CheckDspPart(module, wrapper.get());
    if (reason.empty()) {
      wrapper->Attach2(module, library_);
      made = wrapper.release();
    }
  } else if (auto entry = FindLibraryFunction<MvMainFn>(library_, "main")) {
    auto wrapper = std::make_unique<ug_plugin>(this);
    // `main` is given no host object, so host calls made while it runs find the wrapper through
    // this thread-local pointer. Attach sets host_object only after `main` returned, and the
    // pointer is cleared before that.
    ug_plugin::SetBeingCreated(wrapper.get());
    ModuleStruct* module = entry(&ug_plugin::StaticHostCallback);
    ug_plugin::SetBeingCreated(nullptr);
    reason = CheckModule(module);
    if (reason.empty()) {
      wrapper->Attach(module, library_);
      made = wrapper.release();
    }
  } else {
    Report("Can't load MV Plugin. (dosn't export 'main()' function). (" + shown_path_ + ").");
  }
  if (why != nullptr) *why = reason;
  return made;
}

ModuleGuiStruct* Module_Info_Plugin::CreateGuiModule(MvHostCallbackFn host, void* host_object,
                                                     AddonLibrary* library) {
  if (!LoadDll()) return nullptr;
  auto make = FindLibraryFunction<MvMakeModuleFn>(library_, "makeModule");
  if (make == nullptr) {
    Report("Can't load MV Plugin. (dosn't export 'makeModule()' function). (" + shown_path_ + ").");
    return nullptr;
  }
  auto* gui = static_cast<ModuleGuiStruct*>(make(module_index_, kMakeGuiPart, host, host_object));
  // A refused GUI part is dropped without a message. `library` is written only on success, so on
  // null the caller's reference is unchanged.
  if (gui == nullptr || gui->magic != kGuiModuleMagic || gui->dispatcher == nullptr) return nullptr;
  *library = library_;
  return gui;
}

bool Module_Info_Plugin::CheckPins(ug_plugin& prototype) {
  std::string text;
  for (int n = 0;; ++n) {
    PinProperties p{};
    // The module ends its list by answering 0. Asking comes before the limit test, so a module
    // with exactly kMaxPins pins passes: the question for index kMaxPins is answered 0. The record
    // is zeroed for each pin, so fields the module leaves alone read as null or 0.
    if (prototype.Dispatch(MOD_GET_PIN_PROPERTIES, n, 0, &p) == 0) return true;
    if (n >= ug_plugin::kMaxPins) {
      Refuse("more than " + std::to_string(ug_plugin::kMaxPins) + " pins");
      return false;
    }
    if (p.direction < DR_IN || p.direction > DR_PARAMETER || p.datatype < DT_ENUM ||
        p.datatype > DT_FLOAT) {
      Refuse("pin " + std::to_string(n) + " has an unknown direction or data type");
      return false;
    }
    // Only the verdict counts here, the copy is thrown away. DescribePlugs would silently cut an
    // overlong text, so it has to be refused before that.
    for (const char* t : {p.name, p.default_value, p.datatype_extra}) {
      if (!TakeText(t, ug_plugin::kMaxText, text)) {
        Refuse("pin " + std::to_string(n) + " has a text without end");
        return false;
      }
    }
  }
}

// Asks for the properties in three ways, from newest to oldest: the exported getModuleProperties,
// the dispatcher's MOD_GET_MODULE_PROPERTIES, and the single questions for name and id. A record
// whose id is still null counts as unanswered. The prototype is closed by its destructor on each
// way out.
void Module_Info_Plugin::ReadProperties() {
  ModuleProperties record{};
  if (!LoadDll()) return;
  if (auto get = FindLibraryFunction<MvGetModulePropertiesFn>(library_, "getModuleProperties")) {
    get(module_index_, &record);
  }
  pins_.clear();
  // Modules of the newer entry get the document class with a GUI part.
  if (FindLibrarySymbol(library_, "makeModule") != nullptr) doc_creator_ = FindDocClass("CPlugin2");
  std::string why;
  std::unique_ptr<ug_plugin> prototype(CreateDspModule(&why));
  if (prototype == nullptr) {
    // An empty reason means that CreateDspModule or LoadDll has already reported the failure;
    // refusing again would replace or repeat that message.
    if (!why.empty()) Refuse(why);
    return;
  }
  if (record.id == nullptr) prototype->Dispatch(MOD_GET_MODULE_PROPERTIES, 0, 0, &record);
  std::string name, id, about;
  if (record.id != nullptr) {
    if (!TakeText(record.name, ug_plugin::kMaxText, name) ||
        !TakeText(record.id, ug_plugin::kMaxText, id) ||
        !TakeText(record.about, 64 * ug_plugin::kMaxText, about)) {
      Refuse("module properties hold a text without end");
      return;
    }
    module_flags_ |= static_cast<uint32_t>(record.flags);
    // Nonzero GUI flags replace the type's flags, except that MI_DESCRIBES_OWN_PLUGS survives from
    // the old value.
    if (record.gui_flags != 0)
      flags_ = static_cast<uint32_t>(record.gui_flags) | (flags_ & MI_DESCRIBES_OWN_PLUGS);
  } else {
    // Older modules answer name and id into one buffer, not cleared between
    // the two questions; the module may fill it to the last byte.
    char buffer[100] = {};
    prototype->Dispatch(MOD_GET_NAME, 0, 0, buffer);
    name.assign(buffer, strnlen(buffer, sizeof buffer));
    // A module that ignores this question leaves its name in the buffer, and the name becomes the
    // id: "Gain" then has the id "Gain".
    const intptr_t answer = prototype->Dispatch(MOD_GET_UNIQUE_ID, 0, 0, buffer);
    id.assign(buffer, strnlen(buffer, sizeof buffer));
    about = id;
    if (id.empty()) {
      Refuse(answer == 0 ? "its dispatcher answered 0 to every property question" : "no unique id");
      return;
    }
  }
  // Catches a record with an id that is present but has no characters.
  if (id.empty()) {
    Refuse("no unique id");
    return;
  }
  name_ = name;
  unique_id_ = id;
  description_ = about;
  if (record.extra != 0) extra_ = record.extra;
  // The dispatcher is asked only while no nonzero word is known.
  if (extra_ == 0) extra_ = static_cast<int32_t>(prototype->Dispatch(MOD_GET_EXTRA_WORD));
  // The pins are checked before they are listed, and a refusal here also takes back the id set
  // above.
  if (!CheckPins(*prototype)) return;
  prototype->DescribePlugs(pins_);
}
