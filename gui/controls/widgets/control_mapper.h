// Control mappers: what sits between a skinned widget and what it controls.
// The widget knows only a value 0..1 (a bitmap control shows it in percent)
// or that it was pressed; the mapper tells the widget what to show, turns
// the widget's changes into parameter changes or actions, and answers its
// tooltip and menu-command requests. The widget owns its mapper.
//
// GUI thread only: parameter changes from the engine arrive as parameter
// notifications on the GUI thread.
#pragma once

#include "params/features.h"
#include "params/generic_parameter.h"
#include "params/param_watcher.h"
#include "platform/mfc/afx.h"

class CVisualOb;
class CMyBmpCtrl;
class CUG;
class CPattSeq;

// The tooltip text of a parameter: a panel control's hint; other
// parameters (and null) have none.
CString ParameterHint(generic_parameter* parameter);

class control_mapper {
 public:
  virtual ~control_mapper() = default;
};

// The interface a bitmap widget talks to.
class control_mapper_bmc : public control_mapper {
 public:
  // The user changed the widget's value (0..1).
  virtual void OnWidgetChanged(float normalised) = 0;
  // The value the widget shall show (0..1).
  virtual float GetValue() { return 0.0f; }
  // A menu command reached the widget; `view` is the view code of the panel
  // it sits in (128 for the panel).
  virtual void OnMenuCommand(int /*view*/, int /*command*/) {}
  virtual void GetToolTipText(CString& out) { out = CString(); }

  void SetWidget(CMyBmpCtrl* widget) { widget_ = widget; }
  CMyBmpCtrl* GetWidget() const { return widget_; }
  // The visual under which a menu opens (set by a text button).
  void SetAnchor(CVisualOb* anchor) { anchor_ = anchor; }
  CVisualOb* GetAnchor() const { return anchor_; }

 protected:
  // Shows a value on the widget without calling back.
  void ShowOnWidget(float normalised);

 private:
  CMyBmpCtrl* widget_ = nullptr;
  CVisualOb* anchor_ = nullptr;
};

// A parameter's normalised value, one to one.
class control_mapper_bmc_param : public control_mapper_bmc, public ParamWatcher {
 public:
  explicit control_mapper_bmc_param(generic_parameter* parameter);
  void OnWidgetChanged(float normalised) override;
  float GetValue() override;
  void GetToolTipText(CString& out) override;
  void OnValueChanged() override;
};

// A list parameter: its position (kPosition), a step through the list
// (kForward, or any other mode with an empty match text: backward), or one
// value of the list (a non-empty match text: lit while the parameter holds
// it, so a group of them acts as radio buttons).
class control_mapper_bmc_enum : public control_mapper_bmc, public ParamWatcher {
 public:
  static constexpr int kForward = 1;
  static constexpr int kPosition = 3;

  control_mapper_bmc_enum(generic_parameter* parameter, int mode, const CString& match_text);
  void OnWidgetChanged(float normalised) override;
  float GetValue() override;
  void GetToolTipText(CString& out) override;
  void OnValueChanged() override;

 private:
  bool IsMatchMode() const { return mode_ != kPosition && !match_text_.IsEmpty(); }
  bool Matches();

  int mode_;
  CString match_text_;
};

// Runs an action of its owner module when its widget is released.
class control_mapper_bmc_menu : public control_mapper_bmc {
 public:
  enum Action {
    kShowHelp = 0,
    kProgramMenu = 1,
    kFileMenu = 2,
    kPreviousProgram = 3,
    kNextProgram = 4,
    kClearPattern = 5,
    kCopyPattern = 6,
    kCopyProgram = 7,
  };
  // Commands of the program file menu.
  static constexpr int kLoadBank = 34909;
  static constexpr int kSaveBank = 34910;
  static constexpr int kLoadProgram = 34911;
  static constexpr int kSaveProgram = 34912;
  // The module commands of the help and copy actions.
  static constexpr int kHelpCommand = 34921;
  static constexpr int kCopyProgramCommand = 32788;

  // The third argument of the original signature is not kept.
  control_mapper_bmc_menu(int action, CUG* owner, void* unused, CPattSeq* sequencer);
  void OnWidgetChanged(float normalised) override;
  void OnMenuCommand(int view, int command) override;

  // Replaces the popup of the file action (tests; a panel without a window
  // system). Answers the chosen command, 0 for none.
  using FileMenuFn = int (*)(CVisualOb* anchor);
  static void SetFileMenuHandler(FileMenuFn fn);
  // The same for the program list menu (one item per list entry, command
  // 34927 + index): answers the chosen command, 0 for none.
  using ProgramMenuFn = int (*)(CVisualOb* widget, generic_parameter* parameter);
  static void SetProgramMenuHandler(ProgramMenuFn fn);

 private:
  void StepProgram(int delta);

  int action_;
  CUG* owner_;
  CPattSeq* sequencer_;
};

// ---- feature-bound mappers ----------------------------------------------------
// The second family binds a widget through features: the widget's control
// is attached to a variable of the mapper, and the mapper acts on an event
// feature.

class control_mapper_base : public control_mapper {
 public:
  // Attaches `widget_control` to the mapper and the mapper to `event`;
  // answers whether `event` was an event.
  virtual bool Bind(generic_feature* event, generic_control* widget_control) = 0;
};

// A mapper that is itself the widget's variable (`Variable`) and reaches
// the event through its own control (`Trigger`).
template <class Variable, class Trigger>
class control_mapper2 : public control_mapper_base, public Variable, public Trigger {
 public:
  bool Bind(generic_feature* event, generic_control* widget_control) override {
    if (widget_control != nullptr) widget_control->Attach(static_cast<Variable*>(this));
    // Only an event is registered with: a feature of another kind would
    // keep a pointer to the mapper past its life.
    if (dynamic_cast<generic_event*>(event) == nullptr) return false;
    event_ = event;
    return Trigger::AttachEvent(event);
  }
  generic_feature* GetVariable() override { return Trigger::IsAttached() ? event_ : nullptr; }

 private:
  generic_feature* event_ = nullptr;
};

// Fires its event when the widget's value falls from above one half to one
// half or below (on release); a press and a repeated value do nothing.
class control_mapper_event_trig
    : public control_mapper2<variable<float, MetaData_float>, event_trigger_control> {
 public:
  void SetValue(const float& v) override {
    const bool pressed = v > 0.5f;
    value_ = v;
    if (pressed == pressed_) return;
    pressed_ = pressed;
    if (!pressed) event_trigger_control::Trigger();
  }
  bool IsPressed() const { return pressed_; }

 private:
  bool pressed_ = false;
};
