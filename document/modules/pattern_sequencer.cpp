// Pattern sequencer documents: patterns, song, settings and bars of MIDI.
#include "document/modules/pattern_sequencer.h"

#include <algorithm>
#include <memory>

#include "document/modules/sequencer_parameters.h"
#include "engine/document_version.h"

// Holds step patterns and a song of pattern numbers, stores them in documents and turns one
// pattern at a time into a bar of timed MIDI events. An edit writes the shared tables first, then
// notifies the panel parameters, and in the two playable classes SendToDSP asks the DSP twin to
// reload; FillBar builds a bar from those tables. The base class owns the song, tempo, mode,
// current pattern and step counts, while the derived classes add what a step contains. Position
// comes back the other way: Refresh reads beat and song position from the twin, and in song mode
// this moves the current pattern. Most edits act on the current pattern, where a negative number
// means none is selected. The last class only loads the record of the first sequencer.
IMPLEMENT_SERIAL(CPattSeq, CControl, 1)
IMPLEMENT_SERIAL(CDrumSeq, CPattSeq, 1)
IMPLEMENT_SERIAL(CStepSeq2, CPattSeq, 1)
IMPLEMENT_SERIAL(CStepSeq, CUG, 1)

namespace {

constexpr int kDefaultSteps = 16;
constexpr int kPanelRectVersion = 18;  // older records carry a panel rectangle
constexpr int kCurrentPatternVersion = 25;
constexpr int kSlideVersion = 23;
constexpr int kSpareStepWordVersion = 14;  // that version wrote one more word per step
constexpr float kMinBpm = 1.0f;
constexpr float kMaxBpm = 300.0f;

// The row index is also the bit number in a step mask, so reordering rows would change the meaning
// of stored patterns. Row 1 (Kick) is bit 0x2, row 12 (Open HH) is bit 0x1000.
struct DrumRow {
  int note;
  const char* name;
  const char* code;
};
constexpr DrumRow kDrumRows[CDrumSeq::kInstruments] = {
    {0, "Accent", "AC"},    {35, "Kick", "BD"},       {38, "Elec Snare", "SD"},
    {45, "Low tom", "LT"},  {47, "Mid tom", "MT"},    {50, "Hi tom", "HT"},
    {37, "Rim shot", "RS"}, {39, "Clap", "CP"},       {56, "Cow Bell", "CB"},
    {49, "Crash", "CR"},    {51, "Ride", "RD"},       {42, "Closed HH", "CH"},
    {46, "Open HH", "OH"},  {62, "High Conga", "HC"}, {64, "Low Conga", "LC"},
    {54, "Tamb", "TB"},     {75, "Claves", "CL"},
};
// Bit of row 0. It sounds no note itself but raises the velocity of the other rows in the same
// step.
constexpr uint32_t kAccent = 0x1;

// Packs a short MIDI message with the status in the low byte, then the two data bytes. Data is
// limited to 0..127 so that it can't spill into a neighbouring byte. Message(0x90, 35, 110) gives
// 0x6E2390.
uint32_t Message(int status, int d1, int d2) {
  return static_cast<uint32_t>(status) | static_cast<uint32_t>(std::clamp(d1, 0, 127)) << 8 |
         static_cast<uint32_t>(std::clamp(d2, 0, 127)) << 16;
}

// Appends events at absolute ticks, stored relative to the previous one.
class BarWriter {
 public:
  // Deltas start from tick 0, so the bar has to arrive without events.
  explicit BarWriter(MidiBar& bar) : bar_(bar) {}
  void At(int32_t tick, uint32_t message) {
    // Calls must come in non-falling tick order, or the stored delta turns negative. Events at
    // ticks 24 and 25 are stored as 24 and 1; two at the same tick give a delta of 0 and keep
    // their call order.
    bar_.Add(tick - last_, message);
    last_ = tick;
  }

