// Slider, list entry and text entry DSP halves: per-program value stores,
// recall on program changes and panel moves, MIDI controller moves.
#include "modules/control/panel/ug_panel_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "engine/queues/msg_queue.h"
#include "engine/uplug.h"

namespace {

// Values live in per-program stores owned by the original voice, which clones reach through
// GetOriginal. A queue message writes the store first; if its program is the one shown, each voice
// is notified and recalls the value from there to its output. A program change moves
// current_program_ and recalls without a glide. Controller and host moves run the other way: the
// control takes the value, then writes it to the store and to published_ for the GUI, and drives
// its output itself.
constexpr const char* kShowTitleHelp = "Leaves control's title blank on Control Panel";
constexpr const char* kAppearanceHelp = "Sets the appearance of the control";

// Store words are plain 32-bit values: a slider keeps float bits in them, a list entry its
// integer. Only slider code may use this pair of conversions.
float FloatOfWord(int32_t word) {
  float v;
  std::memcpy(&v, &word, sizeof v);
  return v;
}

int32_t WordOfFloat(float v) {
  int32_t word;
  std::memcpy(&word, &v, sizeof word);
  return word;
}

}  // namespace

// ---- ug_panel_control

int ug_panel_control::ProgramIndex(int program) const {
  // After this, a result of -1 can only mean a refused program: with program 5 shown, -1 gives 5,
  // 127 gives 127, and 128 or -2 give -1.
  if (program == -1) program = current_program_;
  return program >= 0 && program < kControlPrograms ? program : -1;
}

// Changes the store only; no voice recalls the value until a notice or program change asks for it.
void ug_panel_control::SetProgramWord(int program, int32_t word) {
  const int i = ProgramIndex(program);
  if (i >= 0) Words()[static_cast<size_t>(i)] = word;
}

void ug_panel_control::RecallIfShown(int program) {
  if (program != current_program_) return;
  // Clones share the original's handle: each is told on its own.
  for (ug_base* voice = this; voice != nullptr; voice = voice->NextClone())
    voice->SendNotify(kNotifyValueChanged, 0);
}

void ug_panel_control::TakeProgramWord(int program, int32_t word) {
  const int i = ProgramIndex(program);
  if (i < 0) return;
  Words()[static_cast<size_t>(i)] = word;
  // Passes the resolved index, because RecallIfShown compares it directly with current_program_
  // and a raw -1 would never match.
  RecallIfShown(i);
}

void ug_panel_control::OnUiMessage(uint32_t id, ui_msg_stream* stream) {
  if (id != kMsgControlValue) {
    ug_control::OnUiMessage(id, stream);
    return;
  }
  const int32_t program = stream->ReadInt32();
  const int32_t word = stream->ReadInt32();
  // Tested after both reads, so a message that is too short leaves the store as it was.
  if (!stream->Failed()) TakeProgramWord(program, word);
}

void ug_panel_control::OnProgramChange(int channel, int program) {
  if (IgnoresProgramChange()) return;
  // A program outside the store keeps the value shown.
  if (program < 0 || program >= kControlPrograms) return;
  // Later recalls and controller moves that use -1 now address this program. When program changes
  // are ignored this line is not reached, and such moves keep writing to the old program's slot.
  current_program_ = program;
  ug_control::OnProgramChange(channel, program);
}

// ---- ug_slider

ug_slider::ug_slider() { SetFlag(UGF_NEVER_SUSPEND); }

void ug_slider::DescribePlugs(InterfaceObjectArray& list) {
  // The base adds six plugs, 0 to 5, so "Signal Out" lands on index 6 as PN_SIGNAL_OUT expects. A
  // plug added to the base or a changed order here must be matched in PlugIndex.
  ug_control::DescribePlugs(list);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_);
  list.emplace_back(&lo_, 0, "Lo Value", DR_PARAMETER, DT_FLOAT, "0", "", 0, "Minimum output value",
                    nullptr);
  list.emplace_back(&hi_, 0, "Hi Value", DR_PARAMETER, DT_FLOAT, "10", "", 0,
                    "Maximum output value", nullptr);
  list.emplace_back(&appearance_, 0, "Appearance", DR_PARAMETER, DT_ENUM, "1",
                    "None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button "
                    "(toggle),Plain Button, "
                    "Small Knob, Small Button, Small Button (Toggle)",
                    0, kAppearanceHelp, nullptr);
  list.emplace_back(&show_readout_, 0, "Show Readout", DR_PARAMETER, DT_BOOL, "1", "", 0,
                    "Adds text readout of value", nullptr);
  list.emplace_back(&show_title_, 0, "Show Title On Panel", DR_PARAMETER, DT_BOOL, "1", "", 0,
                    kShowTitleHelp, nullptr);
}

