// The constant record form of a module type registered from a table
// (Module_Registry::RegisterStatic), with its plugs as pin records. Such
// types keep their flags as given: their DSP objects take their plugs from
// this pin table and bind them by index.
#pragma once

#include <cstdint>
#include <string>

#include "engine/interface_object.h"
#include "registry/module_info.h"

// One plug of a record. Each text is UTF-16, or a string id below 0x10000
// given in place of the pointer (PinStringId).
struct pin_registration {
  const char16_t* name;
  int direction;  // 0 input, 1 output, 2 container I/O, 3 parameter
  int data_type;
  const char16_t* default_text;
  const char16_t* list_text;
  uint32_t flags;
};

struct module_registration {
  int reserved;
  const char* id;
  int name_string_id;
  int group_string_id;
  DocObjectCreator doc_creator;
  DspObjectCreator dsp_creator;
  uint32_t flags;
  const pin_registration* pins;
  int pin_count;
};

// A string id in a pin record's text field.
inline const char16_t* PinStringId(unsigned id) {
  return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(id));
}
inline bool IsPinStringId(const char16_t* text) {
  return reinterpret_cast<uintptr_t>(text) < 0x10000;
}

// The plug descriptor of a pin record: no bound variable, no buffer member,
// empty help text, texts converted to UTF-8 (string ids looked up in the
// string table). An audio input without 0x1 or 0x200 gets 0x1.
InterfaceObject InterfaceObjectFromPin(const pin_registration& pin);

// A UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text);
