// Module_Info: the registry entry of one module type. It knows the type's
// id, display-name and group string ids, flags, old type number and plug
// descriptors, and makes the type's two halves: the document object (GUI
// thread) and the DSP object (built by the engine build, or as a prototype
// while the library loads). Entries are created while the library loads or
// while a document loads, and are never changed afterwards.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/interface_object.h"

class CDocOb;
class ug_base;
class CVisualOb;
class Module_Info;
struct module_registration;

// Makes the type's document object; the argument is the type.
using DocObjectCreator = CDocOb* (*)(Module_Info*);
// Makes the type's DSP object; built-in creators ignore the argument.
using DspObjectCreator = ug_base* (*)(Module_Info*);

// Type flags that the system tests.
constexpr uint32_t MI_MARKED_TITLE = 0x1;            // structure-view title drawn marked
constexpr uint32_t MI_CONTAINER = 0x2;               // "Container" and "IO Mod"
constexpr uint32_t MI_CONTAINER_IO = 0x4;            // the container's I/O module
constexpr uint32_t MI_NOTE_SOURCE = 0x20;            // one per container path
constexpr uint32_t MI_OWN_DSP_CONTAINER = 0x40;      // its container keeps its own DSP container
constexpr uint32_t MI_PANEL_VIEW = 0x80;             // shown in the panel view
constexpr uint32_t MI_STRUCTURE_VIEW = 0x100;        // shown in the structure view
constexpr uint32_t MI_DESCRIBES_OWN_PLUGS = 0x1000;  // plugs come from DescribePlugs
constexpr uint32_t MI_OWN_PANEL_VISUAL = 0x2000;     // CreateVisualObject makes the panel visual

// The generic document creator: a plain document module (CUG) for the
// type, or null while no document module class is bound.
CDocOb* CreateGenericDocObject(Module_Info* type);

// When the full constructor asks a prototype DSP object for its plugs: at
// once, or at the first GetPins. The built-in types defer it: a document
// uses a few of them, and a prototype of each made at load would make every
// host's start-up pay for all.
enum class PinQuery { kAtConstruction, kAtFirstUse };

class Module_Info {
 public:
  // The full constructor: stores flags | MI_DESCRIBES_OWN_PLUGS, replaces a
  // null document creator by CreateGenericDocObject, then asks a prototype
  // DSP object for its plugs (now, or at the first GetPins).
  Module_Info(std::string id, std::string group_text, int name_string_id, int group_string_id,
              DocObjectCreator doc_creator, DspObjectCreator dsp_creator, uint32_t flags,
              int old_type_number, PinQuery when = PinQuery::kAtConstruction);
  // From a static record: fields as they stand, old type number -1, the pin
  // table from the record's pin entries.
  explicit Module_Info(const module_registration& record);
  virtual ~Module_Info();

  Module_Info(const Module_Info&) = delete;
  Module_Info& operator=(const Module_Info&) = delete;

  virtual std::string GetId() const;
  // A new DSP object, or null when the type has no DSP creator.
  virtual ug_base* CreateDspObject();
  // The type's own panel visual; no built-in type has one.
  virtual CVisualOb* CreateVisualObject();

  // A new document object made by the type's document creator (null when
  // there is none).
  CDocOb* CreateDocObject();
  // The display name: the string of the name id (empty when the string
  // table lacks it), or the id text when the name id is 0.
  virtual std::string GetName() const;

  const std::string& GetDescription() const { return description_; }
  const std::string& GetGroupText() const { return group_text_; }
  int GetNameStringId() const { return name_string_id_; }
  int GetGroupStringId() const { return group_string_id_; }
  uint32_t GetFlags() const { return flags_; }
  int GetOldTypeNumber() const { return old_type_number_; }
  DocObjectCreator GetDocCreator() const { return doc_creator_; }
  DspObjectCreator GetDspCreator() const { return dsp_creator_; }
  // The type's plug descriptors, in plug order. Any thread (instances load
  // documents on several): a deferred query runs once.
  const InterfaceObjectArray& GetPins() const {
    if (pins_deferred_)
      std::call_once(pins_once_, [this] { const_cast<Module_Info*>(this)->QueryPins(); });
    return pins_;
  }

 protected:
  // Builds a prototype through this class's own CreateDspObject and lets it
  // describe its plugs into the pin table. Runs with no scheduler,
  // container or sample rate.
  void QueryPins();

  DocObjectCreator doc_creator_ = nullptr;
  DspObjectCreator dsp_creator_ = nullptr;
  std::string id_;
  std::string description_;
  std::string group_text_;
  InterfaceObjectArray pins_;
  int name_string_id_ = 0;
  int group_string_id_ = 0;
  uint32_t flags_ = 0;
  int old_type_number_ = -1;

 private:
  bool pins_deferred_ = false;
  mutable std::once_flag pins_once_;
};
