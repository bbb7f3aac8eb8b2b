// The SoundFont panel controls: value text, bank loading, channel choices.
#include "document/modules/soundfont_control.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "document/document_services.h"
#include "document/draw_area_services.h"
#include "document/plug.h"
#include "engine/conversion.h"
#include "modules/sources/samples/ug_soundfont_user.h"
#include "platform/io/paths.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win/message_sink.h"

// Keeps a bank, program and on/off choice for sixteen channels together with the sound bank loaded
// from the file that the value text names. A changed value is split into file name and choices,
// LoadFile replaces the bank, and ApplyRest fills cache_, the plugs and the stored text. Menu and
// plug edits travel the other way: cache first, then plug, then text. While a DSP object exists
// the control leaves the bank's choices to it and sends notifications, and Refresh copies the
// bank's state back into the cache. Methods that need the bank first call EnsureLoaded where a
// deferred load may be waiting.
IMPLEMENT_SERIAL(Ctl_Soundfont_base, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Cosc_sf, Ctl_Soundfont_base, 1)
IMPLEMENT_SERIAL(Ctl_SamplePlay2, Ctl_Soundfont_base, 1)

namespace {

using Choice = SoundfontBank::ChannelSelection;

constexpr int kChannels = SoundfontBank::kChannels;
// The bank loops include this number, so 129 banks are tried; SoundFont files keep percussion in
// bank 128.
constexpr int kHighestBank = 128;
constexpr int kPrograms = 128;
// A rest text longer than this holds the sixteen stored entries; a shorter
// one (a freshly chosen file) starts from the defaults.
constexpr int kShortestStoredRest = 128;

// One word holds a whole choice, so an atomic load cannot mix the bank of one choice with the
// program of another. Program 5, bank 128, enabled gives 0x018005. The cast of the signed program
// keeps a negative value from spreading into the upper fields.
uint32_t Pack(Choice c) {
  return static_cast<uint8_t>(c.program) | static_cast<uint32_t>(c.bank) << 8 |
         static_cast<uint32_t>(c.enabled) << 16;
}
Choice Unpack(uint32_t word) {
  return {static_cast<int8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8 & 0xFF),
          static_cast<uint8_t>(word >> 16 & 0xFF)};
}

// The number in `count` characters of `entry` from `first` (what is there).
int NumberAt(const std::string& entry, size_t first, size_t count) {
  // substr throws when the start lies beyond the end, so a short entry answers 0 here.
  if (first >= entry.size()) return 0;
  return StringToInt(std::string_view(entry).substr(first, count));
}

// Splits a value at its first comma: a text without one, or with the comma
// first, is all file name.
void SplitValue(const CString& value, CString& name, CString& rest) {
  // Find gives -1 for no comma and 0 for a leading one; both count as no choices.
  const int comma = value.Find(',');
  if (comma <= 0) {
    name = value;
    rest.Empty();
  } else {
    name = value.Left(comma);
    // The rest keeps its leading comma, so it can be compared directly with the output of
    // BuildSelectionsText.
    rest = value.Mid(comma);
  }
}