int ug_slider::Open() {
  ug_control::Open();
  output_.SetPlug(GetPlug(PN_SIGNAL_OUT));
  // Puts out the value recalled while the module was being built, with length 0 so it starts there
  // without a glide.
  output_.SetValue(SampleClock(), value_, 0);
  SetProcessRoutine(&ug_slider::OutputRoutine);
  return 0;
}

void ug_slider::Resume() {
  ug_base::Resume();
  output_.ResetStaticCountdown();
}

int ug_slider::GlideLength() const {
  if (appearance_ == 4 || appearance_ == 5 || appearance_ == 6) return 4;
  // At 44100 Hz this is 1378 samples, about 31 ms.
  return static_cast<int>(SampleRate()) / 32;
}

float ug_slider::GetValueFloat() const {
  // A range of zero width reads as the bottom.
  if (hi_ == lo_) return 0.0f;
  // value_ is a tenth of the volts that lo_ and hi_ use, hence the factor 10. A value_ of 0.25 in
  // the range 0 to 10 gives 0.25; with lo_ 10 and hi_ 0 it gives 0.75.
  const float x = (value_ * 10.0f - lo_) / (hi_ - lo_);
  return x < 0.0f ? 0.0f : x;
}

bool ug_slider::OnControllerValue(float normalised) {
  // With lo_ -5, hi_ 5 and a normalised 0.75 this gives 2.5 volts, so value_ is 0.25 while the
  // store receives 2.5.
  const float v = (lo_ + (hi_ - lo_) * normalised) * 0.1f;
  // A repeated controller position stops here and neither restarts the glide nor asks for a
  // refresh.
  if (v == value_) return false;
  value_ = v;
  // The store follows, so a later program change back recalls this value.
  SetProgramWord(-1, WordOfFloat(v * 10.0f));
  // Published before RequestGuiUpdate, so the refresh it causes finds this value.
  published_.store(WordOfFloat(v * 10.0f), std::memory_order_release);
  Wake();
  output_.SetValue(SampleClock(), value_, GlideLength());
  SetProcessRoutine(&ug_slider::OutputRoutine);
  RequestGuiUpdate();
  return true;
}

void ug_slider::RecallPatchValue(int program, bool smooth) {
  const int i = ProgramIndex(program);
  if (i < 0) return;
  value_ = FloatOfWord(Words()[static_cast<size_t>(i)]) * 0.1f;
  // Before Open the output has no plug yet, so only value_ is set; Open sends it out.
  if ((Flags() & UGF_OPEN) == 0) return;
  output_.SetValue(SampleClock(), value_, smooth ? GlideLength() : 0);
  SetProcessRoutine(&ug_slider::OutputRoutine);
}

std::string ug_slider::GetValueText() const {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value_ * 10.0f));
  return text;
}

std::string ug_slider::PublishedValueText() const {
  char text[64];
  // The published word is already in volts, unlike value_, so it is not scaled by 10.
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(FloatOfWord(published_.load())));
  return text;
}

void ug_slider::OutputRoutine(int offset, int count) {
  bool can_sleep = true;
  output_.Process(offset, count, can_sleep);
  // The routine retires itself once the output has settled, which is why whoever calls SetValue
  // must install OutputRoutine again.
  if (can_sleep) SetProcessRoutine(&ug_base::SleepRoutine);
}

// ---- ug_combobox

ug_combobox::ug_combobox() { SetFlag(UGF_NEVER_SUSPEND); }

void ug_combobox::DescribePlugs(InterfaceObjectArray& list) {
  ug_control::DescribePlugs(list);
  list.emplace_back(&choice_, 0, "Choice", DR_OUT, DT_ENUM, "", "", 0,
                    "Connect this to any input needing a list of values", nullptr);
  list.emplace_back(&appearance_, 0, "Appearance", DR_PARAMETER, DT_ENUM, "0",
                    "Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary "
                    "Switch, Rotary (No "
                    "Text), Up/Down Select",
                    0, kAppearanceHelp, nullptr);
  list.emplace_back(&show_title_, 0, "Show Title On Panel", DR_PARAMETER, DT_BOOL, "1", "", 0,
                    kShowTitleHelp, nullptr);
}

