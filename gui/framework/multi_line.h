// MultiLine: a windowless polyline (points relative to its own rectangle, a
// colour, a width), drawn with a solid pen and hit near its segments. It
// sits in the wire layer, behind every other object of a view.
//
// CLineWnd: the visual of a wire (CLine2) in a container view. It routes a
// polyline from the output plug's connection point to the input plug's,
// with 10-pixel stubs where the wire runs backwards or the input has more
// than one wire, re-routes when either end moves (code 35 from the wire),
// and takes the source plug's data-type colour, highlighted while either
// module is selected; a wire on a feedback path without a feedback module
// is red.
//
// GUI thread only.
#pragma once

#include <vector>

#include "gui/framework/paint_object.h"
#include "platform/gfx/device_context.h"

class CLine2;

class MultiLine : public CPaintObject {
 public:
  explicit MultiLine(CDocOb* doc_ob = nullptr);
  ~MultiLine() override;

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // Makes the rectangle the points' bounding box grown by 3 pixels left
  // and right and 7 above and below, and the points relative to it. Needs
  // at least one point.
  void Fit();
  void Open() override;
  // Nothing with fewer than two points; a selected line is twice as wide.
  void OnDraw(CDC* dc) override;
  // Within width + 2 of a segment (see vec2::PointNearSegment).
  bool HitTest(CPoint p) override;
  int GetLayer() override { return kWireLayer; }

  const std::vector<CPoint>& Points() const { return points_; }
  void SetColour(COLORREF colour) { colour_ = colour; }
  COLORREF GetColour() const { return colour_; }
  void SetWidth(int width) { width_ = width; }

 protected:
  std::vector<CPoint> points_;
  COLORREF colour_ = 0;
  int width_ = 1;
};

class CLineWnd : public MultiLine {
 public:
  // A wire within this distance of running backwards gets stubs.
  static constexpr int kStubReach = 20;
  static constexpr int kStub = 10;
  // The colour of a wire on a feedback path without a feedback module.
  static constexpr COLORREF kFeedbackColour = 0x0000FF;

  explicit CLineWnd(CLine2* wire);
  ~CLineWnd() override;

  CLine2* GetLine() const { return wire_; }
  void Open() override;
  // Code 35 from the wire while open re-routes.
  void OnNotify(Notifier* from, int code, void* data) override;
  void OnDraw(CDC* dc) override;
  // The colour the wire is drawn in now.
  COLORREF ChooseColour() const;
  // Rebuilds the points from the plugs' connection points and fits.
  void Route();

 private:
  CLine2* wire_;
};
