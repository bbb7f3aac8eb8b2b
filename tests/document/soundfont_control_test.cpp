// The SoundFont panel controls' document halves: the value text (file name
// and sixteen channel entries), loading the bank, the channel, bank and
// preset choices, the menus and list texts a panel shows, failures, and the
// bank handed to the DSP module by reference.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/modules/soundfont_control.h"
#include "document/plug.h"
#include "modules/sources/samples/ug_sample_player2.h"
#include "registry/module_registry.h"
#include "support/message_capture.h"
#include "support/sf2_writer.h"
#include "tests/document/doc_test_util.h"

namespace {

using namespace sf2test;
using Entry = Ctl_Soundfont_base::MenuEntry;

// Bank 0: program 0 "low", program 1 "high"; bank 128: program 0 "kit".
Bytes ThreePresetBank() {
  Bank b;
  for (int i = 0; i < 3; ++i) {
    Sample s;
    s.data.assign(200, static_cast<int16_t>(1000 * (i + 1)));
    b.samples.push_back(s);
    b.instruments.push_back({"inst", {{{53, static_cast<uint16_t>(i)}}}});
  }
  b.presets = {
      {"low", 0, 0, {{{41, 0}}}}, {"high", 1, 0, {{{41, 1}}}}, {"kit", 0, 128, {{{41, 2}}}}};
  return Write(b);
}

std::string Folder() {
  static const std::string folder = [] {
    const std::string f = ::testing::TempDir() + "mv_sf_control_" + std::to_string(getpid());
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

std::string WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string BankPath() {
  static const std::string path = WriteFile(Folder() + "/three.sf2", ThreePresetBank());
  return path;
}

// One SoundFont control in a root container with a document double.
template <class T>
struct Panel {
  explicit Panel(const char* type) {
    doctest::RegisterTestTypes();
    root = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    root->SetDocument(&doc);
    control = DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(type));
    if (control == nullptr) return;
    root->AddChildNotify(control);
    root->Init(false);
  }
  std::string Value() { return control->GetReadoutText(-1).str(); }
  CString ListOf(const char* plug) { return control->FindPlug(CString(plug))->GetEnumList(); }

  MessageCapture messages;
  doctest::DocumentDouble doc;
  std::unique_ptr<CContainer> root;
  T* control = nullptr;
};

std::string Entries(const std::vector<std::string>& channels) {
  std::string text;
  for (const std::string& c : channels) text += "," + c;
  return text + ",";
}

std::vector<std::string> DefaultEntries() {
  std::vector<std::string> e(16, "  0   0 1");
  e[9] = "128   0 1";
  return e;
}

// A fresh file: every channel bank 0, program 0, on; channel 10 the
// percussion bank; the value is the name with the sixteen entries.
TEST(SoundfontControl, AFreshFileGetsTheDefaultChoices) {
  Panel<Ctl_SamplePlay2> p("Soundfont Player");
  ASSERT_NE(p.control, nullptr);
  EXPECT_EQ(p.control->GetPatchCount(), 1);
  EXPECT_EQ(p.control->PanelTexts(),
            (std::vector<Ctl_Soundfont_base::PanelText>{{0, 0, "NOT LOADED"}, {1, 44, "[LOAD]"}}));
  p.control->SetPatchValueText(-1, CString(BankPath()));
  EXPECT_TRUE(p.messages.messages.empty());
  ASSERT_NE(p.control->SharedBank(), nullptr);
  EXPECT_EQ(p.Value(), BankPath() + Entries(DefaultEntries()));
  EXPECT_EQ(p.Value().size(), BankPath().size() + 161);
  EXPECT_EQ(p.control->SharedBank()->Selection(9).bank, 128);
  EXPECT_EQ(p.control->SharedBank()->Selection(3).program, 0);
  EXPECT_EQ(p.control->PanelTexts(),
            (std::vector<Ctl_Soundfont_base::PanelText>{{0, 0, "CH  1"},
                                                        {40, 0, "[ON ]"},
                                                        {0, 12, "BNK   0"},
                                                        {0, 24, "1 - low"},
                                                        {1, 44, "[LOAD]"}}));
  EXPECT_EQ(p.control->ContextMenuEntries(),
            (std::vector<Entry>{{"Unload Soundfont", Ctl_Soundfont_base::kCmdUnloadSoundfont}}));
}

// A stored rest restores each channel exactly (and writes back the same
// text); the oscillator's control applies only channel 1 but keeps all
// sixteen.
TEST(SoundfontControl, AStoredValueRestoresEveryChannel) {
  std::vector<std::string> e(16, "  0   1 1");
  e[2] = "128   0 0";
  e[15] = "  0   0 0";
  const std::string value = BankPath() + Entries(e);
  {
    Panel<Ctl_SamplePlay2> p("Soundfont Player");
    p.control->SetPatchValueText(-1, CString(value));
    EXPECT_EQ(p.Value(), value);
    SoundfontBank* bank = p.control->SharedBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->Selection(0).program, 1);
    EXPECT_EQ(bank->Selection(2).bank, 128);
    EXPECT_EQ(bank->Selection(2).enabled, 0);
    EXPECT_EQ(bank->Selection(15).enabled, 0);
    EXPECT_EQ(bank->Selection(9).bank, 0) << "a stored choice is kept";
    EXPECT_EQ(p.control->ChannelChoice(2).bank, 128);
    EXPECT_EQ(p.ListOf("Patch"), "  1 - low=0,  2 - high=1");
  }
  {
    Panel<Cosc_sf> p("Soundfont Oscillator");
    ASSERT_NE(p.control, nullptr);
    p.control->SetPatchValueText(-1, CString(value));
    EXPECT_EQ(p.Value(), value);
    SoundfontBank* bank = p.control->SharedBank();
    EXPECT_EQ(bank->Selection(0).program, 1);
    EXPECT_EQ(bank->Selection(2).bank, 255) << "channel 3 is not the oscillator's";
    EXPECT_EQ(p.control->ChannelChoice(2).bank, 128);
    EXPECT_EQ(p.control->ArrowAt(95, 3), -1) << "one channel: no channel arrow";
    EXPECT_EQ(p.control->ArrowAt(95, 15), Ctl_Soundfont_base::kMenuBank);
  }
  // Damaged rests: short or missing fields keep the entry before, numbers
  // stay in their ranges.
  Panel<Ctl_SamplePlay2> p("Soundfont Player");
  const std::string hostile = "," + std::string(150, 'x') + ",999 999 9,-5 -99,7";
  p.control->SetPatchValueText(-1, CString(BankPath() + hostile));
  EXPECT_EQ(p.control->ChannelChoice(0).bank, 0);
  EXPECT_EQ(p.control->ChannelChoice(1).bank, 255);
  EXPECT_EQ(p.control->ChannelChoice(1).program, 127);
  EXPECT_EQ(p.control->ChannelChoice(2).bank, 0);
  EXPECT_EQ(p.control->ChannelChoice(2).program, 99);
  EXPECT_EQ(p.control->ChannelChoice(3).bank, 7);
  EXPECT_EQ(p.control->ChannelChoice(15).bank, 7);
  EXPECT_EQ(p.Value().size(), BankPath().size() + 161);
}

// The menus and the plugs' list texts name what the bank holds; a choice
// moves the cache, the plugs and the value; choosing the same again is no
// change at all.
TEST(SoundfontControl, MenusListTheBankAndAChoiceReachesPlugsAndValue) {
  Panel<Ctl_SamplePlay2> p("Soundfont Player");
  EXPECT_EQ(p.ListOf("Bank"), "<none>");
  p.control->SetPatchValueText(-1, CString(BankPath()));
  EXPECT_EQ(p.ListOf("Bank"), "Bank   0=0,Bank 128=128");
  EXPECT_EQ(p.control->OpenMenu(Ctl_Soundfont_base::kMenuBank),
            (std::vector<Entry>{{"Bank   0", 34927}, {"Bank 128", 35055}}));
  EXPECT_EQ(p.control->OpenMenu(Ctl_Soundfont_base::kMenuPreset),
            (std::vector<Entry>{{"  1 - low", 34927}, {"  2 - high", 34928}}));
  EXPECT_EQ(p.control->OpenMenu(Ctl_Soundfont_base::kMenuChannel).size(), 16u);
  EXPECT_EQ(p.control->OpenMenu(Ctl_Soundfont_base::kMenuChannel)[15], (Entry{"Chan 16", 34942}));

  // Channel 5, program 2.
  p.control->OpenMenu(Ctl_Soundfont_base::kMenuChannel);
  p.control->OnCommand(34927 + 4);
  EXPECT_EQ(p.control->CurrentChannel(), 4);
  p.control->OpenMenu(Ctl_Soundfont_base::kMenuPreset);
  p.control->OnCommand(34928);
  EXPECT_EQ(p.control->ChannelChoice(4).program, 1);
  EXPECT_EQ(p.control->SharedBank()->Selection(4).program, 1);
  EXPECT_EQ(p.control->FindPlug(CString("Patch"))->GetValueText(), "1");
  std::vector<std::string> e = DefaultEntries();
  e[4] = "  0   1 1";
  EXPECT_EQ(p.Value(), BankPath() + Entries(e));
  EXPECT_EQ(p.control->PanelTexts()[3], (Ctl_Soundfont_base::PanelText{0, 24, "2 - high"}));

  // The same bank again: nothing changes, the document is not touched.
  p.doc.modified = false;
  p.control->OpenMenu(Ctl_Soundfont_base::kMenuBank);
  p.control->OnCommand(34927);
  EXPECT_FALSE(p.doc.modified);
  EXPECT_EQ(p.Value(), BankPath() + Entries(e));

  // The channel switch at (40, 0)-(62, 12) turns channel 5 off.
  p.control->OnLButtonUp(nullptr, 0, 45, 5);
  EXPECT_EQ(p.control->SharedBank()->Selection(4).enabled, 0);
  e[4] = "  0   1 0";
  EXPECT_EQ(p.Value(), BankPath() + Entries(e));
  EXPECT_EQ(p.control->PanelTexts()[1],
            (Ctl_Soundfont_base::PanelText{40, 0, "[OFF]", Ctl_Soundfont_base::kOffColour}));

  // "[LOAD]": the chosen name alone becomes the value, so the choices start
  // afresh.
  p.doc.prompt_answer = BankPath();
  p.control->OnLButtonUp(nullptr, 0, 10, 50);
  EXPECT_EQ(p.Value(), BankPath() + Entries(DefaultEntries()));
}

// A missing, damaged or escaping bank: the message, no bank, "NOT LOADED",
// silence in the lists; the value keeps the name so a later load retries.
// "Unload Soundfont" empties the value.
TEST(SoundfontControl, BanksThatDoNotLoadAndUnloading) {
  Bytes damaged = ThreePresetBank();
  damaged.resize(damaged.size() / 2);
  const std::string damaged_path = WriteFile(Folder() + "/damaged.sf2", damaged);
  // A real bank one folder above the working folder, named relatively.
  const std::string above = "../mv_sf_escape_" + std::to_string(getpid()) + ".sf2";
  WriteFile(above, ThreePresetBank());
  // The message gives the reason.
  const std::pair<std::string, std::string> cases[] = {
      {Folder() + "/missing.sf2", "not found"},
      {damaged_path, "the file is truncated or damaged: a chunk runs past its end"},
      {above, "the name leaves the data folder"}};
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    Panel<Ctl_SamplePlay2> p("Soundfont Player");
    p.control->SetTitle(CString("Piano"));
    p.control->SetPatchValueText(-1, CString(name));
    EXPECT_EQ(p.messages.messages,
              std::vector<std::string>{"Piano: Can't load file: " + name + " (" + reason + ")."});
    EXPECT_EQ(p.control->SharedBank(), nullptr);
    EXPECT_EQ(p.control->PanelTexts()[0].text, "NOT LOADED");
    EXPECT_EQ(p.Value(), name);
    EXPECT_TRUE(p.control->ContextMenuEntries().empty());
    EXPECT_EQ(p.ListOf("Patch"), "<none>");
  }
  // The same file named absolutely is the user's choice and loads.
  Panel<Ctl_SamplePlay2> p("Soundfont Player");
  const std::string absolute = std::filesystem::absolute(above).lexically_normal().string();
  p.control->SetPatchValueText(-1, CString(absolute));
  EXPECT_NE(p.control->SharedBank(), nullptr);
  std::remove(above.c_str());

