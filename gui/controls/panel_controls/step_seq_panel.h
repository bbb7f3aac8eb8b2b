// ctl_step_seq: the panel of the pattern sequencers. A grid that places the
// widgets of the sequencer's parameters in fixed cells: the beat lamp,
// tempo, bar, mode, pattern, step count and the "Clear" and "Copy" buttons
// on top; below them the drum sequencer's instrument buttons (two rows) and
// its sixteen step buttons, or the step sequencer's step editor. The
// widgets are bound to the parameters, so a click edits the pattern and the
// beat lamp follows the playing sequencer at each refresh.
//
// GUI thread only.
#pragma once

#include "gui/framework/layout_groups.h"

class CPattSeq;

class ctl_step_seq : public CGroup {
 public:
  // `panel_kind`: CPattSeq::kStepPanel or kDrumPanel.
  ctl_step_seq(CPattSeq* sequencer, int panel_kind);
  ~ctl_step_seq() override;

  CPattSeq* GetSequencer() const { return sequencer_; }
  // Builds the grid the first time it opens.
  void Open() override;

 private:
  void Build();

  CPattSeq* sequencer_;
  int panel_kind_;
  bool built_ = false;
};