int ug_combobox::Open() {
  ug_control::Open();
  // The choice needs no work per block; changes are announced through TransmitState when they
  // happen.
  SetProcessRoutine(&ug_base::SleepRoutine);
  return 0;
}

float ug_combobox::GetValueFloat() const { return EnumValueToNormalised(ListText(), choice_); }

bool ug_combobox::OnControllerValue(float normalised) {
  const int v = EnumValueFromNormalised(ListText(), normalised);
  if (v == choice_) return false;
  choice_ = static_cast<int16_t>(v);
  // Stored as the integer itself, matching the cast in RecallPatchValue, not as float bits.
  SetProgramWord(-1, v);
  published_.store(v, std::memory_order_release);
  Wake();
  // The plug exposes choice_ directly, so the new value must be in place before the change is
  // announced.
  GetPlug(PN_CHOICE)->TransmitState(SampleClock(), ST_STATIC);
  RequestGuiUpdate();
  return true;
}

void ug_combobox::RecallPatchValue(int program, bool /*smooth*/) {
  const int i = ProgramIndex(program);
  if (i < 0) return;
  // A list value has no steps between entries, so a smooth recall jumps as well.
  choice_ = static_cast<int16_t>(Words()[static_cast<size_t>(i)]);
  GetPlug(PN_CHOICE)->TransmitState(SampleClock(), ST_STATIC);
}

std::string ug_combobox::GetValueText() const { return std::to_string(choice_); }

// ---- ug_text_entry

ug_text_entry::ug_text_entry() {
  // Reserving all 128 slots and text_ here lets later writes of up to 1024 bytes reuse the memory
  // on the audio thread.
  for (std::string& t : texts_) t.reserve(kTextCapacity);
  text_.reserve(kTextCapacity);
}

void ug_text_entry::DescribePlugs(InterfaceObjectArray& list) {
  ug_control::DescribePlugs(list);
  list.emplace_back(&text_, 0, "Text Out", DR_OUT, DT_TEXT, "0", "", 0, "", nullptr);
  list.emplace_back(&show_title_, 0, "Show Title On Panel", DR_PARAMETER, DT_BOOL, "1", "", 0,
                    kShowTitleHelp, nullptr);
}

int ug_text_entry::Open() {
  ug_control::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  return 0;
}

void ug_text_entry::SetProgramText(int program, const std::string& text) {
  const int i = ProgramIndex(program);
  if (i < 0) return;
  std::string& slot = Texts()[static_cast<size_t>(i)];
  // The limit counts bytes, not characters, and keeps the slot within its reserved capacity.
  slot.assign(text, 0, std::min(text.size(), kTextCapacity));
}

void ug_text_entry::TakeProgramText(int program, const std::string& text) {
  const int i = ProgramIndex(program);
  if (i < 0) return;
  // The store is written before the recall, since each voice reads its text back from there.
  SetProgramText(i, text);
  RecallIfShown(i);
}

void ug_text_entry::OnUiMessage(uint32_t id, ui_msg_stream* stream) {
  if (id != kMsgControlText) {
    ug_panel_control::OnUiMessage(id, stream);
    return;
  }
  const int32_t program = stream->ReadInt32();
  const int32_t count = stream->ReadInt32();
  const int i = ProgramIndex(program);
  // The length is checked against the bytes left before the slot is touched, so a bad header
  // leaves the old text in place.
  if (stream->Failed() || count < 0 || static_cast<std::size_t>(count) > stream->Remaining() ||
      i < 0)
    return;
  std::string& slot = Texts()[static_cast<size_t>(i)];
  // Within the reserved capacity: no allocation.
  const std::size_t keep = std::min(static_cast<std::size_t>(count), kTextCapacity);
  slot.resize(keep);
  for (std::size_t k = 0; k < keep; ++k) slot[k] = static_cast<char>(stream->ReadByte());
  if (stream->Failed()) {
    // A text that broke off is dropped instead of kept in part. No recall follows, so "Text Out"
    // keeps its previous text for now.
    slot.clear();
    return;
  }
  RecallIfShown(i);
}

void ug_text_entry::RecallPatchValue(int program, bool /*smooth*/) {
  const int i = ProgramIndex(program);
  if (i < 0) return;
  const std::string& stored = Texts()[static_cast<size_t>(i)];
  // Each voice copies the text into its own text_, which the plug exposes, so later writes to the
  // store do not alter the output before the next recall.
  text_.assign(stored.data(), std::min(stored.size(), kTextCapacity));
  GetPlug(PN_TEXT_OUT)->TransmitState(SampleClock(), ST_STATIC);
}
