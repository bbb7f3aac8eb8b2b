// Module_Info_Plugin: the registry entry of one module type that lives in
// an add-on library (.mvp). It loads the library by its full path, reads
// the module's name, unique id, flags and pins from a prototype instance,
// and makes the DSP wrappers (ug_plugin) of new instances through the
// library's `main`. The library is held only while instances are made and
// alive: each wrapper keeps its own reference, so ReloadDll or the type's
// end never unmaps code a running instance uses.
//
// Everything a module answers is checked before it is used: the magic and
// the two entries of its structure, every text bounded (kMaxText), pin
// counts, directions and data types in range. A module that fails is
// refused with a message naming the add-on file and the reason; a scan of
// the file gathers its types' refusals into one message. GUI thread (scan,
// document loading) and the thread that builds the engine.
#pragma once

#include <string>

#include "registry/addons/ug_plugin.h"
#include "registry/module_info.h"

class Module_Info_Plugin : public Module_Info {
 public:
  // `shown_path` names the add-on in messages (empty: `dll_path`; an
  // embedded add-on is read from a staged copy until it is put in place).
  // With `quiet`, a refusal while reading the properties is kept for
  // Refusal() instead of being shown.
  Module_Info_Plugin(std::string dll_path, std::string initial_name, std::string group_text,
                     uint32_t flags, int old_type_number, int module_index,
                     std::string shown_path = std::string(), bool quiet = false);
  ~Module_Info_Plugin() override;

  std::string GetId() const override { return unique_id_; }
  std::string GetName() const override { return name_; }
  ug_base* CreateDspObject() override;

  // A wrapper with a new module instance, or null (with the reason in
  // `why` when given).
  ug_plugin* CreateDspModule(std::string* why = nullptr);
  // The GUI part of a module made by makeModule (kind 2), calling `host`
  // with `host_object`; null without one. `library` receives a reference
  // that keeps the part's code mapped while the part lives.
  ModuleGuiStruct* CreateGuiModule(MvHostCallbackFn host, void* host_object, AddonLibrary* library);
  // Reads name, id, flags and pins (the library stays loaded afterwards).
  void ReadProperties();
  // Lets go of the library and reads the properties again.
  void ReloadDll();
  bool LoadDll();
  void FreeDll();

  const std::string& GetDllPath() const { return dll_path_; }
  // The library file was moved (a staged embedded file put in place).
  void SetDllPath(std::string path) {
    dll_path_ = std::move(path);
    shown_path_ = dll_path_;
  }
  int GetModuleIndex() const { return module_index_; }
  bool IsLoaded() const { return library_ != nullptr; }
  uint32_t GetModuleFlags() const { return module_flags_; }
  int32_t GetExtraWord() const { return extra_; }
  // The message of the last refusal kept by a quiet reading; empty when the
  // module was read.
  const std::string& Refusal() const { return refusal_; }

 private:
  // Shows (or keeps, when quiet) "Can't load MV Plugin. (<why>). (<add-on>)."
  // and forgets the id, so the type is not registered.
  void Refuse(const std::string& why);
  // Shows a message, or keeps it when quiet.
  void Report(const std::string& text);
  // The module's pins, checked; false (with a message) when one is absurd.
  bool CheckPins(ug_plugin& prototype);

  std::string unique_id_;
  std::string name_;
  int module_index_;
  std::string dll_path_;
  std::string shown_path_;
  bool quiet_;
  std::string refusal_;
  AddonLibrary library_;
  uint32_t module_flags_ = 0;
  int32_t extra_ = 0;
};
