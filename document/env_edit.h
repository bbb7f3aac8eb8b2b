// Ctl_Env_Edit: the document half of "Multistage Env". It keeps the envelope
// as a list of points (time in seconds from the start, level -1..1 = -10..10
// V) with at most one sustain point, stored per program as text such as
// "(0.1,1.0)S(0.4,0.8)(1.0,0.0)" ("S" before the sustain point). For its DSP
// module it turns the points into segment tables {level, rate per second,
// kind} and keeps a list of them (see envelope_segments.h); after each change
// it appends a new one and tells the module and its voice copies
// (notification 7). The panel drawing comes with the panel framework; the
// editing operations on the list are here. GUI thread, except
// NewestSegmentTable (any thread).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "document/panel_controls.h"
#include "modules/sources/envelope_segments.h"

class Ctl_Env_Edit : public Ctl_SelfDrawing, public EnvelopeSegmentSource {
  DECLARE_SERIAL(Ctl_Env_Edit)
 public:
  static constexpr const char* kDefaultText = "(0.1,1.0)S(0.4,0.8)(1.0,0.0)";
  // Menu commands on a point.
  static constexpr int kCmdDeleteSegment = 34985;
  static constexpr int kCmdInsertSegment = 34986;
  static constexpr int kCmdSustainSegment = 34987;
  // The latest time a point can take.
  static constexpr float kLastTime = 999.0f;

  struct Point {
    float time;
    float level;
  };

  Ctl_Env_Edit();
  explicit Ctl_Env_Edit(Module_Info* type);
  ~Ctl_Env_Edit() override;

  void Serialize(CArchive& ar) override;
  ug_base* BuildDSP() override;
  void SendValueToDSP() override;
  void OnPatchValueChanged(bool push) override;
  void OnCommand(int command) override;

  // EnvelopeSegmentSource
  EnvelopeSegmentTable* NewestSegmentTable() override {
    return newest_.load(std::memory_order_acquire);
  }

  // The points from an envelope text (the selection keeps its index).
  void ParseText(const CString& text);
  CString WriteText() const;
  // The table the DSP module gets for the present points.
  std::vector<EnvelopeSegmentPoint> BuildSegmentTable() const;

  // Editing the selected point. Moving keeps it between its neighbours (0
  // before the first, 999 s after the last) and its level in -1..1 (0 for
  // the last point).
  void Select(int index);
  void MoveSelected(float dt, float dl);
  void DeleteSelected();
  void InsertBeforeSelected();
  void ToggleSustain();
  // The drag's end: the text of the current program follows the points.
  void StoreText();

  const std::vector<Point>& Points() const { return points_; }
  int Selected() const { return selected_; }
  int Sustain() const { return sustain_; }
  size_t TableCount() const { return tables_.size(); }

 private:
  void AddParameters();
  void TellParameters();

  std::vector<std::unique_ptr<EnvelopeSegmentTable>> tables_;  // oldest first
  std::atomic<EnvelopeSegmentTable*> newest_{nullptr};
  std::vector<Point> points_;
  int selected_ = -1;
  int sustain_ = -1;
  std::vector<generic_parameter*> edit_parameters_;  // owned as extra parameters
};
