// The plug-in's about box: the document's about text, centred line by line
// in a read-only area, the line "VST Plugin Technology by Steinberg" and an
// "OK" button. Like the pattern-copy dialog it covers its host window while
// it is up, so the panel behind takes no input, but it never blocks the
// thread: the host keeps running. "OK", Enter, Space or Escape end it.
//
// GUI thread only.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "gui/framework/paint_object.h"

class dlg_vst_about : public CPaintObject {
 public:
  static constexpr const char* kCredit = "VST Plugin Technology by Steinberg";
  // The box's size in pixels (a smaller window gets a box of its size).
  static constexpr int kBoxWidth = 280;
  static constexpr int kBoxHeight = 250;

  // The about box over the host window of `over`, open, showing `text`; an
  // about box already up there shows the text instead. Null when `over`
  // has no host window.
  static dlg_vst_about* Show(CVisualOb* over, const CString& text);

  dlg_vst_about(const CString& text, const CRect& area);
  ~dlg_vst_about() override;

  const CString& GetText() const { return text_; }
  void SetText(const CString& text);
  // The box, its text area and its button in the host window's space.
  CRect Box() const { return box_; }
  CRect TextArea() const;
  CRect OkButton() const;
  // The text as drawn: its lines, long ones wrapped at blanks to the text
  // area's width (measured with the dialog's font), words wider than the
  // area cut. Set by painting.
  const std::vector<std::string>& Lines() const { return lines_; }
  // "OK": the dialog leaves its window and is deleted.
  void End();

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  bool IsHitTarget() override { return true; }
  int GetLayer() override { return kDefaultLayer + 1000; }
  bool CanTakeFocus() override { return true; }
  void Open() override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;

 private:
  void WrapLines(CDC& dc);

  CString text_;
  CRect box_;
  std::vector<std::string> lines_;
  bool wrapped_ = false;
  bool pressed_ = false;
  std::list<CVisualOb*> children_;
};
