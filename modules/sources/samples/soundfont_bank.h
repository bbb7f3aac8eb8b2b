// SoundfontBank: one SoundFont 2 bank in memory (the sample data and the
// nine "pdta" tables), the preset choice of each of the 16 MIDI channels and
// the zones built from those choices. Loaded on the GUI thread by the panel
// control, then shared by reference count with the modules that play it.
//
// Every table index read from the file is checked against its table before
// use: a zone list that points past its table ends there, a generator
// number out of range is ignored, and a zone's sample addresses are clamped
// to the sample data (ResolveSample refuses what cannot play).
//
// Threads: Load and the lookups of names run on the GUI thread. Once a
// playing module holds the bank, channel choices and zones change on the
// audio thread only (the panel's choices reach it as notifications); the
// zone storage is reserved at load, so a rebuild never allocates. A voice
// copies its zone, so a rebuild never pulls a zone from under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/types.h"

class CFile;

// One playable zone: the MIDI channel it was built for and the 60
// SoundFont 2 generators. Ranges keep the low value in the low byte.
struct Jzone {
  static constexpr int kGenerators = 60;
  enum Gen : int {
    kStartOffset = 0,
    kEndOffset = 1,
    kLoopStartOffset = 2,
    kLoopEndOffset = 3,
    kStartCoarseOffset = 4,
    kEndCoarseOffset = 12,
    kDelayVol = 33,
    kAttackVol = 34,
    kHoldVol = 35,
    kDecayVol = 36,
    kSustainVol = 37,
    kReleaseVol = 38,
    kInstrument = 41,
    kKeyRange = 43,
    kVelRange = 44,
    kLoopStartCoarseOffset = 45,
    kLoopEndCoarseOffset = 50,
    kCoarseTune = 51,
    kFineTune = 52,
    kSampleId = 53,
    kSampleModes = 54,
    kScaleTuning = 56,
    kOverridingRootKey = 58,
  };

  int16_t tag = 0;
  int16_t gen[kGenerators] = {};

  void SetDefaults();
  // A number above 59 reads generator 0.
  int16_t GetGen(int number) const { return gen[number >= 0 && number < kGenerators ? number : 0]; }
  int RangeLow(int number) const { return static_cast<uint16_t>(GetGen(number)) & 0xFF; }
  int RangeHigh(int number) const { return static_cast<uint16_t>(GetGen(number)) >> 8; }
};

// A "shdr" record as read from the file.
struct SampleHeader {
  uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0, sample_rate = 0;
  uint8_t root_key = 60;
  int8_t pitch_correction = 0;
  uint16_t link = 0;
  uint16_t type = 0;

  static constexpr uint16_t kMono = 1, kRight = 2, kLeft = 4, kRom = 0x8000;
  bool IsRom() const { return (type & kRom) != 0; }
};

// Where a zone's sample lies in the bank's sample data, checked: every
// address is inside the data, start < end, and a loop (when the zone loops)
// has at least one sample inside [start, end].
struct SampleSpan {
  uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0;
  uint32_t sample_rate = 44100;
  int root_key = 60;            // gen 58 when set, else the header's
  double tune_semitones = 0.0;  // coarse + (fine + header correction) / 100
  double scale_tuning = 1.0;    // gen 56 / 100: semitones per key
  uint8_t loop_mode = 0;        // gen 54 & 3
  bool rom = false;
  // Stereo: the partner (left) sample's offset from the main (right) one.
  bool stereo = false;
  int64_t partner_offset = 0;
};

class SoundfontBank {
 public:
  static constexpr int kChannels = 16;
  // Samples of silence kept around the sample data so that an 8-tap read
  // at either end of it stays inside the buffer.
  static constexpr int kGuard = 8;

  struct ChannelSelection {
    int8_t program = -1;  // -1 none
    uint8_t bank = 255;   // 255 none
    uint8_t enabled = 1;
  };

  SoundfontBank();
  ~SoundfontBank();
  SoundfontBank(const SoundfontBank&) = delete;
  SoundfontBank& operator=(const SoundfontBank&) = delete;

  // Reads an "sfbk" file. Returns 0 on success, 1 on failure; Error() then
  // tells why. GUI thread.
  int Load(CFile& file);
  const std::string& Error() const { return error_; }
  void FreeChunks();

