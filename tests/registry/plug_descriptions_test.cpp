// The plug descriptors a type carries: described by a prototype DSP object
// while the registry is built, or converted from a record's pin table. Every
// built-in type's plugs are kept in tests/golden/plug_descriptions.txt
// (MV_UPDATE_GOLDEN=1 rewrites it from the registry).
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "engine/ug_base.h"
#include "registry/builtin_modules.h"
#include "registry/class_bindings.h"
#include "registry/module_registry.h"
#include "support/golden_text.h"

namespace {

struct expected_pin {
  const char* name;
  int direction;
  int data_type;
  const char* default_text;
  const char* list_text;
  uint32_t flags;
};

void ExpectPins(const Module_Info& info, std::initializer_list<expected_pin> pins) {
  ASSERT_EQ(info.GetPins().size(), pins.size()) << info.GetId();
  size_t i = 0;
  for (const auto& want : pins) {
    const InterfaceObject& got = info.GetPins()[i++];
    SCOPED_TRACE(info.GetId() + " / " + want.name);
    EXPECT_EQ(got.GetName(), want.name);
    EXPECT_EQ(got.GetDirection(), want.direction);
    EXPECT_EQ(got.GetDataType(), want.data_type);
    EXPECT_EQ(got.GetDefault(), want.default_text);
    EXPECT_EQ(got.GetEnumList(), want.list_text);
    EXPECT_EQ(got.GetFlags(), want.flags);
    EXPECT_EQ(got.GetVariable(), nullptr);  // the registry keeps no address of a prototype
    EXPECT_EQ(got.GetBufferMember(), nullptr);
  }
}

// A text quoted with its quotes, backslashes and control characters escaped.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* DirectionName(int direction) {
  static const char* const kNames[] = {"in", "out", "container-io", "parameter"};
  return direction >= DR_IN && direction <= DR_PARAMETER ? kNames[direction] : "?";
}

const char* DataTypeName(int data_type) {
  static const char* const kNames[] = {"enum", "text", "midi", "double", "bool", "audio", "float"};
  return data_type >= DT_ENUM && data_type <= DT_FLOAT ? kNames[data_type] : "?";
}

// Every built-in type in table order (legacy, full, record rows), each with
// its plugs: one line per plug with everything a plug descriptor holds.
std::string PlugDescriptionsDump() {
  const Module_Registry& registry = GetModuleRegistry();
  std::string out;
  auto dump = [&](const builtin_module_row& row) {
    if (row.id[0] == '\0' || std::string_view(row.id) == "***") return;
    const Module_Info* type = registry.FindModule(row.id);
    if (type == nullptr) {
      out += Quoted(row.id) + " not registered\n";
      return;
    }
    const InterfaceObjectArray& pins = type->GetPins();
    out += Quoted(row.id) + " " + std::to_string(pins.size()) + " plugs\n";
    for (size_t i = 0; i < pins.size(); ++i) {
      const InterfaceObject& pin = pins[i];
      char flags[16];
      std::snprintf(flags, sizeof flags, "0x%x", pin.GetFlags());
      out += "  " + std::to_string(i) + " " + Quoted(pin.GetName()) + " " +
             DirectionName(pin.GetDirection()) + " " + DataTypeName(pin.GetDataType()) +
             " default " + Quoted(pin.GetDefault()) + " list " + Quoted(pin.GetEnumList()) +
             " flags " + flags + " help " + Quoted(pin.GetHelpText()) + "\n";
    }
  };
  for (const auto& row : LegacyModuleRows()) dump(row);
  for (const auto& row : FullModuleRows()) dump(row);
  for (const auto& rec : RecordModuleRows()) dump(rec.type);
  return out;
}

// Every built-in type's plugs as tests/golden/plug_descriptions.txt holds
// them: a plug renamed, reordered, retyped, given another default, list,
// flag or help text shows here (and stored documents name plugs by these).
TEST(PlugDescriptions, EveryBuiltInTypeMatchesTheGoldenDump) {
  EXPECT_TRUE(testsupport::MatchesGoldenText(PlugDescriptionsDump(), "plug_descriptions"));
}

// The registry keeps no address of a prototype: a plug descriptor names
// neither a variable nor a buffer of an object that is gone.
TEST(PlugDescriptions, NoTypeKeepsAnAddressOfItsPrototype) {
  for (const auto& [id, type] : GetModuleRegistry().Types()) {
    for (const InterfaceObject& pin : type->GetPins()) {
      EXPECT_EQ(pin.GetVariable(), nullptr) << id << " / " << pin.GetName();
      EXPECT_EQ(pin.GetBufferMember(), nullptr) << id << " / " << pin.GetName();
    }
  }
}

// The class name of an object's dynamic type, as the module table writes it.
std::string ClassNameOf(const ug_base& object) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(object).name();
  std::free(name);
  return out;
}

// Plug names that some modules give several plugs, as stored documents
// know them ("Controllers" has four "Type" inputs and four "Controller"
// outputs; every drum of "Drum Trigger" has a "Vel" output).
bool RepeatsByDesign(std::string_view module, const std::string& plug) {
  return (module == "Controllers" && (plug == "Type" || plug == "Controller")) ||
         (module == "Drum Trigger" && plug == "Vel");
}

