// SoundfontBank: loading through the RIFF walker, table access bounded by
// the loaded counts, zone building and sample address checks.
#include "modules/sources/samples/soundfont_bank.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/file.h"
#include "platform/riff/riff_file.h"

namespace {

// Record sizes as packed in the file. Fields are read by byte offset rather than through structs,
// so compiler padding plays no part.
constexpr uint32_t kPhdrBytes = 38;
constexpr uint32_t kBagBytes = 4;
constexpr uint32_t kModBytes = 10;
constexpr uint32_t kGenBytes = 4;
constexpr uint32_t kInstBytes = 22;
constexpr uint32_t kShdrBytes = 46;
constexpr uint32_t kNameBytes = 20;
// No preset of a real bank builds more zones than this; a table that would
// (a preset naming its instruments over and over) is cut there.
constexpr size_t kMaxZonesPerPreset = 4096;

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the pointer's
// alignment matters.
uint32_t Read32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A name that fills all 20 bytes has no terminating zero, so the search is bounded by the field.
std::string Name(const BYTE* p) {
  const void* zero = std::memchr(p, 0, kNameBytes);
  const size_t n = zero ? static_cast<const BYTE*>(zero) - p : kNameBytes;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Intersects two ranges packed with the low limit in the low byte and the high limit in the high
// byte. 0x7F00 (0 to 127) narrowed by 0x3C24 (36 to 60) becomes 0x3C24. Disjoint ranges leave low
// above high, which no key or velocity can match.
void NarrowRange(int16_t& range, uint16_t amount) {
  const int low = std::max(static_cast<uint16_t>(range) & 0xFF, amount & 0xFF);
  const int high = std::min(static_cast<uint16_t>(range) >> 8, amount >> 8);
  range = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

}  // namespace

void Jzone::SetDefaults() {
  std::fill(std::begin(gen), std::end(gen), int16_t{0});
  gen[8] = 13500;
  for (int g : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) gen[g] = -12000;
  // Low limit 0 and high limit 127, so a zone that sets no range of its own answers to every key
  // and velocity.
  gen[kKeyRange] = static_cast<int16_t>(127 << 8);
  gen[kVelRange] = static_cast<int16_t>(127 << 8);
  // A root key of -1 means not set: ResolveSample then takes the key from the sample header.
  gen[46] = gen[47] = gen[kOverridingRootKey] = -1;
  gen[kScaleTuning] = 100;
}

SoundfontBank::SoundfontBank() = default;

SoundfontBank::~SoundfontBank() { FreeChunks(); }

void SoundfontBank::Release() {
  // The release half publishes this holder's writes and the acquire half lets the last holder see
  // them before deleting. The bank must live on the heap, and a caller must not touch it after
  // giving up its reference.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// Returns the bank to its empty state. Load calls it before reading and again on failures after
// the walk has begun, so it must cope with any mix of filled and null buffers. Clearing the zones
// keeps their capacity but invalidates pointers that FindZone returned.
void SoundfontBank::FreeChunks() {
  for (BYTE** p :
       {&pmod_, &ibag_, &inst_, &pgen_, &imod_, &pbag_, &smpl_, &shdr_, &phdr_, &igen_}) {
    delete[] * p;
    *p = nullptr;
  }
  counts_ = Counts{};
  samples_.clear();
  samples_.shrink_to_fit();
  for (auto& z : zones_) z.clear();
}

// Returns 0 on success, or 1 with error_ set and the bank left empty. The checks run from coarse
// to fine: form type, truncation, whole records, then links between tables. Only after these are
// the samples converted and the zone storage reserved.
int SoundfontBank::Load(CFile& file) {
  FreeChunks();
  error_.clear();
  CRiffFile riff;
  uint32_t form = 0;
  if (riff.OpenFile(file, form)) {
    error_ = "not a RIFF file";
    return 1;
  }
  if (form != RiffCode("sfbk")) {
    error_ = "not a SoundFont 2 bank: the form type is not \"sfbk\"";
    return 1;
  }
  // Each table's size in bytes, to check that it holds whole records.
  struct Table {
    const char* id;
    uint32_t record;
    uint32_t bytes = 0;
  };
  // The order here must match that of matches below, since the loop pairs the two arrays by index.
  Table sizes[] = {{"smpl", 2},         {"phdr", kPhdrBytes}, {"pbag", kBagBytes},
                   {"pmod", kModBytes}, {"pgen", kGenBytes},  {"inst", kInstBytes},
                   {"ibag", kBagBytes}, {"imod", kModBytes},  {"igen", kGenBytes},
                   {"shdr", kShdrBytes}};
  CRiffFile::riff_match matches[] = {
      {"Sample Data", "sdta", "smpl", &smpl_, &counts_.smpl, 2, nullptr},
      {"Preset Headers", "pdta", "phdr", &phdr_, &counts_.phdr, kPhdrBytes, nullptr},
      {"Preset Bag Headers", "pdta", "pbag", &pbag_, &counts_.pbag, kBagBytes, nullptr},
      {"Preset Layer Modulators", "pdta", "pmod", &pmod_, &counts_.pmod, kModBytes, nullptr},
      {"Preset Layers", "pdta", "pgen", &pgen_, &counts_.pgen, kGenBytes, nullptr},
      {"Instruments", "pdta", "inst", &inst_, &counts_.inst, kInstBytes, nullptr},
      {"Inst Splits", "pdta", "ibag", &ibag_, &counts_.ibag, kBagBytes, nullptr},
      {"Inst Split Modulators", "pdta", "imod", &imod_, &counts_.imod, kModBytes, nullptr},
      {"Inst Split Split Gens", "pdta", "igen", &igen_, &counts_.igen, kGenBytes, nullptr},
      {"Sample Headers", "pdta", "shdr", &shdr_, &counts_.shdr, kShdrBytes, nullptr}};
  for (size_t i = 0; i < std::size(matches); ++i) {
    matches[i].size_target = &sizes[i].bytes;
    riff.AddMatch(matches[i]);
  }
  riff.Read();
  if (riff.Truncated()) {
    FreeChunks();
    error_ = "the file is truncated or damaged: a chunk runs past its end";
    return 1;
  }
  // A count whose table was never met stays 0 with no buffer.
  const std::pair<BYTE*, uint32_t*> tables[] = {{pmod_, &counts_.pmod}, {ibag_, &counts_.ibag},
                                                {inst_, &counts_.inst}, {pgen_, &counts_.pgen},
                                                {imod_, &counts_.imod}, {pbag_, &counts_.pbag},
                                                {smpl_, &counts_.smpl}, {shdr_, &counts_.shdr},
                                                {phdr_, &counts_.phdr}, {igen_, &counts_.igen}};
  // Later code tests counts rather than buffers in many places, so a count must be 0 wherever its
  // buffer is null.
  for (const auto& [buffer, count] : tables) {
    if (buffer == nullptr) *count = 0;
  }
  for (const Table& t : sizes) {
    // For example, 76 bytes of "phdr" are two records, while 80 bytes leave a remainder and are
    // refused.
    if (t.bytes % t.record != 0) {
      FreeChunks();
      error_ = std::string("the \"") + t.id + "\" chunk does not hold whole records";
      return 1;
    }
  }
  // Runs after the two steps above because it indexes the tables by their counts.
  error_ = CheckStructure();
  if (!error_.empty()) {
    FreeChunks();
    return 1;
  }
  // Sample i sits at kGuard + i, with kGuard zeros before the first and after the last, so a read
  // slightly outside the data finds silence.
  samples_.assign(static_cast<size_t>(counts_.smpl) + 2 * kGuard, 0);
  for (uint32_t i = 0; i < counts_.smpl; ++i) {
    samples_[kGuard + i] = static_cast<int16_t>(Read16(smpl_ + 2 * i));
  }
  // Zone storage for the largest preset, so that a rebuild never allocates.
  size_t most = 0;
  // The capacity reserved here is also the limit that AddInstrumentZones honours, which is why its
  // push_back does not reallocate.
  for (int p = 0; p < PresetCount(); ++p) most = std::max(most, PresetZoneBound(p));
  for (auto& z : zones_) z.reserve(most);
  return 0;
}

// Returns an empty string when the tables are consistent, else the reason. Presence is checked
// first because the later tests read records. The modulator tables and "smpl" are not required, so
// a bank made up of ROM samples can pass.
std::string SoundfontBank::CheckStructure() const {
  // The tables every bank has; each ends with a terminal record.
  const std::pair<const char*, uint32_t> needed[] = {{"phdr", counts_.phdr}, {"pbag", counts_.pbag},
                                                     {"pgen", counts_.pgen}, {"inst", counts_.inst},
                                                     {"ibag", counts_.ibag}, {"igen", counts_.igen},
                                                     {"shdr", counts_.shdr}};
  for (const auto& [id, count] : needed)
    if (count == 0) return std::string("no \"") + id + "\" chunk";
  // The terminal record counts as one, so a bank with a single preset has two "phdr" records.
  if (counts_.phdr < 2) return "no preset";
  // Each list starts where the one before it ended, inside the next table
  // (the terminal record's index ends the last list).
  const auto ascending = [&](const BYTE* table, uint32_t count, uint32_t size, uint32_t at,
                             uint32_t limit) {
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t index = Word(table, i, size, at);
      // Equal neighbours are allowed and mean an empty list: indices 0, 2, 2, 5 give lists of 2, 0
      // and 3 records.
      if (index < previous || index >= limit) return false;
      previous = index;
    }
    return true;
  };
  if (!ascending(phdr_, counts_.phdr, kPhdrBytes, 24, counts_.pbag))
    return "a preset's zones lie outside \"pbag\"";
  // The limit is one higher than for bags, because the index that ends the last list may equal the
  // generator count itself.
  if (!ascending(pbag_, counts_.pbag, kBagBytes, 0, counts_.pgen + 1))
    return "a preset zone's generators lie outside \"pgen\"";
  if (!ascending(inst_, counts_.inst, kInstBytes, 20, counts_.ibag))
    return "an instrument's zones lie outside \"ibag\"";
  if (!ascending(ibag_, counts_.ibag, kBagBytes, 0, counts_.igen + 1))
    return "an instrument zone's generators lie outside \"igen\"";
  // The terminal generator is skipped, and the last "inst" record is a terminator too. With three
  // "inst" records, amounts 0 and 1 are accepted and 2 is refused. The sample test below works the
  // same way against "shdr".
  for (uint32_t g = 0; g + 1 < counts_.pgen; ++g) {
    const GenRecord gen = Gen(pgen_, g);
    if (gen.number == Jzone::kInstrument && gen.amount + 1u >= counts_.inst)
      return "a preset names instrument " + std::to_string(gen.amount) +
             ", which is not in \"inst\"";
  }
  for (uint32_t g = 0; g + 1 < counts_.igen; ++g) {
    const GenRecord gen = Gen(igen_, g);
    if (gen.number == Jzone::kSampleId && gen.amount + 1u >= counts_.shdr)
      return "an instrument names sample " + std::to_string(gen.amount) +
             ", which is not in \"shdr\"";
  }
  for (uint32_t i = 0; i + 1 < counts_.shdr; ++i) {
    SampleHeader h;
    GetSampleHeader(i, h);
    if (h.IsRom()) continue;  // its addresses are in a sound card's memory
    // The end address is exclusive, so it may equal the number of samples.
    if (h.start > h.end || h.end > counts_.smpl)
      return "sample " + std::to_string(i) + " lies outside the sample data";
  }
  return {};
}

// Does no bounds check: the caller must keep the record below the table's count and the table
// non-null.
uint16_t SoundfontBank::Word(const BYTE* table, uint32_t record, uint32_t size, uint32_t at) const {
  return Read16(table + static_cast<size_t>(record) * size + at);
}

// Leaves out the terminal record, so index + 1 is still a readable record for each valid preset
// index.
int SoundfontBank::PresetCount() const {
  return phdr_ && counts_.phdr > 1 ? static_cast<int>(counts_.phdr - 1) : 0;
}

std::string SoundfontBank::PresetName(int index) const {
  if (index < 0 || index >= PresetCount()) return {};
  return Name(phdr_ + static_cast<size_t>(index) * kPhdrBytes);
}
int SoundfontBank::PresetProgram(int index) const {
  return index < 0 || index >= PresetCount() ? -1 : Word(phdr_, index, kPhdrBytes, 20);
}
int SoundfontBank::PresetBank(int index) const {
  return index < 0 || index >= PresetCount() ? -1 : Word(phdr_, index, kPhdrBytes, 22);
}

// A linear search in file order, so the first of several presets with the same bank and program
// wins. Returns -1 if there is none.
int SoundfontBank::FindPreset(int bank, int program) const {
  for (int i = 0; i < PresetCount(); ++i) {
    if (PresetProgram(i) == program && PresetBank(i) == bank) return i;
  }
  return -1;
}

std::string SoundfontBank::GetPresetName(int bank, int program) const {
  // A failed search passes -1 on, for which PresetName returns an empty string.
  return PresetName(FindPreset(bank, program));
}

// Gives the preset's zones as a half-open bag range. The index must be below PresetCount(), since
// this reads the record after it without a check.
void SoundfontBank::PresetBags(int index, uint32_t& first, uint32_t& last) const {
  // The bag of the next record (the terminator for the last preset) ends
  // the list; the last bag is itself a terminator.
  const uint32_t usable = counts_.pbag > 0 ? counts_.pbag - 1 : 0;
  first = std::min<uint32_t>(Word(phdr_, index, kPhdrBytes, 24), usable);
  last = std::min<uint32_t>(Word(phdr_, index + 1, kPhdrBytes, 24), usable);
  if (last < first) last = first;
}

// Like PresetBags, but it checks the index itself, since the index comes from generator data. A
// bad index or the terminal record gives an empty range.
void SoundfontBank::InstrumentBags(int index, uint32_t& first, uint32_t& last) const {
  first = last = 0;
  if (index < 0 || inst_ == nullptr || static_cast<uint32_t>(index) + 1 >= counts_.inst) return;
  const uint32_t usable = counts_.ibag > 0 ? counts_.ibag - 1 : 0;
  first = std::min<uint32_t>(Word(inst_, index, kInstBytes, 20), usable);
  last = std::min<uint32_t>(Word(inst_, index + 1, kInstBytes, 20), usable);
  if (last < first) last = first;
}

// Finds the generators of one bag as a half-open range, for the preset tables and the instrument
// tables alike. The next bag's index ends the list, so the last bag has none. Callers pass a
// gen_count of 0 when the generator table is absent, which clamps the range to empty.
void SoundfontBank::BagGens(const BYTE* bags, uint32_t bag_count, uint32_t gen_count, uint32_t bag,
                            uint32_t& first, uint32_t& last) const {
  first = last = 0;
  if (bags == nullptr || bag + 1 >= bag_count) return;
  first = std::min<uint32_t>(Word(bags, bag, kBagBytes, 0), gen_count);
  last = std::min<uint32_t>(Word(bags, bag + 1, kBagBytes, 0), gen_count);
  if (last < first) last = first;
}

SoundfontBank::GenRecord SoundfontBank::Gen(const BYTE* gens, uint32_t index) const {
  return {Word(gens, index, kGenBytes, 0), Word(gens, index, kGenBytes, 2)};
}

// Upper bound on the zones BuildChannelZones can want for a preset, up to the cap. An instrument
// is counted each time it is named, with all its bags, although global bags add no zone: naming
// one of 5 bags and one of 3 gives 8.
size_t SoundfontBank::PresetZoneBound(int index) const {
  uint32_t first = 0, last = 0;
  PresetBags(index, first, last);
  size_t total = 0;
  for (uint32_t bag = first; bag < last; ++bag) {
    uint32_t g0 = 0, g1 = 0;
    BagGens(pbag_, counts_.pbag, pgen_ ? counts_.pgen : 0, bag, g0, g1);
    for (uint32_t g = g0; g < g1; ++g) {
      const GenRecord gen = Gen(pgen_, g);
      if (gen.number != Jzone::kInstrument) continue;
      uint32_t i0 = 0, i1 = 0;
      InstrumentBags(gen.amount, i0, i1);
      total += i1 - i0;
    }
  }
  return std::min(total, kMaxZonesPerPreset);
}

// Appends one zone for each bag of the instrument that ends in a sample. A bag that does not end
// in one becomes the defaults for the bags after it, so a global bag affects only those that
// follow.
void SoundfontBank::AddInstrumentZones(int channel, int instrument,
                                       std::vector<Jzone>& zones) const {
  uint32_t first = 0, last = 0;
  InstrumentBags(instrument, first, last);
  Jzone global;
  global.SetDefaults();
  for (uint32_t bag = first; bag < last; ++bag) {
    uint32_t g0 = 0, g1 = 0;
    BagGens(ibag_, counts_.ibag, igen_ ? counts_.igen : 0, bag, g0, g1);
    Jzone work = global;
    for (uint32_t g = g0; g < g1; ++g) {
      const GenRecord gen = Gen(igen_, g);
      // A number past the end of gen is dropped, as it comes straight from the file. When a bag
      // repeats a generator, the later value wins.
      if (gen.number < Jzone::kGenerators) work.gen[gen.number] = static_cast<int16_t>(gen.amount);
    }
    // The g1 > g0 test keeps g1 - 1 from reading outside the bag. An empty bag takes the other
    // branch and leaves the defaults as they were.
    if (g1 > g0 && Gen(igen_, g1 - 1).number == Jzone::kSampleId) {
      // At full capacity the remaining zones are left out, since growing the vector would allocate
      // while a program change is handled.
      if (zones.size() >= zones.capacity()) return;  // storage reserved at load
      work.tag = static_cast<int16_t>(channel);
      zones.push_back(work);
    } else {
      global = work;
    }
  }
}

// Rebuilds the zone list of one channel from the preset's bags. The channel wraps modulo 16, so 17
// means 1. When no preset matches, it returns false and the list stays empty, so FindZone returns
// null for that channel.
bool SoundfontBank::BuildChannelZones(int channel, int bank, int program) {
  auto& zones = zones_[channel & 15];
  zones.clear();
  const int preset = FindPreset(bank, program);
  if (preset < 0) return false;
  uint32_t first = 0, last = 0;
  PresetBags(preset, first, last);
  for (uint32_t bag = first; bag < last; ++bag) {
    uint32_t g0 = 0, g1 = 0;
    BagGens(pbag_, counts_.pbag, pgen_ ? counts_.pgen : 0, bag, g0, g1);
    size_t noted = 0;
    // Walks backwards because a bag's ranges stand before the instrument they apply to: the
    // instrument's zones must exist before they can be narrowed. noted marks where those zones
    // begin. The loop tests before it decrements, so the unsigned g cannot wrap even when g0 is 0.
    for (uint32_t g = g1; g-- > g0;) {
      const GenRecord gen = Gen(pgen_, g);
      if (gen.number == Jzone::kInstrument) {
        noted = zones.size();
        AddInstrumentZones(channel & 15, gen.amount, zones);
      } else if (gen.number == Jzone::kKeyRange || gen.number == Jzone::kVelRange) {
        for (size_t z = noted; z < zones.size(); ++z)
          NarrowRange(zones[z].gen[gen.number], gen.amount);
      }
    }
  }
  return true;
}

// Rebuilds only when the program changes. A program without a preset in the current bank is still
// remembered, and the channel then has no zones.
void SoundfontBank::SetProgram(int channel, int program) {
  ChannelSelection& sel = selection_[channel & 15];
  if (sel.program == program) return;
  sel.program = static_cast<int8_t>(program);
  BuildChannelZones(channel, sel.bank, sel.program);
}

void SoundfontBank::SetBank(int channel, int bank) {
  ChannelSelection& sel = selection_[channel & 15];
  if (sel.bank == bank) return;
  sel.bank = static_cast<uint8_t>(bank);
  // A program of -1 means none has been chosen yet. The bank is then only stored, and the first
  // SetProgram builds with it, which suits MIDI's habit of sending the bank before the program.
  if (sel.program != -1) BuildChannelZones(channel, sel.bank, sel.program);
}

// Searches from the newest zone back, so where zones overlap the one added last wins. Both ends of
// each range are inclusive. The pointer refers into the channel's list and is valid only until
// that list is rebuilt or the bank is reloaded.
const Jzone* SoundfontBank::FindZone(int channel, int key, int velocity) const {
  const auto& zones = zones_[channel & 15];
  for (auto it = zones.rbegin(); it != zones.rend(); ++it) {
    if (it->RangeLow(Jzone::kKeyRange) <= key && key <= it->RangeHigh(Jzone::kKeyRange) &&
        it->RangeLow(Jzone::kVelRange) <= velocity && velocity <= it->RangeHigh(Jzone::kVelRange)) {
      return &*it;
    }
  }
  return nullptr;
}

bool SoundfontBank::GetSampleHeader(uint32_t index, SampleHeader& out) const {
  // The last record is the terminator ("EOS").
  if (shdr_ == nullptr || index + 1 >= counts_.shdr) return false;
  // The first 20 bytes hold the name, so the numeric fields begin at offset 20. On failure above,
  // out is left untouched.
  const BYTE* p = shdr_ + static_cast<size_t>(index) * kShdrBytes;
  out.start = Read32(p + 20);
  out.end = Read32(p + 24);
  out.loop_start = Read32(p + 28);
  out.loop_end = Read32(p + 32);
  out.sample_rate = Read32(p + 36);
  out.root_key = p[40];
  out.pitch_correction = static_cast<int8_t>(p[41]);
  out.link = Read16(p + 42);
  out.type = Read16(p + 44);
  return true;
}

// Returns the last instrument the preset names in file order, or 0 when it names none. The index
// must be a valid preset, as for PresetBags.
int SoundfontBank::PresetInstrument(int index) const {
  uint32_t first = 0, last = 0;
  PresetBags(index, first, last);
  int instrument = 0;
  for (uint32_t bag = first; bag < last; ++bag) {
    uint32_t g0 = 0, g1 = 0;
    BagGens(pbag_, counts_.pbag, pgen_ ? counts_.pgen : 0, bag, g0, g1);
    for (uint32_t g = g0; g < g1; ++g) {
      const GenRecord gen = Gen(pgen_, g);
      if (gen.number == Jzone::kInstrument) instrument = gen.amount;
    }
  }
  return instrument;
}

// Returns 0 as soon as one sample is found whose data is in the file, 2 if all the samples found
// are ROM ones, and -1 if none is found.
int SoundfontBank::InstrumentStatus(int instrument) const {
  uint32_t first = 0, last = 0;
  InstrumentBags(instrument, first, last);
  bool any = false;
  for (uint32_t bag = first; bag < last; ++bag) {
    uint32_t g0 = 0, g1 = 0;
    BagGens(ibag_, counts_.ibag, igen_ ? counts_.igen : 0, bag, g0, g1);
    for (uint32_t g = g0; g < g1; ++g) {
      const GenRecord gen = Gen(igen_, g);
      SampleHeader header;
      if (gen.number != Jzone::kSampleId || !GetSampleHeader(gen.amount, header)) continue;
      if (!header.IsRom()) return 0;
      any = true;
    }
  }
  return any ? 2 : -1;
}

// 0 means playable from the file's own data, 1 that the preset is absent or has no sample, and 2
// that it uses ROM samples only. The verdict rests on the one instrument PresetInstrument picks.
int SoundfontBank::GetPresetStatus(int bank, int program) const {
  const int preset = FindPreset(bank, program);
  if (preset < 0) return 1;
  const int status = InstrumentStatus(PresetInstrument(preset));
  return status < 0 ? 1 : status;
}

// One preset with sample data in the file is enough to make this false.
bool SoundfontBank::IsRomBank(int bank) const {
  if (PresetCount() == 0) return false;
  for (int i = 0; i < PresetCount(); ++i) {
    if (PresetBank(i) == bank && InstrumentStatus(PresetInstrument(i)) == 0) return false;
  }
  return true;
}

// Turns a zone into absolute addresses, loop and tuning. False means there is nothing to play: no
// such sample, or an empty one. For a ROM sample it returns true with only the rom flag set, so a
// caller must test that flag before using the addresses.
bool SoundfontBank::ResolveSample(const Jzone& zone, SampleSpan& out) const {
  SampleHeader main;
  // Generators are stored signed but sample numbers are unsigned: 40000 is held as -25536, and the
  // cast restores it.
  if (!GetSampleHeader(static_cast<uint16_t>(zone.GetGen(Jzone::kSampleId)), main)) return false;
  out = SampleSpan{};
  out.rom = main.IsRom();
  if (out.rom) return true;
  SampleHeader partner;
  bool stereo =
      !(main.type & SampleHeader::kMono) && GetSampleHeader(main.link, partner) && !partner.IsRom();
  // Main is always the right sample and the partner the left one.
  if (stereo && (main.type & SampleHeader::kLeft)) std::swap(main, partner);

  const int64_t count = counts_.smpl;
  // Adds a fine offset and a coarse one in steps of 32768 samples: base 1000, fine -200 and coarse
  // 1 give 33568. The sum is 64-bit so that a negative result clamps to 0 instead of wrapping to a
  // huge address.
  auto at = [&](uint32_t base, int fine, int coarse) {
    const int64_t v =
        static_cast<int64_t>(base) + zone.GetGen(fine) + zone.GetGen(coarse) * int64_t{32768};
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, count));
  };
  out.start = at(main.start, Jzone::kStartOffset, Jzone::kStartCoarseOffset);
  out.end = at(main.end, Jzone::kEndOffset, Jzone::kEndCoarseOffset);
  if (out.end <= out.start) return false;  // empty or reversed sample
  out.loop_mode = static_cast<uint8_t>(zone.GetGen(Jzone::kSampleModes) & 3);
  // std::clamp needs its lower bound not to exceed its upper one, which the empty-sample test
  // above ensures.
  out.loop_start =
      std::clamp(at(main.loop_start, Jzone::kLoopStartOffset, Jzone::kLoopStartCoarseOffset),
                 out.start, out.end);
  out.loop_end = std::clamp(at(main.loop_end, Jzone::kLoopEndOffset, Jzone::kLoopEndCoarseOffset),
                            out.start, out.end);
  // A loop with no sample inside it plays as a one-shot.
  if (out.loop_end <= out.loop_start) out.loop_mode = 0;
  // Bit 0 marks the looping modes, 1 and 3. For the others the loop end moves to the sample's end.
  if ((out.loop_mode & 1) == 0) out.loop_end = out.end;
  out.sample_rate = main.sample_rate > 0 ? main.sample_rate : 44100;
  const int root = zone.GetGen(Jzone::kOverridingRootKey);
  // An override outside 0 to 127 falls back to the header's key, which is capped at 127 because
  // its byte can hold up to 255.
  out.root_key = root >= 0 && root <= 127 ? root : std::min<int>(main.root_key, 127);
  // Coarse tuning is in semitones, the other two in cents: coarse 1, fine -20 and correction 5
  // give 0.85.
  out.tune_semitones = zone.GetGen(Jzone::kCoarseTune) +
                       (zone.GetGen(Jzone::kFineTune) + main.pitch_correction) / 100.0;
  // 100 becomes 1.0, a semitone per key; 50 becomes 0.5, a quarter tone per key.
  out.scale_tuning = zone.GetGen(Jzone::kScaleTuning) / 100.0;
  if (stereo) {
    // The distance from a right sample to its left partner: starts of 5000 and 12000 give 7000. It
    // is signed, since the partner may come first. Taking partner_start from out.start applies the
    // zone's start offset to both sides.
    const int64_t offset = static_cast<int64_t>(partner.start) - main.start;
    const int64_t partner_start = static_cast<int64_t>(out.start) + offset;
    // The partner must lie inside the data for the whole sample, else the
    // zone plays its main sample alone.
    if (partner_start >= 0 &&
        partner_start + (static_cast<int64_t>(out.end) - out.start) <= count) {
      out.stereo = true;
      out.partner_offset = offset;
    }
  }
  return true;
}
