// The panel controls of the SoundFont modules: Cosc_sf ("Soundfont
// Oscillator", one channel) and Ctl_SamplePlay2 ("Soundfont Player",
// sixteen channels), on the shared base Ctl_Soundfont_base.
//
// The control's value is text: the bank file name, then one entry per MIDI
// channel ",%3d %3d %1d" (bank, program, channel on) and a final ",". The
// control loads the bank (a file in the data folder, else the document's
// embedded file of that name), keeps the per-channel choices in its
// selection cache, and hands both to its DSP module: notification 9 for a
// new bank (the module takes its own reference), 1 for new choices (the
// module copies the cache into the bank on the audio thread). Without a
// DSP module the control sets the bank's choices itself.
//
// The control draws its area (texts in the skin font "tty", arrows that
// open the channel, bank and preset menus) and answers its clicks. GUI
// thread, except
// SharedBank, CurrentChannel and ChannelChoice (the audio thread reads
// them; they are atomic).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "document/modules/panel_controls.h"
#include "document/panel_palette.h"
#include "modules/sources/samples/soundfont_bank_source.h"

class Ctl_Soundfont_base : public Ctl_SelfDrawing, public SoundfontBankSource {
  DECLARE_SERIAL(Ctl_Soundfont_base)
 public:
  // Menu commands: unload, and the module range (channel, bank or program
  // number after the first).
  static constexpr int kCmdUnloadSoundfont = 34924;
  static constexpr int kCmdChoiceFirst = 34927;
  static constexpr int kCmdChoiceLast = 35126;
  enum MenuKind : int { kMenuChannel = 0, kMenuBank = 1, kMenuPreset = 2 };
  // Preset status shown: 0 nothing, 3 "EMPTY PATCH", other "ROM SAMPLE".
  static constexpr int kStatusEmptyPatch = 3;
  // The percussion bank of MIDI channel 10 (index 9).
  static constexpr int kPercussionChannel = 9;
  static constexpr int kPercussionBank = 128;
  // Colours (0x00BBGGRR); kSkinColour: the "tty" skin font's colour.
  static constexpr uint32_t kSkinColour = 0xFFFFFFFF;
  static constexpr uint32_t kOffColour = palette::kScreenWarning;
  static constexpr uint32_t kStatusColour = palette::kScreenWarning;

  struct MenuEntry {
    std::string text;
    int command = 0;
    bool operator==(const MenuEntry&) const = default;
  };
  struct PanelText {
    int x = 0, y = 0;
    std::string text;
    uint32_t colour = kSkinColour;
    bool operator==(const PanelText&) const = default;
  };

  Ctl_Soundfont_base();
  Ctl_Soundfont_base(Module_Info* type, int mode);
  ~Ctl_Soundfont_base() override;

  void Init(bool loaded) override;
  ug_base* BuildDSP() override;
  void DetachDSP() override;
  void OnCommand(int command) override;
  void OnPlugValueChanged(CPlug2* plug) override;
  void OnPatchValueChanged(bool push) override;
  // The DSP module asked for a GUI update: its preset status, then the
  // bank's choices (changed by MIDI) into the cache.
  void Refresh() override;
  // The list texts of the "Bank" and "Patch" plugs.
  CString ResolvePlugList(CPlug2* plug, const CString& list) override;

  // "Unload Soundfont" while a bank is loaded.
  void BuildContextMenu(CMenu* menu, int x, int y, int view) override;

  // Owner-drawn area: "[LOAD]" asks for a file, "[ON ]"/"[OFF]" toggles
  // the shown channel, an arrow opens its menu below the arrow and the
  // chosen entry arrives at OnCommand.
  void OnLButtonUp(void* area, unsigned flags, int x, int y) override;
  // PanelTexts in the skin font "tty", then the arrows.
  void OnPaint(void* area, void* dc) override;
  void GetDefaultSize(OwnerDrawSize& size) override { size = {100, 56}; }

  virtual bool IsMultiChannel() const { return false; }
  // Copies the bank's choices into the cache and updates the "Bank" and
  // "Patch" plugs when the shown channel's changed.
  virtual void SyncFromBank();

  // SoundfontBankSource (any thread).
  SoundfontBank* SharedBank() override { return bank_.load(std::memory_order_acquire); }
  int CurrentChannel() const override { return channel_.load(std::memory_order_relaxed); }
  SoundfontBank::ChannelSelection ChannelChoice(int channel) const override;

  // What the panel offers and shows.
  std::vector<MenuEntry> ContextMenuEntries();
  // The popup of an arrow; remembers its kind for the command it sends.
  std::vector<MenuEntry> OpenMenu(int kind);
  // The arrow at (x, y) in the drawing area (its menu kind), or -1.
  int ArrowAt(int x, int y) const;
  // The top of the arrow that opens the menu of `kind`.
  static int ArrowTop(int kind) { return 3 + 12 * kind; }
  std::vector<PanelText> PanelTexts();

  const CString& FileName() const { return file_name_; }
  const CString& SelectionsText() const { return selections_; }
  int MenuKind() const { return menu_kind_; }
  int PresetStatusShown() const { return preset_status_; }
  int Mode() const { return mode_; }

 protected:
  // Number of channels this control applies to the bank.
  int AppliedChannels() const { return IsMultiChannel() ? SoundfontBank::kChannels : 1; }

 private:
  // Loads a bank that was named in the document before the document could
  // serve files (the tree is read before it is attached).
  void EnsureLoaded();
  // The value read with the document: OnPatchValueChanged, with the "Bank"
  // and "Patch" plugs choosing when the value stores no choices.
  void ApplyDocumentValue();
  // The number the plug of that name holds, when it is 0 .. highest; else -1.
  int PlugChoice(const char* name, int highest);
  void LoadFile(const CString& name);
  void ApplyRest(const CString& rest);
  // The bank reference is dropped; while a DSP module may still be taking
  // the old bank, it is kept until the module is detached.
  void DropBank();
  void SetCache(int channel, SoundfontBank::ChannelSelection choice);
  void UpdateBankPlug();
  void UpdatePatchPlug();
  void StoreValue();
  // The choices reach the bank: through the DSP module when there is one,
  // else directly.
  void ChoicesChanged();
  CString BuildSelectionsText() const;
  CString CurrentFileName();

  std::atomic<SoundfontBank*> bank_{nullptr};
  std::vector<SoundfontBank*> retired_;
  int preset_status_ = 0;
  std::atomic<int> channel_{0};
  int menu_kind_ = kMenuChannel;
  CString file_name_;
  CString selections_;
  // Per channel: program, bank and on flag packed in the low three bytes.
  std::array<std::atomic<uint32_t>, SoundfontBank::kChannels> cache_{};
  int mode_ = 0;
  bool load_pending_ = false;
  bool from_document_ = false;  // ApplyDocumentValue runs
};

class Cosc_sf : public Ctl_Soundfont_base {
  DECLARE_SERIAL(Cosc_sf)
 public:
  Cosc_sf();
  explicit Cosc_sf(Module_Info* type);
};

class Ctl_SamplePlay2 : public Ctl_Soundfont_base {
  DECLARE_SERIAL(Ctl_SamplePlay2)
 public:
  Ctl_SamplePlay2();
  explicit Ctl_SamplePlay2(Module_Info* type);
  bool IsMultiChannel() const override { return true; }
};
