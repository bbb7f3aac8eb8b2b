// Obsolete modules: plug lists and the message.
#include "modules/control/legacy/ug_obsolete.h"

#include <string>

#include "engine/conversion.h"

// Gives retired modules their plugs and nothing to do with them. DescribePlugs lists the inputs,
// outputs and parameters that a document can connect to, and Open, shared by the switches and the
// button, runs the base class and then shows the message. None of these classes sets a process
// routine here, and the signal plugs are listed without a buffer pointer. The sample player is not
// an ug_obsolete: it extends the note source's list and so shows no message from here.
int ug_obsolete::Open() {
  const int result = ug_base::Open();
  // Comes after the base class has opened; the base result is returned whatever the message does.
  Message(kMessage);
  return result;
}

void ug_obs_USwitch_v1::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&value_, 0, "Choice", DR_IN, DT_ENUM, "0", "1,2,3,4", IO_AUDIO_INPUT_DEFAULT,
                    "", nullptr);
  list.emplace_back(nullptr, 0, "Input", DR_IN, DT_FSAMPLE, "", "", IO_NO_VOICE, "", nullptr);
  // The names run from "Output 1" to "Output 4". Each is a temporary string whose pointer is good
  // only until the end of the emplace_back statement.
  for (int k = 1; k <= 4; ++k)
    list.emplace_back(nullptr, 0, ("Output " + std::to_string(k)).c_str(), DR_OUT, DT_FSAMPLE, "",
                      "", 0, "", nullptr);
}

void ug_obs_USwitch2_v1::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&value_, 0, "Choice", DR_IN, DT_ENUM, "0", "1,2,3,4", IO_AUDIO_INPUT_DEFAULT,
                    "", nullptr);
  // The mirror image of the first switch: four numbered inputs lead to one output.
  for (int k = 1; k <= 4; ++k)
    list.emplace_back(nullptr, 0, ("Input " + std::to_string(k)).c_str(), DR_IN, DT_FSAMPLE, "", "",
                      IO_NO_VOICE, "", nullptr);
  list.emplace_back(nullptr, 0, "Output", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
}

void ug_obs_UPushButton::DescribePlugs(InterfaceObjectArray& list) {
  // Built once, at the first call, and kept until the program ends, so the pointer taken from it
  // below stays valid after this method returns.
  static const std::string controller_list(MidiControllerListText());
  list.emplace_back(&value_, 0, "Channel", DR_IN, DT_ENUM, "-1",
                    "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x3, "MIDI Channel", nullptr);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0,
                    "Use this to automate the control from a MIDI sequence", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                    "Sends MIDI controller messages when control is changed", nullptr);
  // The default "11" agrees with the initial value of controller_; change them together.
  list.emplace_back(&controller_, 0, "MIDI Controller ID", DR_PARAMETER, DT_ENUM, "11",
                    controller_list.c_str(), IO_AUDIO_INPUT_DEFAULT,
                    "Sets which MIDI controller this sends/responds to", nullptr);
  list.emplace_back(
      &ignore_program_change_, 0, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
      "Prevents this control responding to patch changes from 'Patch Select' module", nullptr);
  list.emplace_back(&nrpn_, 0, "MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", "range 0,16255", 0,
                    "Used with Controller 99 and 101 to provide user definable controllers",
                    nullptr);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Inverse Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
  // No member is bound to these two limits, so their values are not held in this class.
  list.emplace_back(nullptr, 0, "Lo Value", DR_PARAMETER, DT_FSAMPLE, "0", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Hi Value", DR_PARAMETER, DT_FSAMPLE, "10", "", 0, "", nullptr);
  list.emplace_back(&toggle_, 0, "Toggle", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "One click for ON one for OFF", nullptr);
}

void ug_sample_player::DescribePlugs(InterfaceObjectArray& list) {
  // The base plugs must come first, so that they keep the positions they have in a plain note
  // source.
  ug_notesource::DescribePlugs(list);
  list.emplace_back(&file_name_, 0, "File Name", DR_IN, DT_TEXT, "SoundFont", "sf2", IO_FILE_NAME,
                    "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)",
                    nullptr);
  list.emplace_back(nullptr, 0, "Left Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
  list.emplace_back(nullptr, 0, "Right Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", nullptr);
}
