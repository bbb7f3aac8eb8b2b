// InterfaceObject: the descriptor of one plug of a module type. Every module
// type lists its plugs with these records, in plug-index order; the document
// side builds its plugs from them and the DSP side builds its UPlugs from the
// same records, binding each plug to a member of the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum plug_direction : int32_t { DR_IN = 0, DR_OUT = 1, DR_CONTAINER_IO = 2, DR_PARAMETER = 3 };

enum plug_data_type : int32_t {
  DT_ENUM = 0,  // short
  DT_TEXT = 1,  // std::string (UTF-8)
  DT_MIDI = 2,  // midi_input / midi_output
  DT_DOUBLE = 3,
  DT_BOOL = 4,
  DT_FSAMPLE = 5,  // audio: one float per sample, 1.0 = 10 V
  DT_FLOAT = 6,
};

// Descriptor flags. The document's plugs take them as their plug flags; the
// ones marked "document" only the document side reads.
enum : uint32_t {
  IO_AUDIO_INPUT_DEFAULT = 0x1,
  IO_USER_NAMED = 0x4,  // document: a spare takes the name of the plug it is first wired to
  IO_AUTODUPLICATE = 0x8,
  IO_FILE_NAME = 0x10,     // a text plug holding a file name; the enum list is its extension
  IO_VALUE_OUTPUT = 0x20,  // document: an output whose value text goes to the DSP side
  IO_BARE = 0x40,
  IO_INPUT_ARRAY = 0x80,
  IO_HIDDEN = 0x100,  // document: never drawn in the structure view
  IO_NO_VOICE = 0x200,
  IO_GUI_PLUG = 0x400,
  IO_GUI_AUTO_LIST = 0x800,      // document: a GUI enum plug whose list is automatic
  IO_SHOWN_WHEN_WIRED = 0x2000,  // document: drawn in the structure view only while wired
  IO_ANY_LIST = 0x4000,          // document: accepts any enum list
  IO_PARAMETER = 0x8000,
  IO_PARAMETER2 = 0x10000,
};

const char* DirectionName(int32_t direction);

class InterfaceObject {
 public:
  InterfaceObject() = default;
  // The variable type is not kept. An audio input with neither 0x1 nor 0x200
  // gets 0x1.
  InterfaceObject(void* bound_variable, int variable_type, const char* name, int32_t direction,
                  int32_t data_type, const char* default_value, const char* enum_list,
                  uint32_t flags, const char* help, float** buffer_member);

  int32_t GetDirection() const { return direction_; }
  int32_t GetDataType() const { return data_type_; }
  uint32_t GetFlags() const { return flags_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetDefault() const { return default_; }
  const std::string& GetEnumList() const { return enum_list_; }
  std::string GetHelpText() const { return help_; }
  void* GetVariable() const { return bound_variable_; }
  float** GetBufferMember() const { return buffer_member_; }
  bool CarriesVoice() const { return (flags_ & IO_NO_VOICE) == 0; }

  // Four numbers from the enum-list text (blank or comma separated); the
  // defaults 100, 0, 10, 0 unless exactly four are present.
  void GetRange(double out[4]) const;

 private:
  float** buffer_member_ = nullptr;
  int32_t direction_ = DR_IN;
  std::string help_;
  std::string name_;
  std::string default_;
  std::string enum_list_;
  uint32_t flags_ = 0;
  int32_t data_type_ = DT_FSAMPLE;
  void* bound_variable_ = nullptr;
};

using InterfaceObjectArray = std::vector<InterfaceObject>;