 private:
  MidiBar& bar_;
  int32_t last_ = 0;
};

// A count read from a record: negative counts refuse the record.
// A count: stores `n`, or answers the count read.
int TransferCount(CArchive& ar, int n, const char* what) {
  ar.Transfer(n);
  // Refused here because callers use the count as a loop limit and widen it to an unsigned byte
  // total, where a negative value would become huge.
  if (n < 0) throw CArchiveException(CArchiveException::badIndex, std::string("negative ") + what);
  return n;
}

}  // namespace

// ---- CPattSeq

CPattSeq::CPattSeq(Module_Info* type, int panel_kind) : CControl(type), panel_kind_(panel_kind) {
  // The song starts with pattern 1 in bar 0 and no entry elsewhere, which agrees with the current
  // pattern the derived constructors set. Step counts stay 0 until those constructors fill the
  // patterns.
  for (auto& e : song_) e.store(-1, std::memory_order_relaxed);
  song_[0].store(1, std::memory_order_relaxed);
  for (auto& c : step_counts_) c.store(0, std::memory_order_relaxed);
  for (int s :
       {parameter_sequencer::kBpm, parameter_sequencer::kStepCount, parameter_sequencer::kBar,
        parameter_sequencer::kPattern, parameter_sequencer::kMode, parameter_sequencer::kBeat})
    AppendExtraParameter(std::make_unique<parameter_sequencer>(this, s));
}

void CPattSeq::Serialize(CArchive& ar) {
  CControl::Serialize(ar);
  const int version = GetDocumentVersion();
  const bool loading = ar.IsLoading();
  if (version < kPanelRectVersion) {
    // The rectangle goes through a local copy: it has to be read to reach the fields behind it,
    // but the member keeps its own value.
    CRect old_panel = panel_rect_;
    ar.Transfer(old_panel);
  }
  int unused = 0;
  ar.Transfer(unused);
  ar.Transfer(tempo_);
  int mode = mode_.load(std::memory_order_relaxed) ? 1 : 0;
  ar.Transfer(mode);
  if (loading) mode_.store(mode != 0, std::memory_order_relaxed);
  int length = song_length_;
  // Entries can be set beyond the recorded song length, so the last used bar decides how many are
  // written. With a length of 4 and an entry in bar 9 the count becomes 10. When loading, the
  // count read replaces this one.
  for (int i = kSongBars - 1; i >= length; --i)
    if (song_[i].load(std::memory_order_relaxed) != -1) {  // -1: no entry
      length = i + 1;
      break;
    }
  const int n = TransferCount(ar, length, "song length");
  // The count is checked against the remaining data, at 4 bytes an entry, before the loop relies
  // on it.
  if (loading) ar.CheckBytesLeft(static_cast<ULONGLONG>(n) * 4);
  for (int i = 0; i < n; ++i) {
    // Surplus entries are still read, since the fields behind them would otherwise be read from
    // the wrong position.
    int entry = i < kSongBars ? song_[i].load(std::memory_order_relaxed) : 0;
    ar.Transfer(entry);
    if (loading && i < kSongBars)
      song_[i].store(entry, std::memory_order_relaxed);  // the rest is dropped
  }
  if (loading) song_length_ = std::min(n, kSongBars);
  if (version >= kCurrentPatternVersion) {
    int p = current_pattern_.load(std::memory_order_relaxed);
    ar.Transfer(p);
    // Only the upper end is limited. A negative number stays as it is and means no pattern;
    // records before version 25 leave the constructor's choice in place.
    if (loading) current_pattern_.store(std::min(p, kPatterns - 1), std::memory_order_relaxed);
  }
}

ug_step_sequencer* CPattSeq::Twin() const { return dynamic_cast<ug_step_sequencer*>(dsp_); }

