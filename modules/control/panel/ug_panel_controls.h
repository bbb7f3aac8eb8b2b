// DSP halves of the basic panel controls:
//   ug_slider     ("Slider")      "Signal Out" glides to the control's value
//                                 (volts x 0.1);
//   ug_combobox   ("List Entry")  "Choice" carries the chosen list value;
//   ug_text_entry ("Text Entry")  "Text Out" carries the program's text.
// Each keeps its own copy of the control's value for every program: the
// document twin fills it while the module is built (GUI thread, before the
// engine runs it) and afterwards changes it only through one queue message
// per program value, so a program change is recalled on the audio thread
// without touching document memory. Voice clones read the voice-0 copy.
// Audio thread, except building.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/host_value_route.h"
#include "engine/queues/msg_queue.h"
#include "engine/smart_output.h"
#include "modules/control/panel/ug_control.h"

// Queue messages from the document twin, each one program's new value: the
// program's store takes it and, when it is the program shown, every voice
// recalls it (gliding) as after a panel move.
// To a slider or list entry: int32 program, int32 value word (float bits of
// the slider's value, the list entry's integer).
constexpr uint32_t kMsgControlValue = MessageId("cval");
// To a text entry: int32 program, int32 byte count, UTF-8.
constexpr uint32_t kMsgControlText = 0x74787463;  // "ctxt"

constexpr int kControlPrograms = 128;

// The per-program store of a control's DSP half (filled while building).
class DspProgramValues {
 public:
  virtual ~DspProgramValues() = default;
  virtual void SetProgramWord(int program, int32_t word) = 0;
  virtual void SetProgramText(int /*program*/, const std::string& /*text*/) {}
};

class ug_panel_control : public ug_control, public DspProgramValues, public HostValueSink {
 public:
  // kMsgControlValue; other ids as ug_control.
  void OnUiMessage(uint32_t id, ui_msg_stream* stream) override;
  void OnProgramChange(int channel, int program) override;
  void SetProgramWord(int program, int32_t word) override;
  // A new value word for a program (-1 the current one; others outside
  // 0..127 are refused), from a kMsgControlValue or the document twin's
  // direct call while no engine owns the module: stored, and recalled by
  // every voice when the program is the one shown.
  void TakeProgramWord(int program, int32_t word);

  // Audio thread: a value the host set (normalised), taken like a MIDI
  // controller move.
  void SetHostValue(float normalised) final { OnControllerValue(normalised); }
  // GUI thread, during the refresh the module asked for: the value it
  // took from MIDI or the host, as the document stores it.
  virtual std::string PublishedValueText() const { return {}; }

  // The program whose value the module shows (the last one recalled).
  int CurrentProgram() const { return current_program_; }
  // Building only: the program the document shows.
  void SetCurrentProgram(int program) {
    if (program >= 0 && program < kControlPrograms) current_program_ = program;
  }

 protected:
  // Program -1 = current; outside 0..127 gives -1.
  int ProgramIndex(int program) const;
  // The stored value of `program` changed: when it is the program shown,
  // every voice recalls it and offers it to MIDI (at the engine's clock
  // while it runs).
  void RecallIfShown(int program);
  std::array<int32_t, kControlPrograms>& Words() {
    return static_cast<ug_panel_control*>(GetOriginal())->words_;
  }
  const std::array<int32_t, kControlPrograms>& Words() const {
    return const_cast<ug_panel_control*>(this)->Words();
  }

  int current_program_ = 0;
  // The value word last taken from MIDI or the host, for the GUI thread.
  std::atomic<int32_t> published_{0};

 private:
  std::array<int32_t, kControlPrograms> words_{};
};

class ug_slider : public ug_panel_control {
 public:
  enum PlugIndex { PN_SIGNAL_OUT = 6, PN_LO = 7, PN_HI = 8, PN_APPEARANCE = 9 };

  ug_slider();
  ug_base* Create() override { return new ug_slider(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void Resume() override;

  float GetValueFloat() const override;
  bool OnControllerValue(float normalised) override;
  void RecallPatchValue(int program, bool smooth) override;
  std::string GetValueText() const override;
  std::string PublishedValueText() const override;

  // Samples of a glide: 4 for the button appearances, else rate / 32.
  int GlideLength() const;
  float Value() const { return value_; }
  void OutputRoutine(int offset, int count);

 private:
  float value_ = 0.0f;  // volts x 0.1
  float hi_ = 10.0f;
  float lo_ = 0.0f;
  int16_t appearance_ = 0;
  bool show_readout_ = true;
  bool show_title_ = true;
  float* out_ = nullptr;
  smart_output output_{smart_output::LINEAR, 4};
};

class ug_combobox : public ug_panel_control {
 public:
  enum PlugIndex { PN_CHOICE = 6 };

  ug_combobox();
  ug_base* Create() override { return new ug_combobox(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;

  float GetValueFloat() const override;
  bool OnControllerValue(float normalised) override;
  void RecallPatchValue(int program, bool smooth) override;
  std::string GetValueText() const override;
  std::string PublishedValueText() const override { return std::to_string(published_.load()); }

  // Building only: the list the choice steps through.
  void SetListText(const std::string& list) { list_ = list; }
  const std::string& ListText() const { return GetOriginalCombo()->list_; }
  int16_t Choice() const { return choice_; }

 private:
  const ug_combobox* GetOriginalCombo() const {
    return static_cast<const ug_combobox*>(const_cast<ug_combobox*>(this)->GetOriginal());
  }

  std::string list_;
  int16_t choice_ = 0;
  int16_t appearance_ = 0;
  bool show_title_ = true;
};

class ug_text_entry : public ug_panel_control {
 public:
  enum PlugIndex { PN_TEXT_OUT = 6 };
  // Texts longer than this are cut when they arrive through the queue (the
  // store is reserved while building so the audio thread never allocates).
  static constexpr std::size_t kTextCapacity = 1024;

  ug_text_entry();
  ug_base* Create() override { return new ug_text_entry(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnUiMessage(uint32_t id, ui_msg_stream* stream) override;

  void RecallPatchValue(int program, bool smooth) override;
  void SetProgramText(int program, const std::string& text) override;
  // A new text for a program, as TakeProgramWord.
  void TakeProgramText(int program, const std::string& text);
  const std::string& Text() const { return text_; }

 private:
  std::array<std::string, kControlPrograms>& Texts() {
    return static_cast<ug_text_entry*>(GetOriginal())->texts_;
  }

  std::string text_ = "0";
  bool show_title_ = true;
  std::array<std::string, kControlPrograms> texts_;
};