// A relative name stays inside the data folder: no ".." step.
bool LeavesDataFolder(const std::string& name) {
  // A leading slash or backslash, or a colon in second place as in "C:", marks an absolute path,
  // to which the data folder rule does not apply.
  const bool absolute = (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
                        (name.size() >= 2 && name[1] == ':');
  return !absolute && HasParentStep(name);
}

// The right and bottom edges are outside the rectangle.
bool PointIn(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

}  // namespace

Ctl_Soundfont_base::Ctl_Soundfont_base() : Ctl_Soundfont_base(nullptr, 0) {}

Ctl_Soundfont_base::Ctl_Soundfont_base(Module_Info* type, int mode)
    : Ctl_SelfDrawing(type), mode_(mode) {
  if (mode == 1) patch_count_ = 1;
  // Starts with bank 0, program 0, enabled. Relaxed order is enough because no other thread knows
  // the object yet.
  for (auto& entry : cache_) entry.store(Pack({0, 0, 1}), std::memory_order_relaxed);
  SetValueType(ControlValueType::kText);
}

// Gives back the control's reference to the current bank and to those DropBank had parked.
Ctl_Soundfont_base::~Ctl_Soundfont_base() {
  if (SoundfontBank* bank = bank_.exchange(nullptr)) bank->Release();
  for (SoundfontBank* bank : retired_) bank->Release();
}

// The mask wraps the channel into 0 to 15, so the index stays in range. The acquire load pairs
// with the release store in SetCache.
Choice Ctl_Soundfont_base::ChannelChoice(int channel) const {
  return Unpack(cache_[static_cast<size_t>(channel & 15)].load(std::memory_order_acquire));
}

void Ctl_Soundfont_base::SetCache(int channel, Choice choice) {
  cache_[static_cast<size_t>(channel & 15)].store(Pack(choice), std::memory_order_release);
}

// Data files are opened through the document, so a loaded control that has none yet remembers the
// work for EnsureLoaded. A new control has no stored value to apply.
void Ctl_Soundfont_base::Init(bool loaded) {
  Ctl_SelfDrawing::Init(loaded);
  if (!loaded) return;
  if (GetDocument() == nullptr)
    load_pending_ = true;
  else
    ApplyDocumentValue();
}

void Ctl_Soundfont_base::EnsureLoaded() {
  if (!load_pending_ || GetDocument() == nullptr) return;
  // Cleared before the work, so that a nested call, for example from a plug list request, does not
  // start the load again.
  load_pending_ = false;
  ApplyDocumentValue();
}

// The flag lets ApplyRest tell a value from the document from a file the user has just chosen, and
// it must be reset before any other value change.
void Ctl_Soundfont_base::ApplyDocumentValue() {
  from_document_ = true;
  OnPatchValueChanged(false);
  from_document_ = false;
}

// Answers -1 for a missing plug, an empty text or a number outside 0 to `highest`. Empty text is
// tested separately because 0 is a real choice.
int Ctl_Soundfont_base::PlugChoice(const char* name, int highest) {
  CPlug2* plug = FindPlug(CString(name));
  if (plug == nullptr) return -1;
  const CString text = plug->GetValueText();
  const int value = StringToInt(text.view());
  if (text.IsEmpty() || value < 0 || value > highest) return -1;
  return value;
}

ug_base* Ctl_Soundfont_base::BuildDSP() {
  // A waiting load runs before the DSP object is built; without such an object ApplyRest can write
  // the choices straight into the bank.
  EnsureLoaded();
  return Ctl_SelfDrawing::BuildDSP();
}

void Ctl_Soundfont_base::DetachDSP() {
  // The base class detaches first, because the DSP object may still be using a parked bank until
  // then.
  Ctl_SelfDrawing::DetachDSP();
  for (SoundfontBank* bank : retired_) bank->Release();
  retired_.clear();
}

// Read from the value text and not from file_name_, which is empty after a failed load; the user's
// file name is thus kept.
CString Ctl_Soundfont_base::CurrentFileName() {
  CString name, rest;
  SplitValue(GetReadoutText(-1), name, rest);
  return name;
}

void Ctl_Soundfont_base::OnPatchValueChanged(bool push) {
  CString name, rest;
  SplitValue(GetReadoutText(-1), name, rest);
  // An empty name leaves the loaded bank alone; unloading is done in OnCommand.
  if (!name.IsEmpty()) {
    LoadFile(name);
    ApplyRest(rest);
  }
  // After the cache took the value, so that the module copies the new
  // choices.
  Ctl_SelfDrawing::OnPatchValueChanged(push);
}

// Takes the bank out of reach of new readers first. If a DSP object exists it may still hold the
// old pointer, so the bank is parked until DetachDSP or the destructor releases it.
void Ctl_Soundfont_base::DropBank() {
  SoundfontBank* old = bank_.exchange(nullptr, std::memory_order_acq_rel);
  if (old == nullptr) return;
  if (GetDspObject() != nullptr)
    retired_.push_back(old);
  else
    old->Release();
}

void Ctl_Soundfont_base::LoadFile(const CString& name) {
  if (name == file_name_) return;
  // Emptied until the load succeeds, so a failed name is tried again the next time the value is
  // applied.
  file_name_.Empty();
  // A rest is empty or begins with a comma, so it cannot equal this text.
  selections_ = "x";  // the next rest always applies
  DropBank();
  auto* bank = new SoundfontBank;
  // This reference passes to bank_ on success and is released below on failure.
  bank->AddRef();
  bool loaded = false;
  const std::string path = name.str();
  std::string reason = "the name leaves the data folder";
  if (!LeavesDataFolder(path)) {
    // A file exception from opening or reading becomes a reason in the user message instead of
    // leaving the method.
    try {
      std::unique_ptr<CFile> file;
      if (DocumentServices* doc = GetDocument()) file = doc->OpenDataFile(name, CString("sf2"));
      if (file == nullptr)
        reason = "not found";
      else if (bank->Load(*file) == 0)
        loaded = true;
      else
        reason = bank->Error();
    } catch (const CException&) {
      reason = "the file cannot be read";
    }
  }
  if (loaded) {
    // Published after loading is complete; the release store keeps a thread that reads the pointer
    // with acquire order from seeing a half-filled bank.
    bank_.store(bank, std::memory_order_release);
    file_name_ = name;
  } else {
    ShowUserMessage(GetTitle().str() + ": Can't load file: " + path + " (" + reason + ").");
    bank->Release();
  }
  // The module lets go of the old bank and takes the new one (or none).
  NotifyDSPClones(kSoundfontBankLoaded, 0);
  Redraw();
}

void Ctl_Soundfont_base::ApplyRest(const CString& rest) {
  SoundfontBank* bank = SharedBank();
  // An unchanged rest is skipped, which also ends the round trip when StoreValue writes the text
  // this control has just built.
  if (bank == nullptr || rest == selections_) return;
  selections_ = rest;
  const std::string text = rest.str();
  const bool stored = rest.GetLength() >= kShortestStoredRest;
  // Declared outside the loop so that channels beyond the end of a stored text repeat the last
  // entry read. Without stored choices all channels get these defaults.
  Choice entry{0, 0, 1};
  size_t at = 1;  // after the leading comma
  for (int channel = 0; channel < kChannels; ++channel) {
    if (stored && at <= text.size()) {
      const size_t comma = text.find(',', at);
      const std::string field = text.substr(at, comma == std::string::npos ? comma : comma - at);
      // Fields have fixed places: bank in characters 0 to 2, program in 4 to 6, enabled in 8. "128
      // 5 1" is bank 128, program 5, on. Clamping comes before the casts, which would otherwise
      // wrap large numbers.
      entry.bank = static_cast<uint8_t>(std::clamp(NumberAt(field, 0, 3), 0, 255));
      entry.program = static_cast<int8_t>(std::clamp(NumberAt(field, 4, 3), 0, kPrograms - 1));
      // An entry too short to hold the flag keeps the one from the entry before it.
      if (field.size() >= 9) entry.enabled = NumberAt(field, 8, 1) != 0 ? 1 : 0;
      at = comma == std::string::npos ? text.size() + 1 : comma + 1;
    }
    SetCache(channel, entry);
  }
  if (!stored) {
    Choice drums = ChannelChoice(kPercussionChannel);
    drums.bank = kPercussionBank;
    SetCache(kPercussionChannel, drums);
    if (from_document_) {
      // A document value without stored choices (a file name alone): the
      // shown channel plays the bank and program its "Bank" and "Patch"
      // plugs name, which would otherwise be overwritten with the defaults.
      Choice shown = ChannelChoice(CurrentChannel());
      // -1 leaves the default in place, so either plug can supply its number without the other.
      if (const int b = PlugChoice("Bank", 255); b >= 0) shown.bank = static_cast<uint8_t>(b);
      if (const int p = PlugChoice("Patch", kPrograms - 1); p >= 0)
        shown.program = static_cast<int8_t>(p);
      SetCache(CurrentChannel(), shown);
    }
  }
  // With no DSP object the control writes the bank itself; otherwise the notification at the end
  // asks the module to do it.
  if (GetDspObject() == nullptr) {
    for (int channel = 0; channel < AppliedChannels(); ++channel) {
      const Choice c = ChannelChoice(channel);
      bank->SetBank(channel, c.bank);
      bank->SetProgram(channel, c.program);
      bank->SetEnabled(channel, c.enabled != 0);
    }
  }
  // The cache must be complete by now: both calls end in StoreValue, which writes all sixteen
  // entries and so expands a bare file name into the full text.
  UpdateBankPlug();
  UpdatePatchPlug();
  // A module copies the choices into the bank on its own thread.
  if (GetDspObject() != nullptr) NotifyDSPClones(kSoundfontChoiceChanged, 0);
}

// An entry takes ten characters, such as ",  0   5 1", so with the final comma the text has 161.
// That is above kShortestStoredRest, by which ApplyRest recognises stored choices.
CString Ctl_Soundfont_base::BuildSelectionsText() const {
  std::string text;
  char entry[32];
  for (int channel = 0; channel < kChannels; ++channel) {
    const Choice c = ChannelChoice(channel);
    std::snprintf(entry, sizeof entry, ",%3d %3d %1d", c.bank, c.program, c.enabled);
    text += entry;
  }
  text += ',';
  return CString(text);
}

void Ctl_Soundfont_base::StoreValue() {
  // Set before the value is written, so that ApplyRest finds the same text if the write comes back
  // through OnPatchValueChanged. With no file name nothing is written.
  selections_ = BuildSelectionsText();
  const CString name = CurrentFileName();
  if (!name.IsEmpty()) SetPatchValueText(-1, name + selections_);
}

// Expects the cache to hold the new choice already: if the plug reports the change back, OnCommand
// finds the same number and stops.
void Ctl_Soundfont_base::UpdateBankPlug() {
  const Choice shown = ChannelChoice(CurrentChannel());
  if (CPlug2* bank = FindPlug(CString("Bank"))) {
    bank->SetValueText(CString(IntToString(shown.bank)));
    bank->QueryUpstream(bank, kQueryTakeValue);
  }
  // The preset list depends on the bank, so the "Patch" plug's list is refreshed too.
  if (CPlug2* patch = FindPlug(CString("Patch"))) patch->QueryUpstream(patch, kQueryRefreshList);
  StoreValue();
}

void Ctl_Soundfont_base::UpdatePatchPlug() {
  const Choice shown = ChannelChoice(CurrentChannel());
  if (CPlug2* patch = FindPlug(CString("Patch"))) {
    patch->SetValueText(CString(IntToString(shown.program)));
    patch->QueryUpstream(patch, kQueryTakeValue);
  }
  StoreValue();
}

// With a DSP object the module has to copy the choices; without one the callers have already
// updated the bank and a redraw is enough.
void Ctl_Soundfont_base::ChoicesChanged() {
  if (GetDspObject() != nullptr)
    NotifyDSPClones(kSoundfontChoiceChanged, 0);
  else
    Redraw();
}

// Brings program and bank changes made in the bank back into the control. The enabled flag is not
// taken over and stays as the cache has it.
void Ctl_Soundfont_base::SyncFromBank() {
  SoundfontBank* bank = SharedBank();
  if (bank == nullptr) return;
  const int shown = CurrentChannel();
  // Both states are read before the loop overwrites the cache; otherwise no difference would be
  // found and the plugs would not be updated.
  const Choice before = ChannelChoice(shown);
  const Choice now = bank->Selection(shown);
  for (int channel = 0; channel < AppliedChannels(); ++channel) {
    Choice c = ChannelChoice(channel);
    const Choice from_bank = bank->Selection(channel);
    c.program = from_bank.program;
    c.bank = from_bank.bank;
    SetCache(channel, c);
  }
  if (now.bank != before.bank) UpdateBankPlug();
  if (now.program != before.program) UpdatePatchPlug();
}

void Ctl_Soundfont_base::Refresh() {
  if (GetDspObject() == nullptr) return;
  Ctl_SelfDrawing::Refresh();
  if (const auto* user = dynamic_cast<const ug_soundfont_user*>(GetDspObject()))
    preset_status_ = user->rom_notice_.load(std::memory_order_relaxed);
  SyncFromBank();
}

// Turns a number arriving at "Bank" or "Patch" into the command a menu choice would give, so both
// follow the same path.
void Ctl_Soundfont_base::OnPlugValueChanged(CPlug2* plug) {
  Ctl_SelfDrawing::OnPlugValueChanged(plug);
  const CString name = plug->GetName();
  const int kind = name == "Bank" ? kMenuBank : name == "Patch" ? kMenuPreset : -1;
  if (kind < 0) return;
  const int value = StringToInt(plug->GetValueText().view());
  // Keeps the sum below inside the range of choice commands, so a large number cannot turn into
  // some other command.
  if (value < 0 || value > kCmdChoiceLast - kCmdChoiceFirst) return;
  menu_kind_ = kind;
  OnCommand(kCmdChoiceFirst + value);
}

void Ctl_Soundfont_base::OnCommand(int command) {
  if (command == kCmdUnloadSoundfont) {
    // The value is emptied first, so that StoreValue, reached through the two plug updates, finds
    // no file name and writes nothing. Clearing file_name_ lets the same file be loaded again.
    SetPatchValueText(-1, CString());
    DropBank();
    file_name_.Empty();
    NotifyDSPClones(kSoundfontBankLoaded, 0);
    Redraw();
    UpdateBankPlug();
    UpdatePatchPlug();
    return;
  }
  if (command < kCmdChoiceFirst || command > kCmdChoiceLast) {
    Ctl_SelfDrawing::OnCommand(command);
    return;
  }
  const int v = command - kCmdChoiceFirst;
  const int channel = CurrentChannel();
  Choice c = ChannelChoice(channel);
  SoundfontBank* bank = SharedBank();
  // The three menus share one range of command ids, so the meaning of v depends on menu_kind_, set
  // by OpenMenu or OnPlugValueChanged beforehand.
  switch (menu_kind_) {
    case kMenuChannel:
      if (!IsMultiChannel() || v >= kChannels) return;
      channel_.store(v, std::memory_order_relaxed);
      Redraw();
      return;
    case kMenuBank:
      // An unchanged bank stops here, which breaks the loop between plug and control. The limit is
      // that of the 8-bit field.
      if (c.bank == v || v > 255) return;
      c.bank = static_cast<uint8_t>(v);
      SetCache(channel, c);
      if (GetDspObject() == nullptr && bank != nullptr) bank->SetBank(channel, v);
      UpdateBankPlug();
      break;
    case kMenuPreset:
      // Same rule as for the bank, with programs limited to 0 to 127.
      if (c.program == v || v >= kPrograms) return;
      c.program = static_cast<int8_t>(v);
      SetCache(channel, c);
      if (GetDspObject() == nullptr && bank != nullptr) bank->SetProgram(channel, v);
      UpdatePatchPlug();
      break;
    default:
      return;
  }
  ChoicesChanged();
}

// Builds the choices for the two plugs as comma-separated "label=value" items; other plugs go to
// the base class.
CString Ctl_Soundfont_base::ResolvePlugList(CPlug2* plug, const CString& list) {
  const CString name = plug != nullptr ? plug->GetName() : CString();
  if (name != "Bank" && name != "Patch") return Ctl_SelfDrawing::ResolvePlugList(plug, list);
  EnsureLoaded();
  SoundfontBank* bank = SharedBank();
  if (bank == nullptr || GetReadoutText(-1).IsEmpty()) return CString("<none>");
  std::string text;
  char entry[64];
  auto add = [&text](const char* item) {
    if (!text.empty()) text += ',';
    text += item;
  };
  if (name == "Bank") {
    for (int b = 0; b <= kHighestBank; ++b) {
      if (bank->IsRomBank(b)) continue;
      std::snprintf(entry, sizeof entry, "Bank %3d=%d", b, b);
      add(entry);
    }
    return CString(text.empty() ? std::string("Bank 0") : text);
  }
  const int shown_bank = ChannelChoice(CurrentChannel()).bank;
  for (int p = 0; p < kPrograms; ++p) {
    if (bank->GetPresetStatus(shown_bank, p) != 0) continue;
    // The label counts from 1 and the value from 0, so program 4 reads "  5 - name=4".
    std::snprintf(entry, sizeof entry, "%3d - %s=%d", p + 1,
                  bank->GetPresetName(shown_bank, p).c_str(), p);
    add(entry);
  }
  return CString(text.empty() ? std::string("<none>") : text);
}

void Ctl_Soundfont_base::BuildContextMenu(CMenu* menu, int x, int y, int view) {
  Ctl_SelfDrawing::BuildContextMenu(menu, x, y, view);
  for (const MenuEntry& entry : ContextMenuEntries()) menu->AppendItem(entry.command, entry.text);
}

std::vector<Ctl_Soundfont_base::MenuEntry> Ctl_Soundfont_base::ContextMenuEntries() {
  EnsureLoaded();
  if (SharedBank() == nullptr) return {};
  return {{"Unload Soundfont", kCmdUnloadSoundfont}};
}

// Remembers the kind for the OnCommand that follows. Command ids are kCmdChoiceFirst plus the
// number counted from 0, so "Chan 10" carries 9. Without a bank the bank and preset menus come
// back empty.
std::vector<Ctl_Soundfont_base::MenuEntry> Ctl_Soundfont_base::OpenMenu(int kind) {
  EnsureLoaded();
  menu_kind_ = kind;
  std::vector<MenuEntry> entries;
  char text[64];
  SoundfontBank* bank = SharedBank();
  if (kind == kMenuChannel) {
    for (int c = 0; c < kChannels; ++c) {
      std::snprintf(text, sizeof text, "Chan %2d", c + 1);
      entries.push_back({text, kCmdChoiceFirst + c});
    }
  } else if (kind == kMenuBank && bank != nullptr) {
    for (int b = 0; b <= kHighestBank; ++b) {
      if (bank->IsRomBank(b)) continue;
      std::snprintf(text, sizeof text, "Bank %3d", b);
      entries.push_back({text, kCmdChoiceFirst + b});
    }
  } else if (kind == kMenuPreset && bank != nullptr) {
    const int shown_bank = ChannelChoice(CurrentChannel()).bank;
    for (int p = 0; p < kPrograms; ++p) {
      if (bank->GetPresetStatus(shown_bank, p) != 0) continue;
      std::snprintf(text, sizeof text, "%3d - %s", p + 1,
                    bank->GetPresetName(shown_bank, p).c_str());
      entries.push_back({text, kCmdChoiceFirst + p});
    }
  }
  return entries;
}

// Relies on the menu kinds being consecutive, from channel through bank to preset; a
// single-channel control starts at the bank. The hit box starts one pixel left of and above the
// drawn arrow. -1 means no arrow.
int Ctl_Soundfont_base::ArrowAt(int x, int y) const {
  const int first = IsMultiChannel() ? kMenuChannel : kMenuBank;
  for (int kind = first; kind <= kMenuPreset; ++kind) {
    const int arrow_y = ArrowTop(kind);
    if (PointIn(x, y, 91, arrow_y - 1, 101, arrow_y + 6)) return kind;
  }
  return -1;
}

void Ctl_Soundfont_base::OnLButtonUp(void* area, unsigned /*flags*/, int x, int y) {
  EnsureLoaded();
  // The "[LOAD]" area is tested before the bank, because it must work while nothing is loaded.
  if (PointIn(x, y, 0, 44, 33, 55)) {
    CString path = CurrentFileName();
    DocumentServices* doc = GetDocument();
    // The chosen name alone: a fresh file starts from the default choices.
    if (doc != nullptr && doc->PromptForFile(true, CString("sf2"), path))
      SetPatchValueText(-1, path);
    return;
  }
  SoundfontBank* bank = SharedBank();
  if (bank == nullptr) return;
  // The "[ON ]" or "[OFF]" text, which PanelTexts shows for multi-channel controls.
  if (IsMultiChannel() && PointIn(x, y, 40, 0, 62, 12)) {
    const int channel = CurrentChannel();
    Choice c = ChannelChoice(channel);
    c.enabled = c.enabled != 0 ? 0 : 1;
    SetCache(channel, c);
    if (GetDspObject() == nullptr) bank->SetEnabled(channel, c.enabled != 0);
    StoreValue();
    ChoicesChanged();
    Redraw();
    return;
  }
  const int kind = ArrowAt(x, y);
  if (kind < 0) return;
  CMenu menu;
  for (const MenuEntry& entry : OpenMenu(kind)) menu.AppendItem(entry.command, entry.text);
  const int chosen = TrackAreaMenu(area, menu, CPoint(96, ArrowTop(kind)));
  // 0 means the menu was closed without a choice.
  if (chosen != 0) OnCommand(chosen);
}

void Ctl_Soundfont_base::OnPaint(void* area, void* dc_pointer) {
  auto* dc = static_cast<gfx::CDC*>(dc_pointer);
  if (dc == nullptr) return;
  // Selects the font before any text is drawn and supplies the colour for texts without one of
  // their own.
  const COLORREF font_colour = SelectAreaSkinFont(area, *dc, "tty");
  for (const PanelText& text : PanelTexts()) {
    dc->SetTextColor(text.colour == kSkinColour ? font_colour : text.colour);
    dc->TextOut(text.x, text.y, text.text);
  }
  // Outline in the font's colour, filled with half of it.
  dc->SetPen(font_colour);
  // The shift halves all three colour bytes at once and the mask removes the bit that slips into
  // the neighbouring byte: 0xFF8040 becomes 0x7FC020, then 0x7F4020.
  dc->SetBrush(font_colour >> 1 & 0x7F7F7F);
  for (int kind = IsMultiChannel() ? kMenuChannel : kMenuBank; kind <= kMenuPreset; ++kind) {
    const int y = ArrowTop(kind);
    dc->Polygon({{92, y}, {100, y}, {96, y + 4}});
  }
}

// Returns the texts with their positions as data and leaves the drawing to OnPaint. The positions
// must agree with the rectangles tested in OnLButtonUp.
std::vector<Ctl_Soundfont_base::PanelText> Ctl_Soundfont_base::PanelTexts() {
  EnsureLoaded();
  std::vector<PanelText> texts;
  char text[64];
  SoundfontBank* bank = SharedBank();
  if (bank != nullptr) {
    const int channel = CurrentChannel();
    const Choice c = ChannelChoice(channel);
    if (IsMultiChannel()) {
      std::snprintf(text, sizeof text, "CH %2d", channel + 1);
      texts.push_back({0, 0, text});
      texts.push_back(c.enabled != 0 ? PanelText{40, 0, "[ON ]"}
                                     : PanelText{40, 0, "[OFF]", kOffColour});
    }
    std::snprintf(text, sizeof text, "BNK %3d", c.bank);
    texts.push_back({0, 12, text});
    // Shown counting from 1, as in the menus, so program 0 appears as "1 - ".
    std::string preset = std::to_string(c.program + 1) + " - ";
    switch (bank->GetPresetStatus(c.bank, c.program)) {
      case 0:
        preset += bank->GetPresetName(c.bank, c.program);
        break;
      case 1:
        preset += "EMPTY";
        break;
      default:
        preset += "ROM SAMPLE NA";
        break;
    }
    texts.push_back({0, 24, preset});
    // Set by Refresh from the running module, separately from the preset status looked up above.
    if (preset_status_ != 0) {
      texts.push_back({50, 12, preset_status_ == kStatusEmptyPatch ? "EMPTY PATCH" : "ROM SAMPLE",
                       kStatusColour});
    }
  } else {
    texts.push_back({0, 0, "NOT LOADED"});
  }
  texts.push_back({1, 44, "[LOAD]"});
  return texts;
}

// ---- the two controls

Cosc_sf::Cosc_sf() : Ctl_Soundfont_base(nullptr, 0) {}

Cosc_sf::Cosc_sf(Module_Info* type) : Ctl_Soundfont_base(type, 0) {}

Ctl_SamplePlay2::Ctl_SamplePlay2() : Ctl_Soundfont_base(nullptr, 1) {}

// Mode 1 makes the base constructor set patch_count_ to 1, unlike Cosc_sf, which passes mode 0.
Ctl_SamplePlay2::Ctl_SamplePlay2(Module_Info* type) : Ctl_Soundfont_base(type, 1) {}
