// Lookups in the registry of this program: every built-in id and old type
// number as documents store them, the display names, and what registering
// and creating by id do at the edges.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "registry/addons/ug_plugin.h"
#include "registry/builtin_modules.h"
#include "registry/class_bindings.h"
#include "registry/module_registry.h"
#include "support/message_capture.h"

namespace {

// One expected row. The flags are those read back after registration, not those written in the
// module table: the nine rows at the end, made from records, show a plain 0x100, while the others
// carry an added 0x1000.
struct expected_type {
  const char* id;
  // 0 is a real number here (Oscillator), so -1 marks a type that has none, and tests for a number
  // must use >= 0.
  int old_type_number;
  uint32_t flags;
};

// The ids, old type numbers and flags that stored documents rely on.
// clang-format off
constexpr expected_type kBuiltinTypes[] = {
    {"Audio Out", 1, 0x1108}, {"ADSR", 2, 0x1100}, {"Container", 3, 0x1103}, {"IO Mod", 4, 0x1106},
    {"Slider", 5, 0x1180}, {"Text Entry", 6, 0x1180}, {"List Entry", 7, 0x1180},
    {"MIDI Player", 8, 0x1100}, {"Midi to CV", 9, 0x1160}, {"Level Adj", 11, 0x1100},
    {"SV Filter", 12, 0x1100}, {"VCA", 13, 0x1100}, {"Drum Trigger", 14, 0x1160},
    {"Patch Select", 15, 0x1100}, {"MIDI In", 16, 0x1100}, {"Delay", 17, 0x1100},
    {"MIDI Adder(obsolete)", 18, 0x1008}, {"Clipper", 19, 0x1100}, {"Monitor", 20, 0x1180},
    {"Filter2 obsolete", 21, 0x1100}, {"Thrasher", 22, 0x1100}, {"Switch", 23, 0x1108},
    {"Switch2", 24, 0x1108}, {"Filter obs", 25, 0x1108}, {"Inverter", 26, 0x1100},
    {"Sample Player obsolete", 27, 0x1168}, {"Notesource", 28, 0x1008}, {"Audio In", 29, 0x1108},
    {"MIDI Out", 30, 0x1100}, {"Controllers", 31, 0x1100}, {"VoiceMonitor", 32, 0x1108},
    {"Button", 33, 0x1188}, {"Z-Filter obsolete", 34, 0x1100}, {"Panel Group", 35, 0x1080},
    {"X-Mix", 36, 0x1100}, {"Pan", 37, 0x1100}, {"Switch (1->Many)", 38, 0x1100},
    {"Switch (Many->1)", 39, 0x1100}, {"VST Plugin", 40, 0x1108}, {"Peak Follower", 41, 0x1100},
    {"Line", 42, 0x1108}, {"Group", 43, 0x1088}, {"Step Sequencer", 44, 0x1180},
    {"1 KHz Tone", 80, 0x1100}, {"1 Pole HP", 101, 0x1100}, {"1 Pole LP", 58, 0x1100},
    {"8 Stage Env", 50, 0x1100}, {"All Pass", 67, 0x1100}, {"AND Gate", 52, 0x1100},
    {"Binary Counter", 82, 0x1100}, {"Bool Splitter", -1, 0x1100}, {"Bools to List", -1, 0x1100},
    {"Ceil", 112, 0x1100}, {"Comparator", 98, 0x1100}, {"Control Group", 120, 0x1088},
    {"Control Plugs", 121, 0x1100}, {"Decade Counter", 83, 0x1100}, {"Delay2", 117, 0x1100},
    {"Denormal Cleaner", 104, 0x1100}, {"Denormal Detector", 105, 0x1100}, {"Divide", 107, 0x1100},
    {"Drum Sequencer", 46, 0x1180}, {"Feedback Delay", 124, 0x1100}, {"Fixed Values", 62, 0x1100},
    {"Float Adder", 71, 0x1008}, {"Float To Bool", -1, 0x1100}, {"Floor", 111, 0x1100},
    {"Freq Analyser", 68, 0x1180}, {"Freq Response Test", 59, 0x1100}, {"GenProg", 78, 0x1100},
    {"GenProg Trigger", 79, 0x1100}, {"Image", -1, 0x1180}, {"Image to Frame", -1, 0x1100},
    {"Increment", -1, 0x1100}, {"Increment2", -1, 0x1100}, {"Int to List", -1, 0x1100},
    {"Joystick Image", -1, 0x1180}, {"KeyBoard", 64, 0x1180}, {"LED Indicator", 49, 0x1180},
    {"List Entry2", -1, 0x1180}, {"List To Bools", -1, 0x1100}, {"MIDI Adder2", 74, 0x1008},
    {"MIDI Automator", 90, 0x1140}, {"MIDI Automator Output", 91, 0x1008},
    {"MIDI Filter", 92, 0x1100}, {"MIDI Monitor", 77, 0x1180}, {"MIDI Recorder", 81, 0x1100},
    {"Monostable", 89, 0x1100}, {"Moog Filter", 48, 0x1100}, {"Multiply", 106, 0x1100},
    {"Multistage Env", 96, 0x1180}, {"NAND Gate", 55, 0x1100}, {"NOR Gate", 57, 0x1100},
    {"NOT Gate", 56, 0x1100}, {"OR Gate", 53, 0x1100}, {"OS Command", 110, 0x1100},
    {"Oscillator", 0, 0x1100}, {"Paged Group", -1, 0x1180}, {"Parametric EQ", 109, 0x1100},
    {"Patch Mem - Text in", -1, 0x1100}, {"Patch Parameter - Level Out", -1, 0x1100},
    {"Peak Meter", 60, 0x1180}, {"Phase Dist Osc", 87, 0x1100}, {"Plugin", 113, 0x1100},
    {"Quantiser", 103, 0x1100}, {"random", -1, 0x1100}, {"Rectifier", 51, 0x1100},
    {"Ring Modulator", 61, 0x1100}, {"Sample and Hold", 65, 0x1100},
    {"Shift Register", 85, 0x1100}, {"Sound In", 116, 0x1100}, {"Sound Out", 115, 0x1100},
    {"Soundfont Oscillator", 114, 0x1180}, {"Soundfont Player", 86, 0x11E0},
    {"Spring", -1, 0x1100}, {"Step Counter", 93, 0x1100}, {"Step Counter2", 125, 0x1100},
    {"Sub Panel", 102, 0x1080}, {"Subtract", 108, 0x1100}, {"System Command2", -1, 0x1100},
    {"Text Entry2", -1, 0x1180}, {"Text To Float", -1, 0x1100}, {"Tinted Image", -1, 0x1180},
    {"Trigger to MIDI", 126, 0x1100}, {"Voice Combiner", 118, 0x1100}, {"Volt Meter", 100, 0x1180},
    {"Voltage To List", 99, 0x1100}, {"VST Input", 94, 0x1008}, {"VST Output", 95, 0x1008},
    {"Wave Player", 122, 0x1100}, {"Wave Recorder", 123, 0x1100}, {"WaveShaper", 47, 0x1180},
    {"WaveShaper2", 76, 0x1180}, {"XOR Gate", 54, 0x1100}, {"FloatToVolts", -1, 0x100},
    {"PatchMemListIn2", -1, 0x100}, {"PatchMemFloatIn", -1, 0x100}, {"VoltsToFloat", -1, 0x100},
    {"UiAnimationScaleDb", -1, 0x100}, {"UiFloatScaler", -1, 0x100},
    {"PatchMemListIn_B", -1, 0x100}, {"PatchMemFloatOut", -1, 0x100},
    {"PatchMemFloatOutB", -1, 0x100},
};
// clang-format on

TEST(ModuleRegistry, FindsEveryBuiltinIdWithItsOldNumberAndFlags) {
  const Module_Registry& registry = GetModuleRegistry();
  // Equal counts on both sides, together with each id being found below, mean that the registry
  // holds these types and no others. Adding a built-in type therefore means a new row and a new
  // count in both lines.
  ASSERT_EQ(std::size(kBuiltinTypes), 143u);
  EXPECT_EQ(registry.Types().size(), 143u);
  for (const auto& type : kBuiltinTypes) {
    SCOPED_TRACE(type.id);
    const Module_Info* info = registry.FindModule(type.id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetId(), type.id);
    EXPECT_EQ(info->GetOldTypeNumber(), type.old_type_number);
    EXPECT_EQ(info->GetFlags(), type.flags);
    EXPECT_TRUE(info->GetDescription().empty());
    EXPECT_TRUE(info->GetGroupText().empty());
    // Types without an old number share -1, so looking one up by number could not lead back to it;
    // they are left out of the round trip.
    if (type.old_type_number >= 0) {
      EXPECT_EQ(registry.FindIdByOldNumber(type.old_type_number), type.id);
      // Compares pointers, not ids: "BI2" has to give the very object that "ADSR" gives, not an
      // equal one.
      EXPECT_EQ(registry.FindModule("BI" + std::to_string(type.old_type_number)), info);
    }
  }
}

TEST(ModuleRegistry, OldNumbersWithoutATypeFindNothing) {
  const Module_Registry& registry = GetModuleRegistry();
  // The gaps in the numbering. 0 to 126 is 127 numbers, and without these 13 there remain 114, one
  // for each row above that has an old number.
  const std::set<int> unused = {10, 45, 63, 66, 69, 70, 72, 73, 75, 84, 88, 97, 119};
  // Runs past 126, the highest number in use, so that the end of the range is tested as well as
  // the gaps.
  for (int n = 0; n <= 130; ++n) {
    SCOPED_TRACE(n);
    const bool known = n <= 126 && !unused.count(n);
    EXPECT_EQ(registry.FindModule("BI" + std::to_string(n)) != nullptr, known);
    // The id lookup reports an unused number with an empty id, where the module lookup gives null.
    EXPECT_EQ(registry.FindIdByOldNumber(n).empty(), !known);
  }
}

// An id is matched exactly, case included; only "BI" in capitals starts an old number. Blanks, a
// plus sign and leading zeros are accepted, reading stops at the first character that is no digit,
// and no digits at all read as 0, hence Oscillator. Numbers too large for an int must find
// nothing: clamping them to 64 bits and then cutting to 32 would give -1 and 0, and both of those
// find a type.
TEST(ModuleRegistry, OldDocumentIdsReadTheNumberLikeAtoi) {
  const Module_Registry& registry = GetModuleRegistry();
  const struct {
    const char* id;
    const char* found;  // null: nothing
  } cases[] = {
      {"BI2", "ADSR"},
      {"BI0", "Oscillator"},
      {"BI", "Oscillator"},
      {"BIx", "Oscillator"},
      {"BI 2", "ADSR"},
      {"BI+2x", "ADSR"},
      {"BI002", "ADSR"},
      {"BI10", nullptr},
      {"BI45", nullptr},
      {"bi2", nullptr},
      {"Bi2", nullptr},
      {"adsr", nullptr},
      {"", nullptr},
      {"B", nullptr},
      {"BI99999999999999999999", nullptr},
      {"BI-99999999999999999999", nullptr},
      {"BI-2", nullptr},
      // Types without an old number carry -1; the first in id order answers.
      {"BI-1", "Bool Splitter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Module_Info* info = registry.FindModule(c.id);
    if (c.found == nullptr) {
      EXPECT_EQ(info, nullptr);
    } else {
      // Stops the test on null, since the next line reads through the pointer.
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->GetId(), c.found);
    }
  }
  // Creating by id goes through the same kinds of id, so an unknown name and an unused old number
  // both give null instead of an object.
  EXPECT_EQ(registry.CreateDocObject("No Such Module"), nullptr);
  EXPECT_EQ(registry.CreateDocObject("BI10"), nullptr);
}

// Three outcomes: a name id with a text gives that text, name id 0 gives the module's id, and a
// name id whose text is absent gives an empty name. The last does not fall back to the id.
TEST(ModuleRegistry, DisplayNamesComeFromTheStringTableOrTheId) {
  const Module_Registry& registry = GetModuleRegistry();
  const struct {
    const char* id;
    const char* name;
  } cases[] = {
      {"Oscillator", "Oscillator"},
      {"ADSR", "ADSR"},
      {"Phase Dist Osc", "Phase Dist Osc"},
      {"VST Input", "VST Input"},
      {"VST Output", "VST Output"},
      {"Audio Out", "Audio Out"},  // name id 0: the id
      {"Container", "Container"},
      {"Soundfont Oscillator", ""},  // 514 has no text
      {"Float Adder", ""},
      {"FloatToVolts", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Module_Info* info = registry.FindModule(c.id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetName(), c.name);
  }
  // Both string ids lie above 32767, so they would turn negative on a trip through a signed 16-bit
  // value: 32819 would come back as -32717.
  EXPECT_EQ(registry.FindModule("Soundfont Oscillator")->GetGroupStringId(), 32820);
  EXPECT_EQ(registry.FindModule("Oscillator")->GetNameStringId(), 32819);
}

TEST(ModuleRegistry, RecordTypesKeepTheirFlagsAndFullTypesDescribeTheirOwnPlugs) {
  const Module_Registry& registry = GetModuleRegistry();
  for (const auto& [id, info] : registry.Types()) {
    bool from_record = false;
    // Compares the text of the ids, as the map's id is set against each record row in turn; one
    // match is enough to mark the type as made from a record.
    for (const auto& rec : RecordModuleRows()) from_record |= id == rec.type.id;
    SCOPED_TRACE(id);
    // Holds in both directions: a record type must lack the bit, and every other type must have
    // it.
    EXPECT_EQ((info->GetFlags() & MI_DESCRIBES_OWN_PLUGS) != 0, !from_record);
    // Holds for record types too, although the record constructor adds no creator of its own;
    // their rows have to supply one.
    EXPECT_NE(info->GetDocCreator(), nullptr);
    if (from_record) {
      EXPECT_EQ(info->GetOldTypeNumber(), -1);
    }
  }
  // Neither view bit: no visual in either view.
  for (const char* id : {"Float Adder", "MIDI Adder2", "VST Input", "VST Output"})
    EXPECT_EQ(registry.FindModule(id)->GetFlags() & (MI_PANEL_VIEW | MI_STRUCTURE_VIEW), 0u) << id;
}

// A missing DSP half is a normal state and not an error: the creator is null, and asking for an
// object gives null instead of calling through it.
TEST(ModuleRegistry, TypesWithoutADspHalfMakeNoDspObject) {
  Module_Registry& registry = GetModuleRegistry();
  for (const char* id : {"Panel Group", "Line", "Group", "Control Group", "Sub Panel", "Image",
                         "Joystick Image", "Tinted Image", "List Entry2", "Text Entry2", "Spring",
                         "UiFloatScaler", "PatchMemListIn_B"}) {
    Module_Info* info = registry.FindModule(id);
    ASSERT_NE(info, nullptr) << id;
    EXPECT_EQ(info->GetDspCreator(), nullptr) << id;
    EXPECT_EQ(info->CreateDspObject(), nullptr) << id;
  }
}

// The placeholder that stands for a missing add-on makes a wrapper without
// a module: 20 audio pins to be assigned, none of them named, and nothing
// it could call.
TEST(ModuleRegistry, ThePlaceholderPluginMakesAWrapperWithTwentyBarePins) {
  Module_Info* info = GetModuleRegistry().FindModule("Plugin");
  ASSERT_NE(info, nullptr);
  // The caller owns the object it gets from the creator, so it is held here and deleted when the
  // test ends.
  std::unique_ptr<ug_base> dsp(info->CreateDspObject());
  // The cast of a null pointer is null as well, so this one check covers both a failed creation
  // and a wrong class before the object is used.
  ASSERT_NE(dynamic_cast<ug_plugin*>(dsp.get()), nullptr);
  InterfaceObjectArray pins;
  dsp->DescribePlugs(pins);
  ASSERT_EQ(pins.size(), 20u);
  for (const InterfaceObject& pin : pins) {
    EXPECT_EQ(pin.GetDirection(), DR_CONTAINER_IO);
    EXPECT_EQ(pin.GetDataType(), DT_FSAMPLE);
    EXPECT_EQ(pin.GetFlags(), 0x44u);
    EXPECT_TRUE(pin.GetName().empty());
  }
}

// Gives the types below a document creator that is not null, so the constructor does not put the
// generic one in its place. The tests never call it.
CDocOb* NoDocObject(Module_Info*) { return nullptr; }

TEST(ModuleRegistry, RegisteringAnIdTwiceKeepsTheFirstAndSaysSoOnce) {
  // Stands before the registry so that the sink is in place when the registry is built and is put
  // back only after the registry is gone.
  MessageCapture capture;
  Module_Registry registry;
  auto* first = new Module_Info("Twice", "", 0, 0, &NoDocObject, nullptr, 0x100, -1);
  EXPECT_TRUE(registry.RegisterModule(first));
  // A duplicate also returns true, so the result does not tell whether the type was added; only
  // the message and a lookup do.
  EXPECT_TRUE(
      registry.RegisterModule(new Module_Info("Twice", "", 0, 0, &NoDocObject, nullptr, 0x80, -1)));
  EXPECT_EQ(registry.FindModule("Twice"), first);
  // The two types differ in their flags, 0x100 against 0x80. The constructor adds 0x1000, so
  // 0x1100 shows that the first was kept; the second would read 0x1180.
  EXPECT_EQ(registry.FindModule("Twice")->GetFlags(), 0x1100u);
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_EQ(capture.messages[0], "RegisterModule Error. Module found twice. Twice");

  // An empty id is dropped without a word; null is refused.
  EXPECT_FALSE(registry.RegisterModule(new Module_Info("", "", 0, 0, nullptr, nullptr, 0, -1)));
  EXPECT_FALSE(registry.RegisterModule(nullptr));
  // Still the one message from the duplicate: neither the empty id nor the null pointer added
  // another.
  EXPECT_EQ(capture.messages.size(), 1u);
}

// A registry made directly fills itself from the legacy table alone. Its 43 types are old numbers
// 1 to 44 without 10. Oscillator, number 0, is not among them, so neither its id nor "BI0" is
// found here, though both are in the shared registry.
TEST(ModuleRegistry, ANewRegistryHoldsTheLegacyTableOnly) {
  MessageCapture capture;
  Module_Registry registry;
  EXPECT_EQ(registry.Types().size(), 43u);
  EXPECT_EQ(registry.FindModule("BI44")->GetId(), "Step Sequencer");
  EXPECT_EQ(registry.FindModule("Oscillator"), nullptr);
  EXPECT_EQ(registry.FindModule("BI0"), nullptr);
  // Filling the table must not report a duplicate id; the capture was set up first, so a message
  // from the constructor would be seen.
  EXPECT_TRUE(capture.messages.empty());
}

// Contrasts the two constructors. The full one replaces a null document creator and adds 0x1000 to
// the flags; the one that takes a record leaves both as they are given.
TEST(ModuleRegistry, FullConstructorGivesANullDocumentCreatorTheGenericOne) {
  Module_Info info("Plain", "", 0, 0, nullptr, nullptr, 0x100, -1);
  EXPECT_EQ(info.GetDocCreator(), &CreateGenericDocObject);
  EXPECT_EQ(info.GetFlags(), 0x1100u);

  // 7 and 9 are the name and group string ids, chosen to differ so that a swap of the two would
  // show below.
  const module_registration record{0, "Rec", 7, 9, nullptr, nullptr, 0x100, nullptr, 0};
  Module_Info from_record(record);
  EXPECT_EQ(from_record.GetDocCreator(), nullptr);
  // With no creator kept, creating gives null; the generic one is not used as a late fallback.
  EXPECT_EQ(from_record.CreateDocObject(), nullptr);
  EXPECT_EQ(from_record.GetFlags(), 0x100u);
  EXPECT_EQ(from_record.GetOldTypeNumber(), -1);
  EXPECT_EQ(from_record.GetNameStringId(), 7);
  EXPECT_EQ(from_record.GetGroupStringId(), 9);
  EXPECT_EQ(from_record.CreateVisualObject(), nullptr);
}

// Every row's classes exist, except the rows of families still being built,
// listed here; the list shrinks as they land, and a built row that loses a
// class fails.
TEST(ModuleRegistry, RowsWaitingForTheirClassesAreExactlyTheListedOnes) {
  // Both lists are empty, so every row has to find its classes. The comparison is exact: a row
  // listed here whose class does exist fails the test too.
  const std::set<std::string> dsp_expected = {};
  const std::set<std::string> doc_expected = {};
  std::set<std::string> dsp_missing;
  std::set<std::string> doc_missing;
  auto check = [&](const builtin_module_row& row) {
    // Rows with an empty id or "***" are not registered types and are skipped. The string_view
    // makes this a comparison of text; two char pointers would be compared by address.
    if (row.id[0] == '\0' || std::string_view(row.id) == "***") return;
    // A null DSP class means that the type has no DSP half, which is allowed. The document class
    // has no such exception and is looked up for each row.
    if (row.dsp_class && !FindDspClass(row.dsp_class)) dsp_missing.insert(row.id);
    if (!FindDocClass(row.doc_class)) doc_missing.insert(row.id);
  };
  for (const auto& row : LegacyModuleRows()) check(row);
  for (const auto& row : FullModuleRows()) check(row);
  for (const auto& rec : RecordModuleRows()) check(rec.type);
  // Comparing whole sets, instead of failing row by row, prints all the ids concerned at once.
  EXPECT_EQ(dsp_missing, dsp_expected);
  EXPECT_EQ(doc_missing, doc_expected);
}

}  // namespace
