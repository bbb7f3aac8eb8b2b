// The panels of a hosted plug-in ("VST Plugin" module):
//   CControlClient_vst1  a table of the plug-in's parameters (name, edit
//                        control, unit), for plug-ins without an editor of
//                        their own or windows that cannot hold one.
//
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "gui/framework/layout_groups.h"
#include "gui/framework/wnd_ob.h"

class Ctl_VST_Plugin;
class ParamMsgMap;

class CControlClient_vst1 : public CGroup {
 public:
  // Rows for the module's parameters that live in its programs; "Program"
  // and "Program Name" never take a row.
  explicit CControlClient_vst1(Ctl_VST_Plugin* module);
  ~CControlClient_vst1() override;

  void OnDraw(CDC* dc) override;

 private:
  std::vector<std::unique_ptr<ParamMsgMap>> name_cells_;
};

class CControlClient_vst2 : public CWndOb {
 public:
  // A plug-in that gives no editor rectangle gets a window of this side.
  static constexpr int kNoRectSide = 20;
  // The child id the editor's window has on the window systems that use one.
  static constexpr int kChildId = 88;

  explicit CControlClient_vst2(Ctl_VST_Plugin* module);
  ~CControlClient_vst2() override;

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_single>(fallback_);
  }
  CSize GetDesiredSize() override;
  void Open() override;
  void Close() override;
  void SetRect(const CRect& rect) override;
  void OnParentMoved(CPoint delta) override;
  // True while the plug-in's editor is open in this panel.
  bool EditorShown() const { return editor_shown_; }
  // The table shown instead of the editor, or null.
  CControlClient_vst1* Fallback() const;

 private:
  void CloseEditor();
  // The nearest window object above with a native window, and where this
  // panel lies in it (the frames in between are virtual windows).
  CWndOb* NativeHost();
  CRect RectInNativeHost();

  Ctl_VST_Plugin* module_;
  CVisualOb* fallback_ = nullptr;
  bool editor_shown_ = false;
};

// The panel of `module` (the editor when the plug-in has one, else the table) in a scrolling frame
// under the program strip, added owned to `visual`.
void DecorateHostedPluginPanel(Ctl_VST_Plugin* module, CVisualOb* visual);