  p.control->OnCommand(Ctl_Soundfont_base::kCmdUnloadSoundfont);
  EXPECT_EQ(p.Value(), "");
  EXPECT_EQ(p.control->SharedBank(), nullptr);
  EXPECT_EQ(p.control->FileName(), "");
  EXPECT_EQ(p.control->PanelTexts()[0].text, "NOT LOADED");
}

// The DSP module takes its own reference on each bank the control loads
// and lets go of it with the bank that replaces it; the last holder frees
// it (ASan watches).
TEST(SoundfontControl, TheModuleHoldsTheBankByReference) {
  Panel<Ctl_SamplePlay2> p("Soundfont Player");
  p.control->SetPatchValueText(-1, CString(BankPath()));
  std::unique_ptr<ug_base> dsp(p.control->BuildDSP());
  auto* player = dynamic_cast<ug_sample_player2*>(dsp.get());
  ASSERT_NE(player, nullptr);
  player->AttachBank();  // what Open does
  SoundfontBank* first = p.control->SharedBank();
  EXPECT_EQ(player->Bank(), first);
  EXPECT_EQ(first->RefCount(), 2);

  // A new file: the module takes it (notification 9) and the choices
  // (notification 1) on its own side.
  const std::string second_path = WriteFile(Folder() + "/second.sf2", ThreePresetBank());
  std::vector<std::string> e = DefaultEntries();
  e[0] = "  0   1 1";
  p.control->SetPatchValueText(-1, CString(second_path + Entries(e)));
  SoundfontBank* second = p.control->SharedBank();
  ASSERT_NE(second, first);
  EXPECT_EQ(player->Bank(), second);
  EXPECT_EQ(second->RefCount(), 2);
  EXPECT_EQ(second->Selection(0).program, 1);
  EXPECT_EQ(first->RefCount(), 1) << "kept for the module until it is detached";

  // Unloading leaves the module without a bank too.
  p.control->OnCommand(Ctl_Soundfont_base::kCmdUnloadSoundfont);
  EXPECT_EQ(player->Bank(), nullptr);
  p.control->DetachDSP();
}

}  // namespace
