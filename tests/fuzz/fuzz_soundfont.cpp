// libFuzzer target: a SoundFont bank from arbitrary bytes, then every
// preset chosen on a channel and a few notes played through the playback
// step; every sample read must stay inside the bank's data.
#include <cstddef>
#include <cstdint>

#include "engine/lookup_tables.h"
#include "modules/sources/samples/soundfont_bank.h"
#include "modules/sources/samples/ug_soundfont_user.h"
#include "platform/mfc/file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 22)) return 0;
  static LookupTableRegistry tables;
  static const ULookup* table = InitInterpolationTable(tables);
  CMemFile file(data, static_cast<UINT>(size));
  auto* bank = new SoundfontBank;
  bank->AddRef();
  if (bank->Load(file) == 0) {
    ug_soundfont_user user;
    user.SetInterpolationTable(table);
    user.HoldBank(bank);
    const int presets = bank->PresetCount() < 64 ? bank->PresetCount() : 64;
    for (int p = 0; p < presets; ++p) {
      (void)bank->GetPresetStatus(bank->PresetBank(p), bank->PresetProgram(p));
      bank->SetBank(p & 15, bank->PresetBank(p));
      bank->SetProgram(p & 15, bank->PresetProgram(p));
      for (int key : {0, 60, 127}) {
        if (user.SelectZone(p & 15, key, 100) != ug_soundfont_user::Zone::kRam) continue;
        user.StartPlayback(ug_soundfont_user::IncrementFor(user.SemitonesFor(key),
                                                           user.Span().sample_rate, 44100.0));
        float m = 0, q = 0;
        for (int i = 0; i < 512 && user.Step(i > 256, m, q); ++i) {
        }
      }
    }
  }
  bank->Release();
  return 0;
}
