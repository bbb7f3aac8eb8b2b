// The plug descriptors a type carries: described by a prototype DSP object
// while the registry is built, or converted from a record's pin table.
#include <gtest/gtest.h>

#include <string>

#include "registry/builtin_modules.h"
#include "registry/class_bindings.h"
#include "registry/module_registry.h"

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

TEST(PlugDescriptions, BuiltPrototypesDescribeTheirPlugs) {
  const Module_Registry& registry = GetModuleRegistry();
  ExpectPins(*registry.FindModule("Float Adder"), {
      {"Out", DR_OUT, DT_FSAMPLE, "0", "", 0},
      {"In", DR_IN, DT_FSAMPLE, "0", "", 0x280},
  });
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
  ExpectPins(*registry.FindModule("FloatToVolts"), {
      {"Smoothing", DR_IN, DT_ENUM, "2", "None,Fast (4 samp),Smooth (30ms)", 0},
      {"Float In", DR_IN, DT_FLOAT, "", "", 0},
      {"Volts Out", DR_OUT, DT_FSAMPLE, "", "", 0},
  });
  ExpectPins(*registry.FindModule("VoltsToFloat"), {
      {"Volts In", DR_IN, DT_FSAMPLE, "", "None,Fast (4 samp),Smooth (30ms)", 0x200},
      {"Response", DR_IN, DT_ENUM, "4",
       "dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS", 0},
      {"Update Rate", DR_IN, DT_ENUM, "10", "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0},
      {"Float Out", DR_OUT, DT_FLOAT, "", "", 0},
  });
  ExpectPins(*registry.FindModule("PatchMemFloatOutB"), {
      {"Name", DR_IN, DT_TEXT, "", "", 0x400},
      {"Value Out", DR_OUT, DT_FLOAT, "", "", 0x400},
      {"P", DR_OUT, DT_FLOAT, "", "", 0x10100},
      {"Value In", DR_IN, DT_FLOAT, "", "", 0},
      {"V", DR_IN, DT_FLOAT, "", "", 0x10500},
  });
  for (const auto& rec : RecordModuleRows())
    EXPECT_EQ(registry.FindModule(rec.type.id)->GetPins().size(), static_cast<size_t>(rec.pin_count))
        << rec.type.id;
}

TEST(PlugDescriptions, PinTextsMayBeStringIdsOrAnyUtf16) {
  const pin_registration pins[] = {
      {PinStringId(494), DR_IN, DT_FSAMPLE, PinStringId(7), u"", 0},  // 7 has no text
      {u"Pegel \u00e4 \U0001D11E", DR_OUT, DT_FSAMPLE, u"\xD800x", nullptr, 0},
  };
  const module_registration record{0, "Pins", 0, 0, nullptr, nullptr, 0x100, pins, 2};
  Module_Info info(record);
  ExpectPins(info, {
      {"VST Input", DR_IN, DT_FSAMPLE, "", "", 0x1},  // audio input: 0x1 added
      {"Pegel \xC3\xA4 \xF0\x9D\x84\x9E", DR_OUT, DT_FSAMPLE, "\xEF\xBF\xBDx", "", 0},
  });
}

}  // namespace
