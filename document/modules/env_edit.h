// Ctl_Env_Edit: the document half of "Multistage Env". It keeps the envelope
// as a list of points (time in seconds from the start, level -1..1 = -10..10
// V) with at most one sustain point, stored per program as text such as
// "(0.1,1.0)S(0.4,0.8)(1.0,0.0)" ("S" before the sustain point). For its DSP
// module it turns the points into segment tables {level, rate per second,
// kind} and keeps a list of them (see envelope_segments.h); after each change
// it appends a new one and tells the module and its voice copies
// (notification 7). Its drawing area shows the envelope over a time axis
// that the user scrolls (drag on empty space) and zooms (the two buttons in
// the top-right corner, repeating while held); points are dragged, stepped
// with the arrow keys, and deleted, inserted or made the sustain point from
// their context menu. GUI thread, except NewestSegmentTable (any thread).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "document/modules/panel_controls.h"
#include "document/panel_palette.h"
#include "modules/sources/envelopes/envelope_segments.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/window.h"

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
  // Colours (0x00BBGGRR).
  static constexpr COLORREF kAxisColour = palette::kScreenAxis;
  static constexpr COLORREF kEnvelopeColour = palette::kScreenTrace;
  static constexpr COLORREF kSelectedColour = palette::kScreenSelected;
  static constexpr COLORREF kBackgroundColour = palette::kScreen;
  static constexpr COLORREF kButtonColour = palette::kScreenButton;
  // Auto modes (while a zoom button is held or a point is dragged past an
  // edge).
  enum AutoMode { kAutoNone = 0, kZoomOut = 1, kZoomIn = 2, kMoveLeft = 3, kMoveRight = 4 };
  // Keys.
  enum : unsigned {
    kKeyTab = 0x09,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28
  };
  enum : unsigned {
    kShift = ui::kKeyShift,
    kControl = ui::kKeyControl,
    kKeyWasDown = ui::kKeyWasDown
  };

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
  bool OnIdle() override;

  // hasOwnerDrawn: the drawing area.
  void OnLButtonDown(void* area, unsigned flags, int x, int y) override;
  void OnMouseMove(void* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(void* area, unsigned flags, int x, int y) override;
  void OnKeyDown(void* area, unsigned key, unsigned repeat, unsigned flags) override;
  void OnPaint(void* area, void* dc) override;
  void OnContextMenu(void* area, void* menu, int x, int y) override;
  void OnDrawAreaClosed(void* area) override;
  void GetDefaultSize(OwnerDrawSize& size) override { size = {100, 50}; }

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
  float TimeSpan() const { return span_; }
  float TimeOffset() const { return offset_; }
  int GetAutoMode() const { return auto_mode_; }

 private:
  // The index of the point whose square holds (x, y), or -1.
  int HitTest(int x, int y) const;
  void SetArea(void* area);
  void StopAuto();
  void AddParameters();
  void TellParameters();

  std::vector<std::unique_ptr<EnvelopeSegmentTable>> tables_;  // oldest first
  std::atomic<EnvelopeSegmentTable*> newest_{nullptr};
  std::vector<Point> points_;
  int selected_ = -1;
  int sustain_ = -1;
  std::vector<generic_parameter*> edit_parameters_;  // owned as extra parameters
  bool dragging_ = false;
  float span_ = 3.0f;    // seconds across the area
  float offset_ = 0.0f;  // added to every time before it is drawn
  int auto_mode_ = kAutoNone;
  int last_x_ = 0;
  int last_y_ = 0;
  float auto_step_ = 0.0f;  // seconds per auto-move step
  int width_ = 100;         // the drawing area's size
  int height_ = 50;
};
