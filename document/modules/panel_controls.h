// Document halves of the panel controls that hold a value or draw
// themselves:
//   Ctl_SelfDrawing   a control with a value that draws its own area;
//   Ctl_SelfDrawing2  a module without a value that draws its own area
//                     (keeps its panel rectangle);
//   Ctl_Slider        "Slider": a double between "Lo Value" and "Hi Value",
//                     exported to the host normalised over that range;
//   Ctl_Combo         "List Entry": one value of the list of its "Choice"
//                     plug;
//   Ctl_Text          "Text Entry": a text per program; titled "Program
//                     Name" it edits the program names;
//   CSwitch           the switch modules' document class (no panel);
//   Ctl_PushButton    the obsolete "Button" (loads, shows nothing).
// The panel framework makes the drawing areas and calls the owner-drawn
// hooks here; a self-drawing control paints into the device context it is
// handed and reaches its area (size, capture, skin fonts) through the
// DrawAreaServices the framework installs. GUI thread only.
#pragma once

#include <string>

#include "document/control.h"
#include "document/draw_area_services.h"

struct OwnerDrawSize {
  int width = 100;
  int height = 100;
};

// What an owner-drawn drawing area forwards to its client. Coordinates are
// the area's client pixels. The defaults do nothing.
class hasOwnerDrawn {
 public:
  virtual ~hasOwnerDrawn() = default;
  virtual void OnLButtonDown(void* /*area*/, unsigned /*flags*/, int /*x*/, int /*y*/) {}
  virtual void OnLButtonUp(void* /*area*/, unsigned /*flags*/, int /*x*/, int /*y*/) {}
  virtual void OnMouseMove(void* /*area*/, unsigned /*flags*/, int /*x*/, int /*y*/) {}
  virtual void OnKeyDown(void* /*area*/, unsigned /*key*/, unsigned /*repeat*/,
                         unsigned /*flags*/) {}
  virtual void OnKeyUp(void* /*area*/, unsigned /*key*/, unsigned /*repeat*/, unsigned /*flags*/) {}
  virtual void OnPaint(void* /*area*/, void* /*dc*/) {}
  virtual void OnContextMenu(void* /*area*/, void* /*menu*/, int /*x*/, int /*y*/) {}
  virtual void OnDrawAreaOpened(void* /*area*/) {}
  virtual void OnDrawAreaClosed(void* /*area*/) {}
  virtual void GetDefaultSize(OwnerDrawSize& size) { size = OwnerDrawSize{}; }
};

// Height of a module title above an owner-drawn area.
constexpr int kOwnerDrawTitleHeight = 16;
// Boxes of a new owner-drawn module: the drawing area, plus the title on
// the panel.
void FitOwnerToDrawArea(CUG* module, hasOwnerDrawn* client);

class Ctl_SelfDrawing : public CControl, public hasOwnerDrawn {
  DECLARE_SERIAL(Ctl_SelfDrawing)
 public:
  Ctl_SelfDrawing() = default;
  explicit Ctl_SelfDrawing(Module_Info* type) : CControl(type) {}

  // A new module gets boxes the size of its drawing area (plus the title
  // on the panel); a loaded one keeps its stored rectangles.
  void Init(bool loaded) override;
  void OnPlugConnected(CLine2* /*wire*/) override {}
  void OnPlugDisconnected(CPlug2* /*plug*/) override {}
  void Refresh() override { Redraw(); }
  void Redraw() { CDocOb::NotifySafe(notify::kRepaint); }
};

class Ctl_SelfDrawing2 : public CUG, public hasOwnerDrawn {
  DECLARE_SERIAL(Ctl_SelfDrawing2)
 public:
  Ctl_SelfDrawing2() = default;
  explicit Ctl_SelfDrawing2(Module_Info* type) : CUG(type) {}

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  bool HasPanelView() override { return true; }
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  void OnPlugDisconnected(CPlug2* /*plug*/) override {}
  // The drawing area (windowed) in the module's panel group, the title
  // above it.
  void InitVisual(CVisualOb* visual) override;
  void Refresh() override { Redraw(); }
  void Redraw() { CDocOb::NotifySafe(notify::kRepaint); }

 private:
  CRect panel_rect_{0, 0, 10, 10};
};

class Ctl_Slider : public CControl {
  DECLARE_SERIAL(Ctl_Slider)
 public:
  Ctl_Slider();
  explicit Ctl_Slider(Module_Info* type);

  void OnPlugValueChanged(CPlug2* plug) override;
  // Two-state appearances snap to the nearer end ("Hi Value" on a tie).
  double GetPatchValue(int patch) override;
  // Wired to a ranged plug: "Hi Value" and "Lo Value" take its range.
  void AdoptPlugRange(const double range[4]) override;
  bool IsMidiControllable() override { return true; }
  bool IsHostAutomatable() override { return true; }

  // (value - lo) / (hi - lo) in 0..1, lo and hi read from the plugs now; a
  // range of zero width reads 0.
  float GetNormalised() override;
  void SetNormalised(float x) override;
  CString GetTextForNormalised(float x) override;
  bool GetFeatureInfo(int index, feature_info& info) override;

  int Appearance();
  static bool IsTwoState(int appearance);

 private:
  double PlugDouble(const char* name, plug_cache& cache, double fallback);

  plug_cache lo_, hi_, appearance_;
};

class Ctl_Combo : public CControl {
  DECLARE_SERIAL(Ctl_Combo)
 public:
  Ctl_Combo();
  explicit Ctl_Combo(Module_Info* type);

  ug_base* BuildDSP() override;
  CString GetEnumList() override;
  int AnswerPlugQuery(CPlug2* plug, CPlug2* asking, int code) override;
  bool IsMidiControllable() override { return true; }
  bool IsHostAutomatable() override { return true; }
};

class Ctl_Text : public CControl {
  DECLARE_SERIAL(Ctl_Text)
 public:
  Ctl_Text();
  explicit Ctl_Text(Module_Info* type);

  void AdoptPlugFileExtension(const CString& extension) override;
  bool IsFileName() override;
  CString GetFileExtension() override;
  // Titled "Program Name": the program names as a list, the last program
  // as the maximum.
  int GetMax() override;
  CString GetEnumList() override;
  bool IsHostAutomatable() override { return false; }
  const CString& StoredFileExtension() const { return file_extension_; }

 private:
  bool EditsProgramNames() { return GetTitle() == "Program Name"; }
  CString file_extension_{"xxx"};
};

class CSwitch : public CUG {
  DECLARE_SERIAL(CSwitch)
 public:
  CSwitch() = default;
  explicit CSwitch(Module_Info* type) : CUG(type) {}
};

class Ctl_PushButton : public CControl {
  DECLARE_SERIAL(Ctl_PushButton)
 public:
  Ctl_PushButton() { SetValueType(ControlValueType::kDouble); }
  explicit Ctl_PushButton(Module_Info* type) : CControl(type) {
    SetValueType(ControlValueType::kDouble);
  }
  void OnFeaturesChanged() override {}
};
