// Ctl_WaveShape and Ctl_WaveShape2: the document halves of "WaveShaper" and
// "WaveShaper2". The curve is the text of the module's "shape" plug, made a
// patch parameter of the container's patch memory, so each program has its
// own curve: 11 "(x,y)" points in volts for "WaveShaper", a formula of x for
// "WaveShaper2". The DSP twin reads the same text through its plug; here the
// text is parsed into the points the editor shows (grid units 0..100, y
// downwards). The editors draw a grid of volts with the curve in green:
// "WaveShaper" its points, which the user drags (the text follows each
// move), "WaveShaper2" its formula plotted column by column. GUI thread
// only.
#pragma once

#include <memory>

#include "document/modules/panel_controls.h"
#include "document/panel_palette.h"
#include "modules/control/math_logic/wave_shape_curve.h"
#include "params/features.h"
#include "platform/gfx/device_context.h"

class Evaluator;
class PatchParameter_base;

class Ctl_WaveShape : public Ctl_SelfDrawing2 {
  DECLARE_SERIAL(Ctl_WaveShape)
 public:
  static constexpr int kShapePin = 3;  // the DSP twin's "shape"
  static constexpr const char* kDefaultPoints =
      "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)"
      "(4.0,4.0)(5.0,5.0)";
  // The format version from which the panel rectangle is stored.
  static constexpr int kPanelRectVersion = 95271;

  Ctl_WaveShape() = default;
  explicit Ctl_WaveShape(Module_Info* type) : Ctl_SelfDrawing2(type) {}

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void Delete() override;
  void BindFeaturePlug(int pin_index, CPlug2* plug) override;
  void OnFeatureChange(generic_variable* variable) override;

  virtual CString DefaultShape() { return CString(kDefaultPoints); }
  // The "shape" plug's text (empty without the plug).
  CString GetShapeText();
  // Observers (the patch parameter, so the DSP twin) hear of real changes.
  void SetShapeText(const CString& text);
  // An empty text becomes the default (whose notification loads it);
  // otherwise the points are parsed from it and the area repaints.
  void LoadShape();

  const shape_points& Points() const { return points_; }
  PatchParameter_base* GetParameter() const { return parameter_; }
  int DraggedPoint() const { return dragged_; }

  // Colours (0x00BBGGRR).
  static constexpr COLORREF kGridColour = palette::kScreenAxis;
  static constexpr COLORREF kCurveColour = palette::kScreenTrace;
  static constexpr COLORREF kBackgroundColour = palette::kScreen;

  void OnLButtonDown(void* area, unsigned flags, int x, int y) override;
  void OnMouseMove(void* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(void* area, unsigned flags, int x, int y) override;
  void OnPaint(void* area, void* dc) override;
  void OnDrawAreaClosed(void* area) override;

 protected:
  // Axes, ticks every volt and labels, the grid scaled by `scale`.
  static void DrawGrid(void* area, double scale, gfx::CDC& dc);

 private:
  shape_points points_{};
  int dragged_ = -1;
  CPoint last_mouse_;
  variable_addin<CString, MetaData_filename>* shape_ = nullptr;  // owned by its plug
  PatchParameter_base* parameter_ = nullptr;                     // owned by the patch memory
};

class Ctl_WaveShape2 : public Ctl_WaveShape {
  DECLARE_SERIAL(Ctl_WaveShape2)
 public:
  static constexpr const char* kDefaultFormula = "5 * sin(x/PI)";

  Ctl_WaveShape2();
  explicit Ctl_WaveShape2(Module_Info* type);
  ~Ctl_WaveShape2() override;

  CString DefaultShape() override { return CString(kDefaultFormula); }
  // The drawing area over a label that edits the formula.
  void InitVisual(CVisualOb* visual) override;
  // The formula plotted over the grid.
  void OnPaint(void* area, void* dc) override;

 private:
  std::unique_ptr<Evaluator> evaluator_;  // the GUI thread's own, on the document's variables
};
