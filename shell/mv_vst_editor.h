// The plug-in's editor: when the host opens it, the plug-in container's
// panel appears in a child window of the host's window. `mv_vst_editor` is
// the VST 2 editor object; it owns the view `CModuvaneViewVST`, which is
// both the editor's window object and the root visual of the panel. The
// view and its drawing state are made when the editor is first opened (or
// snapshot), not with the plug-in: most instances never show an editor.
//
// GUI thread only (the host's editor calls).
#pragma once

#include <memory>
#include <string>

#include "document/doc_ob.h"
#include "gui/framework/wnd_ob.h"
#include "platform/vst2/aeffeditor.h"
#include "shell/editor_messages.h"

class CContainer;
class CModuvaneAppBase;

// The window object that holds one visual (the panel of a container).
class CModuvaneViewBase : public CWndOb {
 public:
  CModuvaneViewBase() = default;
  ~CModuvaneViewBase() override;

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_single>(child_);
  }
  CSize GetDesiredSize() override;
  void SetRect(const CRect& rect) override;
  int GetViewType() override { return view_type_; }
  bool IsHitTarget() override { return true; }
  CVisualOb* GetChild() const { return child_; }

 protected:
  CVisualOb* child_ = nullptr;
  int view_type_ = kStructureView;
};

class CModuvaneViewVST : public CModuvaneViewBase {
 public:
  CModuvaneViewVST();

  // Keys no widget took: the space bar starts and stops the engine.
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  // The window colour under the panel.
  void PaintBackground(CDC* tile) override { EraseTile(tile); }
  // The message strip over the panel.
  void PaintOverlay(CDC* tile) override { messages_.Draw(tile, GetClientRect()); }
  // A press on the message strip dismisses it.
  void OnWindowLButtonDown(unsigned flags, CPoint p) override;
  void SetApp(CModuvaneAppBase* app) { app_ = app; }
  EditorMessageBar& Messages() { return messages_; }
  // Shows the messages posted since the last call (GUI thread, on idle).
  void ShowPendingMessages();

 private:
  CModuvaneAppBase* app_ = nullptr;
  EditorMessageBar messages_;
};

class mv_vst_editor : public AEffEditor {
 public:
  // `width` x `height`: the document's panel size (clamped to the surface
  // limit before anything is allocated).
  mv_vst_editor(AudioEffect* owner, CContainer* plugin, CModuvaneAppBase* app, int width,
                int height);
  ~mv_vst_editor() override;

  bool getRect(ERect** rect) override;
  bool open(void* parent) override;
  void close() override;
  void idle() override;
  bool IsOpen() const { return view_ != nullptr && view_->IsOpen(); }
  // Renders the panel off-screen (no display needed) into a PNG file; false
  // with `error` set while the editor is open or when the file cannot be
  // written.
  bool SnapshotPng(const std::string& path, std::string& error);
  // The view, made on first use.
  CModuvaneViewVST& View();
  // Whether the view was made (tests).
  bool HasView() const { return view_ != nullptr; }
  // Around an undo step: the panel lets go of the plug-in container, then
  // shows `plugin` (the container in force afterwards); an open editor
  // keeps its window.
  void DetachPanel();
  void AttachPanel(CContainer* plugin);

 private:
  ERect rect_{};
  std::unique_ptr<CModuvaneViewVST> view_;
  CContainer* plugin_;
  CModuvaneAppBase* app_;
};