ug_base* CPattSeq::BuildDSP() {
  // The base call comes first because Twin() looks at the DSP object it leaves in dsp_. A DSP
  // object of another type is returned without sequencer setup.
  ug_base* dsp = CControl::BuildDSP();
  ug_step_sequencer* twin = Twin();
  if (twin == nullptr) return dsp;
  twin->SetPatternSource(this);
  if (IsSongMode() && bar_ != 0) {
    // A new twin starts the song at bar 0. The bar must change before SetPattern, which in song
    // mode writes the pattern into the entry of the current bar and would otherwise overwrite the
    // old bar.
    bar_ = 0;
    SetPattern(SongEntry(0));
    RefreshParameters();
  }
  SendToDSP(CurrentPattern());
  return dsp;
}

void CPattSeq::Refresh() {
  ug_step_sequencer* twin = Twin();
  if (twin == nullptr) return;
  // The twin counts in hundredths of a beat: 250 becomes 2.5.
  beat_ = static_cast<float>(twin->Beat()) * 0.01f;
  NotifyValue("Beat");
  // SetBar returns at once while the bar is unchanged, so repeated refreshes within a bar don't
  // select the pattern again.
  if (IsSongMode()) SetBar(twin->SongPosition());
}

int CPattSeq::SongEntry(int bar) const {
  if (bar < 0 || bar >= kSongBars) return -1;
  return song_[bar].load(std::memory_order_relaxed);
}

void CPattSeq::SetSongEntry(int bar, int pattern) {
  if (bar >= 0 && bar < kSongBars) song_[bar].store(pattern, std::memory_order_relaxed);
}

int CPattSeq::StepCount(int pattern) const {
  return ValidPattern(pattern) ? step_counts_[pattern].load(std::memory_order_relaxed) : 0;
}

int CPattSeq::CurrentStepCount() const { return StepCount(CurrentPattern()); }

void CPattSeq::StoreStepCount(int pattern, int count) {
  if (ValidPattern(pattern))
    step_counts_[pattern].store(std::clamp(count, 0, kMaxSteps), std::memory_order_relaxed);
}

generic_parameter* CPattSeq::Parameter(const char* name) {
  const CString wanted(name);
  // The type check skips extra parameters of other kinds. Where several share a name the first one
  // wins, so a caller that means all of them has to loop itself.
  for (const auto& p : ExtraParameters())
    if (dynamic_cast<parameter_sequencer*>(p.get()) && p->GetName() == wanted) return p.get();
  return nullptr;
}

void CPattSeq::NotifyValue(const char* name) {
  if (generic_parameter* p = Parameter(name)) p->NotifyValueChanged();
}

void CPattSeq::NotifyEditable(const char* name) {
  if (generic_parameter* p = Parameter(name)) p->NotifyEditableChanged();
}

// The flag says that the selection went to or came from "no pattern", which affects whether the
// step count can be edited, not just its value.
void CPattSeq::OnStepCountChanged(bool changed) {
  if (!changed) return;
  if (generic_parameter* p = Parameter("StepCount")) {
    p->NotifyEditableChanged();
    p->NotifyValueChanged();
  }
}

void CPattSeq::CopyPattern(int from, int first, int last) {
  // Only patterns 0..31 exist: a source outside them copies nothing, the
  // range is limited to them.
  if (!ValidPattern(from) || last < first) return;
  first = std::max(first, 0);
  last = std::min(last, kPatterns - 1);
  // Copies the lengths only; derived classes add the step contents. No parameter is notified and
  // no reload is requested here.
  for (int p = first; p <= last; ++p) StoreStepCount(p, StepCount(from));
}

void CPattSeq::SendToDSP(int /*pattern*/) {}

void CPattSeq::SetStepCount(int count) {
  const int p = CurrentPattern();
  if (p < 0) return;
  // The stored count is limited to 0..kMaxSteps, and it must be in place before the notification
  // and the reload request so that both lead to the new value.
  StoreStepCount(p, count);
  NotifyValue("StepCount");
  SendToDSP(p);
}

void CPattSeq::ClearPattern(bool /*refresh*/) {
  if (ValidPattern(CurrentPattern())) SetStepCount(kDefaultSteps);
}

void CPattSeq::SetBPM(float bpm) {
  // The tempo is kept as given; the limits are applied on the way to the twin.
  tempo_ = bpm;
  RefreshParameters();
  SendToDSP(CurrentPattern());
}

