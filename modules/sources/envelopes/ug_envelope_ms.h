// "Multistage Env": an envelope whose segments are drawn on its panel
// control instead of set by plugs. Each segment ramps from the present level
// to its point's level at its point's rate (level change per second); the
// point of kind 1 is the sustain segment, the point of kind 2 the end
// segment, whose level is held (not forced to 0). Gate handling, quick
// release and the ramps are those of ug_envelope_base. An edit on the panel
// arrives as notification 7: the module takes the newest table and goes on
// from its present level (during the sustain hold it ramps to the new
// sustain level). Audio thread, except building and Open.
#pragma once

#include "modules/sources/envelopes/envelope_segments.h"
#include "modules/sources/envelopes/ug_envelope.h"

class ug_envelope_ms : public ug_envelope_base {
 public:
  static constexpr const char* kTypeName = "Multistage Env";
  enum { PN_GATE = 0, PN_OVERALL, PN_SIGNAL_OUT, PN_IGNORE_PROGRAM_CHANGE };
  static constexpr int kSegmentsChanged = 7;

  ug_envelope_ms() = default;
  ~ug_envelope_ms() override;
  ug_base* Create() override { return new ug_envelope_ms(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;
  void OnNotify(int code, int value) override;
  void StartSegment() override;

  void LoadSegments();
  void ReloadSegments();
  // ReloadSegments when the twin has a newer table than the one held.
  void TakeNewestTable();

  int SustainSegment() const { return sustain_segment_; }
  int EndSegmentIndex() const { return end_segment_; }

 private:
  void Release();

  EnvelopeSegmentTable* table_ = nullptr;  // held (counted) table, or null
  const EnvelopeSegmentPoint* points_ = nullptr;
};
