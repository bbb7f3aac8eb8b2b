// Layout groups and borders: windowless containers that arrange other
// visuals without knowing what they are.
//   CGroup      a grid of rows and columns sized from the children's
//               desired sizes, with spacing after every row and column;
//   GroupLoose  keeps each child where it is and only sizes it;
//   CBorder     a margin (and, outside the panel view, a raised frame)
//               around one child.
//
// GUI thread only.
#pragma once

#include <list>
#include <vector>

#include "gui/framework/paint_object.h"
#include "platform/gfx/device_context.h"

// The focus goes to the child with the lowest tab index (the highest with
// `backward`); without one, `group` takes it itself. Shared by the groups
// that hand the focus on.
void FocusFirstTabChild(CPaintObject* group, const std::list<CVisualOb*>& children,
                        bool backward = false);

class CGroup : public CPaintObject {
 public:
  // Colour of the optional lines between rows and columns.
  static constexpr COLORREF kLineColour = 0xC8C8C8;

  CGroup();
  ~CGroup() override;

  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  void AddItem(CVisualOb* child, int row, int column);
  void RemoveItem(CVisualOb* child);
  void SetSpacing(int column_spacing, int row_spacing) {
    column_spacing_ = column_spacing;
    row_spacing_ = row_spacing;
  }
  int RowCount() const { return last_row_ + 1; }
  void SetFixedColumns(bool fixed) { fixed_columns_ = fixed; }
  void SetLines(bool rows, bool columns) {
    row_lines_ = rows;
    column_lines_ = columns;
  }
  const std::vector<int>& ColumnWidths() const { return column_widths_; }
  const std::vector<int>& RowHeights() const { return row_heights_; }

  CSize GetDesiredSize() override;
  void SetRect(const CRect& rect) override;
  void OnDraw(CDC* dc) override;
  void SetFocus() override { FocusFirstTabChild(this, children_); }
  void OnNotify(Notifier* from, int code, void* data) override;

 private:
  struct group_item {
    CVisualOb* child;
    int row;
    int column;
  };
  CSize Measure();

  bool fixed_columns_ = false;
  std::list<CVisualOb*> children_;
  int last_row_ = -1;
  int row_spacing_ = 4;
  int column_spacing_ = 2;
  bool row_lines_ = false;
  bool column_lines_ = false;
  std::list<group_item> items_;
  std::vector<int> column_widths_;
  std::vector<int> row_heights_;
};

class GroupLoose : public CPaintObject {
 public:
  ~GroupLoose() override;
  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_list>(children_);
  }
  CSize GetDesiredSize() override;
  void SetRect(const CRect& rect) override;
  void SetFocus() override { FocusFirstTabChild(this, children_); }

 private:
  std::list<CVisualOb*> children_;
};

class CBorder : public CPaintObject {
 public:
  // Frame colour of the light (left and top) edges.
  static constexpr COLORREF kLightEdge = 0xB4B4B4;
  // The dark (right and bottom) edges: the classic button-shadow colour.
  static constexpr COLORREF kShadowEdge = 0x808080;

  ~CBorder() override;
  std::unique_ptr<it_visual_ob> CreateChildIterator() override {
    return std::make_unique<it_visual_ob_single>(child_);
  }
  int Margin() const { return TestStyle(vstyle::kKeepSize) ? 3 : 1; }
  CSize GetDesiredSize() override;
  void SetRect(const CRect& rect) override;
  void OnDraw(CDC* dc) override;

 private:
  CVisualOb* child_ = nullptr;
};
