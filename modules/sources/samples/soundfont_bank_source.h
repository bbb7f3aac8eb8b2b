// SoundfontBankSource: what a SoundFont module asks of its panel control
// (the document half that loads the bank and keeps the channel choices).
#pragma once

#include "modules/sources/samples/soundfont_bank.h"

class SoundfontBankSource {
 public:
  virtual ~SoundfontBankSource() = default;
  // The loaded bank, or null. The module takes its own reference.
  virtual SoundfontBank* SharedBank() = 0;
  // The channel the panel shows.
  virtual int CurrentChannel() const = 0;
  // The program and bank chosen on the panel for `channel` (0 to 15).
  virtual SoundfontBank::ChannelSelection ChannelChoice(int channel) const = 0;
};

// Notifications from the panel control to its module.
enum : int {
  kSoundfontChoiceChanged = 1,  // a program or bank was chosen on the panel
  kSoundfontBankLoaded = 9,     // a new bank (or none) is ready
};