// Selects a pattern, or none if p is negative. Numbers above the last pattern select the last one.
// The old step count is taken before the switch so that "StepCount" is announced only when the
// visible value differs.
void CPattSeq::SetPattern(int p) {
  const int old = CurrentPattern();
  if (p == old) return;
  if (p > kPatterns - 2) p = kPatterns - 1;
  const bool changed = p < 0 || old < 0;
  const int old_count = old < 0 ? 0 : StepCount(old);
  // Stored before anything is sent or notified, because the calls below read the current pattern.
  current_pattern_.store(p, std::memory_order_relaxed);
  if (IsSongMode())
    SetSongEntry(bar_, p);
  else
    SendToDSP(p);
  NotifyValue("Pattern");
  if ((p < 0 ? 0 : StepCount(p)) != old_count) NotifyValue("StepCount");
  OnStepCountChanged(changed);
}

void CPattSeq::SetBar(int b) {
  if (b == bar_) return;
  // Set before SetPattern, which writes the song entry of bar_. The entry just read then goes back
  // to its own bar instead of replacing that of the bar being left.
  bar_ = std::clamp(b, 0, kSongBars - 1);
  SetPattern(SongEntry(bar_));
  RefreshParameters();
}

void CPattSeq::SetMode(bool song_mode) {
  mode_.store(song_mode, std::memory_order_relaxed);
  NotifyEditable("Bar");
}

// ---- CDrumSeq

CDrumSeq::CDrumSeq(Module_Info* type) : CPattSeq(type, kDrumPanel) {
  // Gives all patterns the same 16-step beat: Kick on steps 0 and 8 (0x2), Kick with Elec Snare on
  // 4 and 12 (0x6), Open HH on 2, 6, 10 and 14 (0x1000).
  for (int p = kPatterns - 1; p >= 0; --p) {
    for (int s = 0; s < kMaxSteps; ++s) masks_[p][s].store(0, std::memory_order_relaxed);
    for (int s : {0, 8}) masks_[p][s].store(0x2, std::memory_order_relaxed);
    for (int s : {4, 12}) masks_[p][s].store(0x6, std::memory_order_relaxed);
    for (int s : {2, 6, 10, 14}) masks_[p][s].store(0x1000, std::memory_order_relaxed);
    StoreStepCount(p, kDefaultSteps);
  }
  current_pattern_.store(1, std::memory_order_relaxed);
  for (int s = 0; s < kButtons; ++s)
    AppendExtraParameter(
        std::make_unique<parameter_sequencer>(this, parameter_sequencer::kDrumStep, s));
  for (int r = 0; r < kInstruments; ++r)
    AppendExtraParameter(
        std::make_unique<parameter_sequencer>(this, parameter_sequencer::kDrumInstrument, r));
}

int CDrumSeq::InstrumentNote(int row) {
  return row >= 0 && row < kInstruments ? kDrumRows[row].note : -1;
}

std::string CDrumSeq::GetInstrumentCode(int row) {
  return row >= 0 && row < kInstruments ? kDrumRows[row].code : "";
}

// Out-of-range patterns and steps read as an empty step, so callers such as GetCell need no step
// check of their own.
uint32_t CDrumSeq::Mask(int pattern, int step) const {
  if (!ValidPattern(pattern) || step < 0 || step >= kMaxSteps) return 0;
  return masks_[pattern][step].load(std::memory_order_relaxed);
}

void CDrumSeq::SetMask(int pattern, int step, uint32_t mask) {
  if (ValidPattern(pattern) && step >= 0 && step < kMaxSteps)
    masks_[pattern][step].store(mask, std::memory_order_relaxed);
}