// Every row with a bound class makes an object of exactly the class its row
// names, and its pin table is a sound description of that object's plugs.
TEST(PlugDescriptions, EveryBoundRowMakesItsClassAndDescribesItsPlugs) {
  const Module_Registry& registry = GetModuleRegistry();
  int bound = 0;
  auto check = [&](const builtin_module_row& row) {
    if (row.id[0] == '\0' || std::string_view(row.id) == "***") return;
    if (!row.dsp_class || !FindDspClass(row.dsp_class)) return;
    ++bound;
    SCOPED_TRACE(row.id);
    Module_Info* type = registry.FindModule(row.id);
    ASSERT_NE(type, nullptr);
    std::unique_ptr<ug_base> object(type->CreateDspObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ClassNameOf(*object), row.dsp_class);

    const InterfaceObjectArray& pins = type->GetPins();
    ASSERT_FALSE(pins.empty());
    std::set<std::string> names;
    for (const InterfaceObject& pin : pins) {
      SCOPED_TRACE(pin.GetName());
      // A bare placeholder (the first plug of "Control Plugs") has no name.
      if ((pin.GetFlags() & IO_BARE) == 0) {
        EXPECT_FALSE(pin.GetName().empty());
        EXPECT_TRUE(names.insert(pin.GetName()).second || RepeatsByDesign(row.id, pin.GetName()))
            << "plug name used twice";
      }
      EXPECT_GE(pin.GetDirection(), DR_IN);
      EXPECT_LE(pin.GetDirection(), DR_PARAMETER);
      EXPECT_GE(pin.GetDataType(), DT_ENUM);
      EXPECT_LE(pin.GetDataType(), DT_FLOAT);
      // A list input offers its choices or its range (a list output may
      // take the list of the input it feeds).
      if (pin.GetDataType() == DT_ENUM && pin.GetDirection() != DR_OUT) {
        EXPECT_FALSE(pin.GetEnumList().empty());
      }
      // An audio input either defaults to a voltage or carries no voice.
      if (pin.GetDirection() == DR_IN && pin.GetDataType() == DT_FSAMPLE) {
        EXPECT_NE(pin.GetFlags() & (IO_AUDIO_INPUT_DEFAULT | IO_NO_VOICE), 0u);
      }
    }

    // The table matches what a live object describes, plug for plug.
    InterfaceObjectArray live;
    object->DescribePlugs(live);
    ASSERT_EQ(live.size(), pins.size());
    for (size_t i = 0; i < pins.size(); ++i) {
      EXPECT_EQ(live[i].GetName(), pins[i].GetName());
      EXPECT_EQ(live[i].GetDirection(), pins[i].GetDirection());
      EXPECT_EQ(live[i].GetDataType(), pins[i].GetDataType());
      EXPECT_EQ(live[i].GetDefault(), pins[i].GetDefault());
      EXPECT_EQ(live[i].GetEnumList(), pins[i].GetEnumList());
      EXPECT_EQ(live[i].GetFlags(), pins[i].GetFlags());
      EXPECT_EQ(live[i].GetHelpText(), pins[i].GetHelpText());
    }
  };
  for (const auto& row : LegacyModuleRows()) check(row);
  for (const auto& row : FullModuleRows()) check(row);
  EXPECT_GE(bound, 20);  // the classes bound so far
}

TEST(PlugDescriptions, OnlyTypesWithABuiltDspClassHaveDescribedPlugs) {
  const Module_Registry& registry = GetModuleRegistry();
  auto check = [&](const builtin_module_row& row) {
    if (row.id[0] == '\0' || std::string_view(row.id) == "***") return;
    const bool built = row.dsp_class && FindDspClass(row.dsp_class);
    EXPECT_EQ(!registry.FindModule(row.id)->GetPins().empty(), built) << row.id;
  };
  for (const auto& row : LegacyModuleRows()) check(row);
  for (const auto& row : FullModuleRows()) check(row);
}

TEST(PlugDescriptions, RecordTypesTakeTheirPinTables) {
  const Module_Registry& registry = GetModuleRegistry();
  for (const auto& rec : RecordModuleRows())
    EXPECT_EQ(registry.FindModule(rec.type.id)->GetPins().size(),
              static_cast<size_t>(rec.pin_count))
        << rec.type.id;
}

TEST(PlugDescriptions, PinTextsMayBeStringIdsOrAnyUtf16) {
  const pin_registration pins[] = {
      {PinStringId(494), DR_IN, DT_FSAMPLE, PinStringId(7), u"", 0},  // 7 has no text
      {u"Pegel \u00e4 \U0001D11E", DR_OUT, DT_FSAMPLE, u"\xD800x", nullptr, 0},
  };
  const module_registration record{0, "Pins", 0, 0, nullptr, nullptr, 0x100, pins, 2};
  Module_Info info(record);
  ExpectPins(info,
             {
                 {"VST Input", DR_IN, DT_FSAMPLE, "", "", 0x1},  // audio input: 0x1 added
                 {"Pegel \xC3\xA4 \xF0\x9D\x84\x9E", DR_OUT, DT_FSAMPLE, "\xEF\xBF\xBDx", "", 0},
             });
}

}  // namespace
