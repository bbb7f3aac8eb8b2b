// Module_Registry: the one catalogue of module types of this library, keyed
// by id text (byte order, case-sensitive). It is built on first use, which
// happens while the library loads: the constructor registers the legacy
// table, then the remaining built-in types follow. Afterwards types are only
// added (add-on modules met while a document loads), never removed but by
// test programs. No lock: registration runs on the loading thread and later
// on the GUI thread.
// Every library that links this code has its own registry (hidden symbols).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "registry/file_types.h"
#include "registry/module_info.h"
#include "registry/module_registration.h"

class Module_Registry {
 public:
  // Builds the file-type table and registers the legacy table.
  Module_Registry();
  ~Module_Registry();

  Module_Registry(const Module_Registry&) = delete;
  Module_Registry& operator=(const Module_Registry&) = delete;

  // Takes ownership of `info` in every case. An empty id drops it (false);
  // an id already present keeps the first entry, reports
  // "RegisterModule Error. Module found twice. <id>" and answers true.
  bool RegisterModule(Module_Info* info);
  bool RegisterStatic(const module_registration& record);
  // Registers the module types of one add-on library (extension "mvp" or
  // "mvm", any case; other files are left alone): one type per module it
  // offers. A type whose id is taken is dropped; when the other type comes
  // from another add-on file, "Module FOUND TWICE!, only one loaded" names
  // both paths. Messages name the add-on by `shown_path` (empty: the path
  // it is read from); a file whose modules are refused gets one message
  // with the first reason. Answers the number of types registered. GUI
  // thread.
  int ScanFile(const std::string& folder_text, const std::string& file_name,
               const std::string& full_path, const std::string& shown_path = std::string());
  // The add-on types loaded from `old_path` load from `new_path` from now on
  // (an embedded add-on scanned from its staged copy, then put in place).
  void MoveLibraryPath(const std::string& old_path, const std::string& new_path);

  // By id; an unknown id "BI<n>" names the type with old type number n
  // (the text after "BI" read like atoi). Null when nothing matches.
  Module_Info* FindModule(const std::string& id) const;
  // The id of the first type (in id order) with old type number n, or "".
  std::string FindIdByOldNumber(int n) const;
  // A new document object of the type, or null for an unknown id.
  CDocOb* CreateDocObject(const std::string& id) const;

  using TypeMap = std::map<std::string, std::unique_ptr<Module_Info>>;
  const TypeMap& Types() const { return types_; }
  // Drops every add-on type whose id is not in `kept` (test programs
  // restore the add-ons a test found, so that one a test's document brought
  // does not stay registered from a folder that test removed; nothing may
  // still refer to the dropped types).
  void DropAddonTypesOtherThan(const std::set<std::string>& kept);

  // File types and the data folder. The table is built once per registry,
  // thread-safely: instances made at the same time all ask for it.
  void InitFileTypes(const std::string& program_folder);
  std::string GetDefaultFolder(const std::string& extension) const;
  const file_type_entry& FindFileType(const std::string& extension) const;
  const std::array<file_type_entry, kFileTypeCount>& FileTypes() const { return file_types_; }

 private:
  TypeMap types_;
  std::array<file_type_entry, kFileTypeCount> file_types_;
  std::once_flag file_types_once_;
};

// The registry of this library, with every built-in type registered.
Module_Registry& GetModuleRegistry();

// A new DSP object of the type with exactly this id, or null (no such type,
// or no DSP half). Installed as the engine's creation hook at load time.
ug_base* CreateDspObjectOfType(const std::string& id);