  // Reference counting: the owner that brings the count to 0 deletes the
  // bank. Any thread.
  void AddRef() { refs_.fetch_add(1, std::memory_order_acq_rel); }
  void Release();
  int RefCount() const { return refs_.load(std::memory_order_acquire); }

  // Preset lookups (GUI thread, or the audio thread once shared).
  int PresetCount() const;  // terminator excluded
  // Name, bank and preset number of preset record `index`.
  std::string PresetName(int index) const;
  int PresetBank(int index) const;
  int PresetProgram(int index) const;
  int FindPreset(int bank, int program) const;  // record index or -1
  std::string GetPresetName(int bank, int program) const;
  // 1 missing or without a sample, 0 reaches a RAM sample, 2 ROM only.
  int GetPresetStatus(int bank, int program) const;
  bool IsRomBank(int bank) const;

  // Channel choices. Audio thread once shared; never allocate.
  const ChannelSelection& Selection(int channel) const { return selection_[channel & 15]; }
  void SetEnabled(int channel, bool enabled) { selection_[channel & 15].enabled = enabled ? 1 : 0; }
  void SetProgram(int channel, int program);
  void SetBank(int channel, int bank);
  bool BuildChannelZones(int channel, int bank, int program);
  // The zone for a note, searched from the last built: null when none.
  const Jzone* FindZone(int channel, int key, int velocity) const;
  int ZoneCount(int channel) const { return static_cast<int>(zones_[channel & 15].size()); }

  uint32_t SampleHeaderCount() const { return counts_.shdr; }
  // The "shdr" record at `index`; false when there is none.
  bool GetSampleHeader(uint32_t index, SampleHeader& out) const;
  // The sample addresses of a zone, clamped to the data; false when the
  // zone cannot play (no such sample, empty sample).
  bool ResolveSample(const Jzone& zone, SampleSpan& out) const;
  // The sample data with kGuard samples of silence before index 0 and after
  // the last sample: Samples()[i] is sample i for -kGuard <= i < count + kGuard.
  const int16_t* Samples() const { return samples_.data() + kGuard; }
  uint32_t SampleCount() const { return counts_.smpl; }

 private:
  struct Counts {
    uint32_t imod = 0, ibag = 0, inst = 0, pgen = 0, pbag = 0, pmod = 0, phdr = 0, shdr = 0,
             smpl = 0, igen = 0;
  };
  struct GenRecord {
    int number;
    uint16_t amount;
  };
  // Bounded record access; the index is checked by the callers.
  uint16_t Word(const BYTE* table, uint32_t record, uint32_t size, uint32_t at) const;
  // [first, last) zone range of preset `index` in "pbag", of instrument
  // `index` in "ibag", and the generator range of a bag: clamped to their
  // tables (the last bag of each table is the terminator).
  void PresetBags(int index, uint32_t& first, uint32_t& last) const;
  void InstrumentBags(int index, uint32_t& first, uint32_t& last) const;
  void BagGens(const BYTE* bags, uint32_t bag_count, uint32_t gen_count, uint32_t bag,
               uint32_t& first, uint32_t& last) const;
  GenRecord Gen(const BYTE* gens, uint32_t index) const;
  // Zones the preset would build (to reserve storage), capped.
  size_t PresetZoneBound(int index) const;
  void AddInstrumentZones(int channel, int instrument, std::vector<Jzone>& zones) const;
  int PresetInstrument(int index) const;
  // -1 when no zone of the instrument has a sample, 0 RAM reached, 2 ROM only.
  int InstrumentStatus(int instrument) const;
  // After the tables were read: empty when every record and reference is in
  // place, else what is broken.
  std::string CheckStructure() const;

  Counts counts_;
  BYTE* pmod_ = nullptr;
  BYTE* ibag_ = nullptr;
  BYTE* inst_ = nullptr;
  BYTE* pgen_ = nullptr;
  BYTE* imod_ = nullptr;
  BYTE* pbag_ = nullptr;
  BYTE* smpl_ = nullptr;
  BYTE* shdr_ = nullptr;
  BYTE* phdr_ = nullptr;
  BYTE* igen_ = nullptr;
  std::vector<int16_t> samples_;  // guard, data, guard
  ChannelSelection selection_[kChannels];
  std::atomic<int> refs_{0};
  std::vector<Jzone> zones_[kChannels];
  std::string error_;
};