void CDrumSeq::Serialize(CArchive& ar) {
  CPattSeq::Serialize(ar);
  const bool loading = ar.IsLoading();
  for (int p = 0; p < kPatterns; ++p) {
    const int count = TransferCount(ar, StepCount(p), "step count");
    if (loading) ar.CheckBytesLeft(static_cast<ULONGLONG>(count) * 4);
    for (int s = 0; s < count; ++s) {
      // Only steps within the pattern's length are stored. A count of 40 reads 40 masks, keeps the
      // first 32 and is then limited to 32 itself.
      DWORD mask = loading ? 0 : Mask(p, s);
      ar.Transfer(mask);
      if (loading) SetMask(p, s, mask);  // steps past 32 are dropped
    }
    if (loading) StoreStepCount(p, count);
  }
}

void CDrumSeq::RefreshParameters() {
  NotifyValue("Bar");
  // Parameters can share a name and NotifyValue stops at the first match, so the buttons are
  // notified in a loop of their own.
  for (const auto& p : ExtraParameters()) {
    auto* seq = dynamic_cast<parameter_sequencer*>(p.get());
    if (seq && (seq->GetName() == CString("DB") || seq->GetName() == CString("BB")))
      seq->NotifyValueChanged();
  }
}

void CDrumSeq::OnStepCountChanged(bool changed) {
  CPattSeq::OnStepCountChanged(changed);
  // Selecting the same row again is what refreshes the buttons and requests the reload after a
  // pattern change. It also sets the modified flag.
  SelectInstrument(selected_);
}

void CDrumSeq::CopyPattern(int from, int first, int last) {
  CPattSeq::CopyPattern(from, first, last);
  // The base returns no result, so its checks are repeated here. All kMaxSteps masks are copied,
  // including those beyond the pattern's length, which reappear if it is lengthened.
  if (!ValidPattern(from) || last < first) return;
  for (int p = std::max(first, 0); p <= std::min(last, kPatterns - 1); ++p)
    for (int s = 0; s < kMaxSteps; ++s) SetMask(p, s, Mask(from, s));
}

void CDrumSeq::SendToDSP(int /*pattern*/) {
  ug_step_sequencer* twin = Twin();
  if (twin == nullptr) return;
  twin->RequestReload();
  // The twin gets 1 to 300 BPM, while tempo_ keeps the value that was set: 500 stays stored and
  // plays at 300.
  const float bpm = std::clamp(tempo_, kMinBpm, kMaxBpm);
  twin->SetTempo(bpm);
}

void CDrumSeq::SetCell(int step, bool on) {
  const int p = CurrentPattern();
  if (!ValidPattern(p) || step < 0 || step >= kMaxSteps) return;
  // With row 2 selected the bit is 0x4: switching it on turns a mask of 0x2 into 0x6, and the
  // other rows stay untouched.
  const uint32_t bit = 1u << selected_;
  const uint32_t mask = Mask(p, step);
  // Called while the old mask is still in place.
  NoteEdit(CString("Change " + GetTitle().str()));
  SetMask(p, step, on ? (mask | bit) : (mask & ~bit));
  SendToDSP(p);
  SetModifiedFlag();
}

bool CDrumSeq::GetCell(int step) const {
  const int p = CurrentPattern();
  return ValidPattern(p) && (Mask(p, step) & (1u << selected_)) != 0;
}

void CDrumSeq::SelectInstrument(int row) {
  if (row < 0 || row >= kInstruments) return;
  selected_ = row;
  SetModifiedFlag();
  RefreshParameters();
  SendToDSP(CurrentPattern());
}

void CDrumSeq::ClearPattern(bool refresh) {
  CPattSeq::ClearPattern(refresh);
  const int p = CurrentPattern();
  if (ValidPattern(p))
    for (int s = 0; s < kMaxSteps; ++s) SetMask(p, s, 0);
  if (refresh) RefreshParameters();
  // The base call has already requested a reload, but before the masks were emptied, so another
  // one is needed.
  SendToDSP(p);
}

