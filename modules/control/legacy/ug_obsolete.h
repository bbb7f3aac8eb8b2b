// Module types of older documents ("Switch", "Switch2", "Button"), still
// registered so that such documents load with their wiring; opening one
// tells the user it is disabled, and it stays silent. The old sample player
// is a note source that allocates voices but renders nothing. Audio thread, except
// building.
#pragma once

#include <string>

#include "engine/ug_base.h"
#include "modules/control/midi/ug_notesource.h"

class ug_obsolete : public ug_base {
 public:
  static constexpr const char* kMessage =
      " This patch contains an obsolete module, it will be disabled";
  int Open() override;

 protected:
  int16_t value_ = 0;  // "Choice" or "Channel"; nothing reads it
};

class ug_obs_USwitch_v1 : public ug_obsolete {
 public:
  ug_base* Create() override { return new ug_obs_USwitch_v1(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

class ug_obs_USwitch2_v1 : public ug_obsolete {
 public:
  ug_base* Create() override { return new ug_obs_USwitch2_v1(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
};

class ug_obs_UPushButton : public ug_obsolete {
 public:
  ug_base* Create() override { return new ug_obs_UPushButton(); }
  void DescribePlugs(InterfaceObjectArray& list) override;

 private:
  int16_t controller_ = 11;
  bool ignore_program_change_ = false;
  int16_t nrpn_ = 0;
  bool toggle_ = false;
  midi_input midi_in_;
  midi_output midi_out_;
};

// "Sample Player obsolete": the note source's plugs and silent outputs.
class ug_sample_player : public ug_notesource {
 public:
  ug_base* Create() override { return new ug_sample_player(); }
  void DescribePlugs(InterfaceObjectArray& list) override;

 private:
  std::string file_name_;  // nothing reads it
};
