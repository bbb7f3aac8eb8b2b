// CPatchSelDecorator: the strip above the panel of a module that keeps
// programs: previous and next arrows, the program name with the list of
// names, the MIDI channel, and "FILE" and " COPY" buttons (framed), laid
// out in rows of 24 pixels inside a margin, a gap between neighbours, with
// the module's panel visual below them.
//
// GUI thread only.
#pragma once

#include <list>
#include <vector>

#include "gui/framework/paint_object.h"

class CUG;

class CPatchSelDecorator : public CPaintObject {
 public:
  static constexpr int kRowHeight = 24;
  static constexpr int kMargin = 4;   // around the rows
  static constexpr int kItemGap = 4;  // between neighbours in a row
  enum ItemKind { kStripControl = 0, kPanel = 1 };

  // Builds the strip controls for the parameters `module` has.
  explicit CPatchSelDecorator(CUG* module);
  ~CPatchSelDecorator() override;

  // Adds `visual` at the bottom of the z-order as an item; answers it.
  CVisualOb* AddGroupItem(CVisualOb* visual, int kind, int index);
  int ItemCount() const { return static_cast<int>(items_.size()); }
  CVisualOb* ItemAt(int i) const { return items_[static_cast<std::size_t>(i)].visual; }

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  void SetFocus() override;
  void SetRect(const CRect& rect) override;
  CSize GetDesiredSize() override;
  void RemoveChild(CVisualOb* child) override;
  void OnDraw(CDC* dc) override;
  // A container's strip draws with the container's skin, as its panel does.
  SkinInfo* GetSkin() override;

 private:
  struct GroupItem {
    CVisualOb* visual;
    int kind;
    int index;
  };
  void AddControl(CVisualOb* control);
  // Places the strip controls in rows within `width` (when `move`) and
  // answers the height they take.
  int LayOut(int width, bool move);

  CUG* module_;
  std::list<CVisualOb*> children_;
  std::vector<GroupItem> items_;
};