void CDrumSeq::FillBar(int pattern, MidiBar& bar) {
  // A song bar without an entry arrives here as -1 and becomes a silent bar one step long.
  if (!ValidPattern(pattern)) {
    bar.SetLength(kTicksPerStep);
    return;
  }
  BarWriter out(bar);
  const int count = StepCount(pattern);
  for (int i = 0; i < count; ++i) {
    const int32_t t = kTicksPerStep * i;
    const uint32_t mask = Mask(pattern, i);
    // Mask 0x3 is accent plus Kick: note 35 at velocity 110 instead of 90.
    const int velocity = (mask & kAccent) ? 110 : 90;
    for (int k = 1; k < kInstruments; ++k)
      if (mask & (1u << k)) out.At(t, Message(0x90, kDrumRows[k].note, velocity));
    // The note-offs need a second pass. Mixed into the first, an off at t + 1 followed by the next
    // row's on at t would give a delta of -1.
    for (int k = 1; k < kInstruments; ++k)
      if (mask & (1u << k)) out.At(t + 1, Message(0x80, kDrumRows[k].note, velocity));
  }
  bar.SetLength(count > 0 ? kTicksPerStep * count : kTicksPerStep);
}

// ---- CStepSeq2

CStepSeq2::CStepSeq2(Module_Info* type) : CPattSeq(type, kStepPanel) {
  for (int s :
       {parameter_sequencer::kStepNum, parameter_sequencer::kNote, parameter_sequencer::kVelocity,
        parameter_sequencer::kModulation, parameter_sequencer::kSlide})
    AppendExtraParameter(std::make_unique<parameter_sequencer>(this, s));
  for (int p = kPatterns - 1; p >= 0; --p) {
    // ClearPattern works on the current pattern, so each one is made current in turn. The direct
    // store avoids SetPattern, which would also notify and could edit the song.
    current_pattern_.store(p, std::memory_order_relaxed);
    ClearPattern(true);
  }
  current_pattern_.store(1, std::memory_order_relaxed);
}

// Positions out of range answer a default step. The fields are loaded one at a time, and the
// relaxed order sets no sequence between them.
CStepSeq2::Step CStepSeq2::GetStep(int pattern, int step) const {
  Step s;
  if (!ValidPattern(pattern) || step < 0 || step >= kMaxSteps) return s;
  const SharedStep& d = steps_[pattern][step];
  s.note = d.note.load(std::memory_order_relaxed);
  s.velocity = d.velocity.load(std::memory_order_relaxed);
  s.reserved = d.reserved.load(std::memory_order_relaxed);
  s.modulation = d.modulation.load(std::memory_order_relaxed);
  s.slide = d.slide.load(std::memory_order_relaxed) != 0;
  return s;
}

void CStepSeq2::SetStep(int pattern, int step, const Step& s) {
  if (!ValidPattern(pattern) || step < 0 || step >= kMaxSteps) return;
  SharedStep& d = steps_[pattern][step];
  d.note.store(s.note, std::memory_order_relaxed);
  d.velocity.store(s.velocity, std::memory_order_relaxed);
  d.reserved.store(s.reserved, std::memory_order_relaxed);
  d.modulation.store(s.modulation, std::memory_order_relaxed);
  d.slide.store(s.slide ? 1 : 0, std::memory_order_relaxed);
}

CStepSeq2::Step CStepSeq2::CurrentStepRecord() const {
  return GetStep(CurrentPattern(), current_step_);
}

void CStepSeq2::SetCurrentStepRecord(const Step& s) { SetStep(CurrentPattern(), current_step_, s); }

