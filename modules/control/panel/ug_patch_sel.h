// "Patch Select" (ug_patch_sel): the program of its patch container on the
// DSP side. A program selected on the GUI side (the document twin writes it,
// then notifies code 5) or a MIDI program change reaching "MIDI In" goes out
// of "MIDI Out" as a program-change message and reaches every module of the
// container's open voices as a program-change event at the end of the
// current sub-block, which is how controls recall their stored values.
// A MIDI change also asks the twin to select the program on the GUI side.
// Audio thread, except SetProgram/GetProgram (GUI thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "modules/control/midi/ug_midi_device.h"

class ug_patch_sel : public ug_midi_device {
 public:
  static constexpr const char* kTypeName = "Patch Select";
  static constexpr int kNotifyProgramChange = 5;

  ug_base* Create() override { return new ug_patch_sel(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnNotify(int code, int value) override;
  void OnMidiData(int64_t time, uint32_t message) override;

  int GetProgram() const { return program_.load(std::memory_order_relaxed); }
  void SetProgram(int program) { program_.store(program, std::memory_order_relaxed); }

 private:
  void SendProgramChange();

  std::atomic<int> program_{0};
  midi_output midi_out_;
};
