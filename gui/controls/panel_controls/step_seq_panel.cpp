// ctl_step_seq: see step_seq_panel.h.
#include "gui/controls/panel_controls/step_seq_panel.h"

#include <algorithm>

#include "document/modules/pattern_sequencer.h"
#include "gui/controls/widgets/control_mapper.h"
#include "gui/controls/widgets/native_buttons.h"
#include "gui/controls/widgets/text_label.h"

namespace {

constexpr int kButtonWidth = 39;
constexpr int kButtonHeight = 20;

// Adds an owned child to `group` at (row, column); tab index 0 leaves the
// child out of the tab order.
void Place(CGroup* group, CVisualOb* child, int row, int column, int tab_index = 0) {
  // Widget answers null for a parameter the sequencer lacks; skipping it here leaves that cell
  // empty, so Build needn't check each one.
  if (child == nullptr) return;
  child->SetStyle(vstyle::kOwned, true);
  if (tab_index > 0) child->SetTabIndex(tab_index);
  group->AddItem(child, row, column);
}

void PlaceLabel(CGroup* group, const char* text, int row, int column) {
  Place(group, new CMyTextLabel(CString(text), CRect(), true), row, column);
}

CVisualOb* Widget(CPattSeq* sequencer, const char* name) {
  generic_parameter* p = sequencer->Parameter(name);
  return p != nullptr ? p->CreateEditControl() : nullptr;
}

}  // namespace

ctl_step_seq::ctl_step_seq(CPattSeq* sequencer, int panel_kind)
    : sequencer_(sequencer), panel_kind_(panel_kind) {}

ctl_step_seq::~ctl_step_seq() { Close(); }

void ctl_step_seq::Open() {
  // The flag is set before Build and not cleared here, so later openings don't add a second set of
  // widgets.
  if (!built_) {
    built_ = true;
    Build();
    // The grid is made now: the panel takes at least its size and tells
    // the module's frame, which was sized before.
    const CRect r = GetRect();
    const CSize size = GetDesiredSize();
    // The panel grows but doesn't shrink, and its top left corner stays put: 200 by 50 with a
    // desired 180 by 90 becomes 200 by 90. The parent is told only when the size had to change.
    if (r.Width() < size.cx || r.Height() < size.cy) {
      SetRect(CRect(r.left, r.top, r.left + std::max<int>(r.Width(), size.cx),
                    r.top + std::max<int>(r.Height(), size.cy)));
      if (GetParent() != nullptr) GetParent()->OnChildResized(this);
    }
  }
  CGroup::Open();
}

// The groups form one column: head in row 0, second in row 1 and, for the drum panel, the steps in
// row 2. Tab indices count within a group, so the same numbers recur from group to group.
void ctl_step_seq::Build() {
  auto* head = new CGroup();
  Place(this, head, 0, 0, 1);
  auto* second = new CGroup();
  Place(this, second, 1, 0, 2);

  // No tab index is passed, so this one stays out of the tab order, which starts at "BPM".
  Place(head, Widget(sequencer_, "Beat"), 0, 0);
  PlaceLabel(head, "BPM", 1, 0);
  Place(head, Widget(sequencer_, "BPM"), 1, 1, 1);
  PlaceLabel(head, "Bar", 1, 2);
  Place(head, Widget(sequencer_, "Bar"), 1, 3, 2);
  Place(head, Widget(sequencer_, "Mode"), 1, 4, 3);
  PlaceLabel(head, "Pattern", 2, 0);
  Place(head, Widget(sequencer_, "Pattern"), 2, 1, 4);
  PlaceLabel(head, "Steps", 2, 2);
  Place(head, Widget(sequencer_, "StepCount"), 2, 3, 5);
  auto* buttons = new CGroup();
  const struct {
    const char* caption;
    int action;
  } actions[] = {{"Clear", control_mapper_bmc_menu::kClearPattern},
                 {"Copy", control_mapper_bmc_menu::kCopyPattern}};
  for (int i = 0; i < 2; ++i) {
    auto* mapper = new control_mapper_bmc_menu(actions[i].action, sequencer_, nullptr, sequencer_);
    Place(buttons,
          new CMyButton(CString(actions[i].caption), CRect(0, 0, kButtonWidth, kButtonHeight),
                        mapper),
          0, i, i + 1);
  }
  Place(head, buttons, 2, 4, 6);

  if (panel_kind_ == CPattSeq::kDrumPanel) {
    // The accent and the first eight drums in the first row, the other
    // eight in the second from column 1.
    const int half = CDrumSeq::GetInstrumentCount() / 2;
    auto* steps = new CGroup();
    steps->SetSpacing(-2, 0);  // neighbouring step buttons overlap
    Place(this, steps, 2, 0, 3);
    int instrument = 0, step = 0;
    // A widget's place comes from its parameter's rank among those of the same name. The two names
    // have separate counters, so they may be mixed in the list; other names are passed over.
    for (const auto& p : sequencer_->ExtraParameters()) {
      const CString name = p->GetName();
      if (name == "BB") {
        const int n = instrument++;
        // With half at 8, number 8 lands in row 0, column 8, and number 9 in row 1, column 1,
        // below number 1.
        Place(second, p->CreateEditControl(), n <= half ? 0 : 1, n <= half ? n : n - half, n);
      } else if (name == "DB") {
        const int n = step++;
        Place(steps, p->CreateEditControl(), 0, n, n + 1);
      }
    }
  } else {
    PlaceLabel(second, "Note", 0, 2);
    PlaceLabel(second, "Vel", 0, 3);
    PlaceLabel(second, "Mod", 0, 4);
    PlaceLabel(second, "Slide", 0, 5);
    PlaceLabel(second, "Step", 1, 0);
    const char* editors[] = {"StepNum", "Note", "Velocity", "Modulation", "Slide"};
    // Each editor sits one column right of its index to match the labels: StepNum in column 1
    // beside "Step", Note in column 2 under its heading, and so on to Slide in column 5.
    for (int i = 0; i < 5; ++i) Place(second, Widget(sequencer_, editors[i]), 1, i + 1, i + 1);
  }
}