void CStepSeq2::Serialize(CArchive& ar) {
  CPattSeq::Serialize(ar);
  const int version = GetDocumentVersion();
  const bool loading = ar.IsLoading();
  // Four 4-byte words, plus one for slide from version 23 and one spare word in version 14 alone:
  // 20 bytes for versions 14 and 23 upwards, 16 for the others.
  const ULONGLONG step_bytes =
      16 + (version >= kSlideVersion ? 4 : 0) + (version == kSpareStepWordVersion ? 4 : 0);
  for (int p = 0; p < kPatterns; ++p) {
    const int count = TransferCount(ar, StepCount(p), "step count");
    if (loading) ar.CheckBytesLeft(static_cast<ULONGLONG>(count) * step_bytes);
    for (int i = 0; i < count; ++i) {
      Step s = loading ? Step{} : GetStep(p, i);
      // In the record modulation comes before the reserved word; this order is fixed by the stored
      // format. Records without a slide word keep the default of Step.
      ar.Transfer(s.note).Transfer(s.velocity).Transfer(s.modulation).Transfer(s.reserved);
      if (version >= kSlideVersion) ar.TransferAs<int>(s.slide);
      if (version == kSpareStepWordVersion) {
        int unused = 0;
        ar.Transfer(unused);
      }
      if (loading) SetStep(p, i, s);  // steps past 32 are dropped
    }
    if (loading) StoreStepCount(p, count);
  }
}

void CStepSeq2::NotifyStepParameters() {
  for (const char* name : {"Note", "Velocity", "Modulation", "Slide"}) NotifyValue(name);
}

void CStepSeq2::RefreshParameters() {
  NotifyValue("Bar");
  NotifyStepParameters();
}

void CStepSeq2::SetStepNum(int step) {
  current_step_ = step;
  if (CurrentPattern() >= 0) {
    // The inner max keeps the upper limit at 0 for an empty pattern, since std::clamp needs limits
    // in order. Without a pattern the number is kept as given.
    current_step_ = std::clamp(current_step_, 0, std::max(CurrentStepCount() - 1, 0));
    NotifyStepParameters();
  }
  NotifyValue("StepNum");
}

void CStepSeq2::OnStepCountChanged(bool changed) {
  CPattSeq::OnStepCountChanged(changed);
  // SetPattern ends here, so selecting another pattern moves the step cursor back to the first
  // step.
  SetStepNum(0);
  if (changed)
    for (const char* name : {"StepNum", "Note", "Velocity", "Modulation", "Slide", "StepCount"})
      NotifyEditable(name);
}

void CStepSeq2::CopyPattern(int from, int first, int last) {
  CPattSeq::CopyPattern(from, first, last);
  if (!ValidPattern(from) || last < first) return;
  for (int p = std::max(first, 0); p <= std::min(last, kPatterns - 1); ++p)
    for (int s = 0; s < kMaxSteps; ++s) SetStep(p, s, GetStep(from, s));
}

void CStepSeq2::SendToDSP(int /*pattern*/) {
  ug_step_sequencer* twin = Twin();
  if (twin == nullptr) return;
  twin->RequestReload();
  const float bpm = std::clamp(tempo_, kMinBpm, kMaxBpm);
  twin->SetTempo(bpm);
}

void CStepSeq2::SetStepCount(int count) {
  // Shortening the pattern pulls the cursor back inside: at step 12 a new count of 8 gives step 7,
  // and a count of 0 gives step 0.
  current_step_ = std::max(std::min(current_step_, count - 1), 0);
  NotifyValue("StepNum");
  CPattSeq::SetStepCount(count);
}

void CStepSeq2::ClearPattern(bool refresh) {
  // The base sets the length through the virtual SetStepCount, so the override above also adjusts
  // the step cursor.
  CPattSeq::ClearPattern(refresh);
  const int p = CurrentPattern();
  if (ValidPattern(p))
    for (int s = 0; s < kMaxSteps; ++s) SetStep(p, s, Step{});
  if (refresh) RefreshParameters();
  SendToDSP(p);
}

