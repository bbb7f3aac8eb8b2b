// The "Pattern Copy" dialog of the pattern sequencers: three fields, "From"
// (proposed: the current pattern), "First" and "Last" (both the pattern
// after it), each a whole number 0..32; "Copy ->" copies the From pattern
// over First..Last through the sequencer and "Close" ends the dialog. It
// covers its host window while it is up, so the panel behind takes no
// input, but it never blocks the thread: the host keeps running.
//
// GUI thread only.
#pragma once

#include <list>

#include "gui/framework/paint_object.h"

class CMyEdit;
class CPattSeq;

class dlg_pattern_copy : public CPaintObject {
 public:
  static constexpr int kLowest = 0;
  static constexpr int kHighest = 32;
  enum Field { kFrom = 0, kFirst = 1, kLast = 2 };

  // The dialog over the host window of `over`, open; null when `over` has
  // no host window or there is no sequencer. The window owns the dialog.
  static dlg_pattern_copy* Show(CVisualOb* over, CPattSeq* sequencer);

  dlg_pattern_copy(CPattSeq* sequencer, const CRect& area);
  ~dlg_pattern_copy() override;

  CMyEdit* GetField(Field f) const { return fields_[f]; }
  // The dialog's box and its buttons in the host window's space.
  CRect Box() const { return box_; }
  CRect CopyButton() const;
  CRect CloseButton() const;
  // "Copy ->": false (and the range message) when a field is not a whole
  // number within kLowest..kHighest; nothing is copied then.
  bool Copy();
  // "Close": the dialog leaves its window and is deleted.
  void End();

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  bool IsHitTarget() override { return true; }
  int GetLayer() override { return kDefaultLayer + 1000; }
  void Open() override;
  void OnDraw(CDC* dc) override;
  void DoLButtonDown(UINT flags, int x, int y) override;
  void DoLButtonUp(UINT flags, int x, int y) override;
  void DoKeyDown(UINT key, UINT repeat, UINT flags) override;

 private:
  CPattSeq* sequencer_;
  CRect box_;
  CMyEdit* fields_[3] = {};
  int pressed_ = -1;  // the button held down (0 copy, 1 close)
  std::list<CVisualOb*> children_;
};
