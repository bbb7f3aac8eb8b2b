// The diagnostic modules that print into a console on their panel:
// - "MIDI Monitor" (ug_midi_monitor) prints every MIDI message it receives;
// - "Monitor" (ug_monitor) passes an audio signal through unchanged and
//   prints its plug-state changes, value changes that break the state rules,
//   and every "Print Time" seconds its voltage or its count of denormal
//   samples; MIDI is printed with slightly different texts.
// Lines go to the console's line queue (lock-free, dropped and counted when
// full); without a console they are dropped. Texts are formatted into a
// buffer on the stack: the audio thread never allocates here.
// Audio thread, except building.
#pragma once

#include <cstdint>

#include "modules/control/midi/ug_midi_device.h"

class console_line_queue;

class ug_console_writer : public ug_midi_device {
 public:
  // Building (GUI thread): the console that takes the lines, or null.
  void SetConsole(console_line_queue* console) { console_ = console; }
  // One line, printf style; the panel is asked to refresh.
  void AddLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

 protected:
  // The text of a MIDI message as this module prints it.
  virtual void PrintMidi(uint32_t message) = 0;
  void OnMidiData(int64_t time, uint32_t message) override;

 private:
  console_line_queue* console_ = nullptr;
};

class ug_midi_monitor : public ug_console_writer {
 public:
  static constexpr const char* kTypeName = "MIDI Monitor";
  enum PlugIndex { PN_MIDI_IN = 0, PN_CHANNEL };

  ug_base* Create() override { return new ug_midi_monitor(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;

 protected:
  void PrintMidi(uint32_t message) override;
};

class ug_monitor : public ug_console_writer {
 public:
  static constexpr const char* kTypeName = "Monitor";
  enum PlugIndex {
    PN_MIDI_IN = 0,
    PN_CHANNEL,
    PN_SIGNAL_IN,
    PN_SIGNAL_OUT,
    PN_PRINT_TIME,
    PN_PRINT_STATE_CHANGES,
    PN_PRINT_TICK,
    PN_DISP_MODE,
    PN_TRACE_WINDOW,
    PN_OVERLOAD_TEST,
  };
  enum DisplayMode : int16_t {
    MODE_FUNC_LIST = 0,
    MODE_FUNC_CHANGES,
    MODE_IN_VOLTAGE,
    MODE_DENORMALS
  };

  ug_monitor();
  ug_base* Create() override { return new ug_monitor(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void PassThroughRoutine(int start, int count);

  int32_t DenormalCount() const { return denormals_; }
  int32_t ShownState() const { return state_shown_; }

 protected:
  void PrintMidi(uint32_t message) override;

 private:
  void PeriodicPrint();
  void PanelRefresh();
  // "  1.250 sec (11025 samps) " for a sample time.
  void FormatTimeStamp(int64_t clock, char* out, std::size_t size) const;

  int16_t display_mode_ = MODE_IN_VOLTAGE;
  int32_t state_shown_ = 0;
  int32_t last_state_shown_ = 0;
  float* in_ = nullptr;
  float* out_ = nullptr;
  int32_t denormals_ = 0;
  int32_t last_denormals_printed_ = -1;
  bool print_state_changes_ = true;
  bool print_tick_ = false;
  bool trace_window_ = false;
  bool overload_test_ = false;
  int32_t print_interval_ = 0;
  double print_time_ = 0.0;
  int32_t refresh_interval_ = 0;
  float last_printed_ = 0.0f;
  float last_input_ = 0.0f;
  int32_t rule_state_ = ST_RUN;
};