// Writes the bar in one pass, carrying a slid note over until a different note, a rest or the end
// of the bar releases it. Two steps of note 60, the first with slide, give one note-on at tick 0
// and one note-off at 2 * kTicksPerStep - 1.
void CStepSeq2::FillBar(int pattern, MidiBar& bar) {
  if (!ValidPattern(pattern)) {
    bar.SetLength(kTicksPerStep);
    return;
  }
  const int count = StepCount(pattern);
  if (count < 1) {
    bar.SetLength(0);
    return;
  }
  BarWriter out(bar);
  int pending = -1;  // the step whose note is held over by slide
  Step held;
  // No modulation sent yet, so a first step with a value of 0 still sends one. After that only
  // changes are sent.
  int last_modulation = -1;
  for (int i = 0; i < count; ++i) {
    const int32_t t = kTicksPerStep * i;
    const Step s = GetStep(pattern, i);
    if (s.modulation != last_modulation) {
      // Controller 1 is the modulation wheel. It goes ahead of the note at the same tick, so the
      // note starts with the new value.
      out.At(t, Message(0xB0, 1, s.modulation));
      last_modulation = s.modulation;
    }
    if (s.note >= 0) {
      // A held note of the same pitch simply goes on without a new note-on. For a different pitch
      // the new note starts before the old one ends at the same tick, so the two overlap and the
      // line stays connected.
      if (pending < 0 || held.note != s.note) {
        out.At(t, Message(0x90, s.note, s.velocity));
        if (pending >= 0) out.At(t, Message(0x80, held.note, held.velocity));
        pending = -1;
      }
      if (s.slide) {
        pending = i;
        held = s;
      } else {
        // One tick before the next step, so that a repeat of the same note is released before it
        // starts again.
        out.At(t + kTicksPerStep - 1, Message(0x80, s.note, s.velocity));
        pending = -1;
      }
    } else if (pending >= 0) {
      out.At(t, Message(0x80, held.note, held.velocity));
      pending = -1;
    }
  }
  const int32_t t_last = kTicksPerStep * (count - 1);
  if (pending >= 0) {
    // Slide on the last step isn't carried into the next bar: the note ends one tick after the
    // final step, and the bar is that one tick longer.
    out.At(t_last + kTicksPerStep + 1, Message(0x80, held.note, held.velocity));
    bar.SetLength(t_last + kTicksPerStep + 1);
  } else {
    bar.SetLength(kTicksPerStep * count);
  }
}

// ---- CStepSeq

CStepSeq::CStepSeq() { std::fill(std::begin(song_), std::end(song_), -1); }

// An entry of -1 means no pattern, so bars the record doesn't fill stay empty.
CStepSeq::CStepSeq(Module_Info* type) : CUG(type) {
  std::fill(std::begin(song_), std::end(song_), -1);
}

void CStepSeq::Serialize(CArchive& ar) {
  // The first sequencer's record is read to be played; it is not written
  // again (the editor makes the newer sequencer).
  ar.RequireLoading();
  CUG::Serialize(ar);
  const int version = GetDocumentVersion();
  int left = 0, top = 0, right = 0, bottom = 0;
  ar >> left >> top >> right >> bottom;
  panel_rect_ = CRect(left, top, right, bottom);
  const int patterns = TransferCount(ar, 0, "pattern count");
  ar >> tempo_;
  // These steps have no slide word: 16 bytes each, or 20 in version 14.
  const ULONGLONG step_bytes = 16 + (version == kSpareStepWordVersion ? 4 : 0);
  for (int p = 0; p < patterns; ++p) {
    const int count = TransferCount(ar, 0, "step count");
    ar.CheckBytesLeft(static_cast<ULONGLONG>(count) * step_bytes);
    for (int i = 0; i < count; ++i) {
      Step s;
      ar >> s.note >> s.velocity >> s.modulation >> s.reserved;
      if (version == kSpareStepWordVersion) {
        int unused = 0;
        ar >> unused;
      }
      // The tables hold 32 patterns of 32 steps. Anything beyond is read and dropped so that the
      // mode and song behind it are found at the right place.
      if (p < 32 && i < 32) steps_[p][i] = s;
    }
    if (p < 32) step_counts_[p] = std::min(count, 32);
  }
  int mode = 0;
  ar >> mode;
  mode_ = mode != 0;
  const int entries = TransferCount(ar, 0, "song length");
  ar.CheckBytesLeft(static_cast<ULONGLONG>(entries) * 4);
  for (int i = 0; i < entries; ++i) {
    int entry = 0;
    ar >> entry;
    if (i < 100) song_[i] = entry;
  }
}
