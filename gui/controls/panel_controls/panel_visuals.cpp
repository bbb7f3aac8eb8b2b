/*
 * Turns a panel control into the widgets that show and edit it. InitTitledControlVisual is the
 * outer step: it has InitPanelControlVisual choose a builder by the control's class, then puts a
 * title on top where one belongs. A builder creates widgets, binds them to the control and adds
 * them to the visual, placing most of them by their desired sizes. The title has to come last,
 * because it takes the rectangles already set and moves them down.
 */
#include "gui/controls/panel_controls/panel_visuals.h"

#include <algorithm>
#include <numbers>
#include <vector>

#include "document/modules/meter_controls.h"
#include "document/modules/panel_controls.h"
#include "document/modules/pattern_sequencer.h"
#include "document/modules/wave_shape_edit.h"
#include "document/plug.h"
#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "gui/controls/panel_controls/formula_editor_visual.h"
#include "gui/controls/panel_controls/module_box.h"
#include "gui/controls/panel_controls/step_seq_panel.h"
#include "gui/controls/widgets/control_mapper.h"
#include "gui/controls/widgets/list_label.h"
#include "gui/controls/widgets/my_bmp_ctrl.h"
#include "gui/controls/widgets/native_buttons.h"
#include "gui/controls/widgets/native_edit.h"
#include "gui/controls/widgets/rotary_layout.h"
#include "gui/controls/widgets/text_label.h"
#include "gui/framework/layout_groups.h"
#include "gui/framework/owner_drawn.h"
#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_font_select.h"

namespace {

// Slider appearances.
enum SliderAppearance {
  // The numbers are compared with what the slider's Appearance() answers, so they cannot be
  // reordered freely. This value builds no widget and leaves just the read-out.
  kNone = -1,
  kPlainSlider = 0,
  kVertSlider = 1,
  kHorizSlider = 2,
  kKnob = 3,
  kButton = 4,
  kToggleButton = 5,
  kPlainButton = 6,
  kSmallKnob = 7,
  kSmallButton = 8,
  kSmallToggleButton = 9,
};

constexpr int kReadoutChars = 5;

CMyBmpCtrl* SkinnedWidget(Ctl_Slider* slider, const char* bitmap, bool toggle) {
  auto* widget = new CMyBmpCtrl(bitmap, new control_mapper_bmc_param(slider));
  // Momentary and toggling buttons share one image; this flag is what tells them apart.
  widget->SetToggle(toggle);
  return widget;
}

// Whether the module's "Show Title On Panel" lets it show its title (a
// module without the plug shows it).
bool ShowsTitle(CUG* module) {
  CPlug2* plug = module->FindPlug(CString("Show Title On Panel"));
  // Only the value text "0" hides the title; any other value shows it.
  return plug == nullptr || plug->GetValueText() != "0";
}

// The caption of a two-state appearance: the control's title.
CString Caption(Ctl_Slider* slider) { return ShowsTitle(slider) ? slider->GetTitle() : CString(); }

CVisualOb* SliderWidget(Ctl_Slider* slider, int appearance) {
  switch (appearance) {
    case kPlainSlider: {
      // The native widgets are bound with SetParameter, while the skinned ones reach the slider
      // through a mapper object. In both cases the caller still has to add the widget to a visual.
      auto* track = new CMySliderCtrl();
      track->SetParameter(slider);
      return track;
    }
    case kVertSlider:
      return SkinnedWidget(slider, "vslider_med", false);
    case kHorizSlider:
      return SkinnedWidget(slider, "hslider_med", false);
    case kKnob:
      return SkinnedWidget(slider, "knob_med", false);
    case kButton:
      return SkinnedWidget(slider, "button", false);
    case kToggleButton:
      return SkinnedWidget(slider, "button", true);
    case kPlainButton: {
      auto* button = new CMyButton(Caption(slider), CRect(), nullptr);
      button->SetParameter(slider);
      return button;
    }
    case kSmallKnob:
      return SkinnedWidget(slider, "knob_sm", false);
    case kSmallButton:
      return SkinnedWidget(slider, "button_sm", false);
    case kSmallToggleButton:
      return SkinnedWidget(slider, "button_sm", true);
    default:
      return nullptr;  // "None" and values the list does not hold
  }
}

// List-entry appearances.
enum ListAppearance {
  // These are the values of the "Appearance" plug. InitListVisual tests the range with the first
  // and the last of them, so a new last entry needs that test changed as well.
  kComboBox = 0,
  kLedStack = 1,
  kLabeledLedStack = 2,
  kSelector = 3,
  kButtonStack = 4,
  kRotarySwitch = 5,
  kRotaryNoText = 6,
  kUpDownSelect = 7,
};

constexpr int kGap = 2;
// The visual's wide border.
constexpr std::uint32_t kWideBorder = 0x20;

struct Entry {
  int value;
  std::string text;
};

std::vector<Entry> Entries(generic_parameter* parameter) {
  std::vector<Entry> out;
  const CString list = parameter->GetEnumList();
  EnumListCursor it(list.str());
  // The limit of 1024 bounds the number of widgets and measurements a very long list or range can
  // cause. An entry from a range has no name, so its number becomes its text.
  for (bool more = it.First(); more && out.size() < 1024; more = it.Next())
    out.push_back(
        {it.GetValue(), it.IsRange() ? IntToString(it.GetValue()) : ListLabel(it.GetName())});
  return out;
}

// The leader lines of a rotary switch, in the colour of its labels.
class LeaderLines : public CPaintObject {
 public:
  LeaderLines(std::vector<std::vector<CPoint>> lines, COLORREF colour)
      : lines_(std::move(lines)), colour_(colour) {
    CRect box(0, 0, 0, 0);
    bool first = true;
    for (const auto& line : lines_)
      for (const CPoint& p : line) {
        if (first) box = CRect(p.x, p.y, p.x + 1, p.y + 1);
        // A rectangle's right and bottom edges lie outside it, hence the + 1: the points (3, 4)
        // and (10, 2) give the box (3, 2, 11, 5). Without any point the box stays empty.
        box = CRect(std::min<int>(box.left, p.x), std::min<int>(box.top, p.y),
                    std::max<int>(box.right, p.x + 1), std::max<int>(box.bottom, p.y + 1));
        first = false;
      }
    CVisualOb::SetRect(box);
  }
  void OnDraw(CDC* dc) override {
    const CRect r = GetRect();
    dc->SetPen(colour_);
    for (const auto& line : lines_) {
      if (line.empty()) continue;
      dc->MoveTo(line[0].x - r.left, line[0].y - r.top);
      for (std::size_t i = 1; i < line.size(); ++i)
        dc->LineTo(line[i].x - r.left, line[i].y - r.top);
    }
  }

 private:
  std::vector<std::vector<CPoint>> lines_;
  COLORREF colour_;
};

CMyBmpCtrl* EnumWidget(generic_parameter* p, const char* bitmap, int mode, const CString& match) {
  return new CMyBmpCtrl(bitmap, new control_mapper_bmc_enum(p, mode, match));
}

CMyTextLabel* EntryLabel(const std::string& text, const char* category) {
  auto* label = new CMyTextLabel(CString(text), CRect(), true);
  // The category is the name of the skin font the label is drawn and measured in.
  label->SetFontName(category);
  return label;
}

// Places `child` at (x, y) at its desired size; answers that size.
CSize Place(CVisualOb* visual, CVisualOb* child, int x, int y) {
  // Added before it is measured, because the child finds the skin, and so its font, through its
  // parent.
  visual->AddOwnedChild(child, false);
  const CSize size = child->GetDesiredSize();
  child->SetRect(CRect(x, y, x + size.cx, y + size.cy));
  return size;
}

// A label bound to the control, as wide as the longest entry.
CMyTextLabel* CurrentEntryLabel(CControl* control, const std::vector<Entry>& entries,
                                CVisualOb* visual, int x, int y) {
  auto* label = EntryLabel("", "selector_text");
  int width = 0;
  for (const Entry& e : entries) {
    // Each entry becomes the text for a moment, just to be measured. Widths of 30, 55 and 42 give
    // 55, so the label has room for whichever entry is chosen later.
    label->SetText(CString(e.text));
    width = std::max(width, static_cast<int>(label->GetDesiredSize().cx));
  }
  // Bound only now, because the loop above overwrites the text.
  label->SetParameter(control);
  visual->AddOwnedChild(label, false);
  const int height = label->GetDesiredSize().cy;
  label->SetRect(CRect(x, y, x + width, y + height));
  return label;
}

void BuildRotary(Ctl_Combo* control, CVisualOb* visual, const std::vector<Entry>& entries,
                 bool with_text) {
  auto* knob = EnumWidget(control, "switch_rotary", control_mapper_bmc_enum::kPosition, "");
  knob->SetTabIndex(1);
  std::vector<CMyTextLabel*> labels;
  std::vector<CSize> sizes;
  for (const Entry& e : entries) {
    labels.push_back(EntryLabel(e.text, "switch_label"));
    visual->AddChild(labels.back(), false);  // for the skin's font while measuring
    sizes.push_back(labels.back()->GetDesiredSize());
    // Taken out again so that the labels belong to nobody until it is known whether they will be
    // shown.
    visual->RemoveChild(labels.back());
  }
  const SkinFontInfo& font = SkinFontOf(visual->GetSkin(), "switch_label");
  visual->AddOwnedChild(knob, false);
  const CSize k = knob->GetDesiredSize();
  // Needed even without text, since the layout also fixes the angles the knob turns through.
  const RotaryLayout layout = LayOutRotarySwitch(font.size, k, sizes);
  constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
  const auto n = static_cast<float>(entries.size());
  // The knob takes its angles as parts of a full turn: where it starts and how far it sweeps. Five
  // entries have four steps between them, so steps of an eighth of a turn sweep 0.5. With one
  // entry or none the sweep is 0.
  knob->SetAnimation(layout.start_angle / kTurn,
                     n > 1.0f ? layout.step_angle * (n - 1.0f) / kTurn : 0.0f);
  std::vector<CVisualOb*> placed{knob};
  // The layout has the knob's centre at (0, 0), so labels to its left or above it have negative
  // coordinates at first.
  knob->SetRect(CRect(-k.cx / 2, -k.cy / 2, k.cx / 2, k.cy / 2));
  if (!with_text) {
    knob->SetRect(CRect(0, 0, k.cx, k.cy));
    // These labels served for measuring only. The visual does not own them, so they have to be
    // deleted here.
    for (CMyTextLabel* l : labels) delete l;
    return;
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // From here on the visual owns the label and deletes it.
    visual->AddOwnedChild(labels[i], false);
    labels[i]->SetRect(layout.labels[i]);
    placed.push_back(labels[i]);
  }
  auto* lines = new LeaderLines(layout.leaders, static_cast<COLORREF>(font.colour));
  visual->AddOwnedChild(lines, false);
  placed.push_back(lines);
  // Move everything so that the smallest left and top become 0.
  int min_x = 0, min_y = 0;
  bool first = true;
  for (CVisualOb* v : placed) {
    const CRect r = v->GetRect();
    min_x = first ? r.left : std::min<int>(min_x, r.left);
    min_y = first ? r.top : std::min<int>(min_y, r.top);
    first = false;
  }
  for (CVisualOb* v : placed) {
    CRect r = v->GetRect();
    r.OffsetRect(-min_x, -min_y);
    v->SetRect(r);
  }
}

void BuildStack(Ctl_Combo* control, CVisualOb* visual, const std::vector<Entry>& entries,
                int appearance) {
  int x0 = 0;
  // The LEDs of the other two stacks are read-only, so a step button to their left changes the
  // choice. A button 16 wide moves the column to x = 18. In a button stack the entries themselves
  // are pressed.
  if (appearance != kButtonStack) {
    auto* step = EnumWidget(control, "button_sm", control_mapper_bmc_enum::kForward, "");
    step->SetTabIndex(1);
    x0 = Place(visual, step, 0, 0).cx + kGap;
  }
  int y = 0;
  for (const Entry& e : entries) {
    // Ties the item to its entry by value and not by position, so lists with gaps in their values
    // work too.
    const CString match(IntToString(e.value));
    CMyBmpCtrl* item = appearance == kButtonStack ? EnumWidget(control, "button_sm", 0, match)
                                                  : EnumWidget(control, "led", 0, match);
    if (appearance == kButtonStack)
      item->SetToggle(true);
    else
      item->SetStyle(vstyle::kReadOnly, true);
    // The tab order follows the entries' values, which may differ from their order in the list.
    item->SetTabIndex(e.value);
    const CSize size = Place(visual, item, x0, y);
    int row = size.cy;
    if (appearance != kLedStack) {
      auto* label = EntryLabel(e.text, "selector_text");
      // The taller of the two sets the row: an LED 12 high beside a label 15 high moves the next
      // row down by 15.
      row = std::max<int>(row, Place(visual, label, x0 + size.cx + kGap, y).cy);
    }
    y += row;
  }
}

}  // namespace

void InitListVisual(Ctl_Combo* control, CVisualOb* visual) {
  const CPlug2* plug = control->FindPlug(CString("Appearance"));
  // A control without the plug gets the combo box.
  const int appearance =
      plug != nullptr ? StringToInt(const_cast<CPlug2*>(plug)->GetValueText().view()) : 0;
  if (appearance < kComboBox || appearance > kUpDownSelect) return;  // builds nothing
  visual->SetStyle(kWideBorder, true);
  const std::vector<Entry> entries = Entries(control);
  switch (appearance) {
    case kComboBox: {
      auto* combo = new CMyCombobox(CRect());
      combo->SetParameter(control);
      int longest = 2;
      for (const Entry& e : entries)
        longest = std::max<int>(longest, static_cast<int>(e.text.size()));
      // The width is kept between 4 and 14 characters: a longest entry of 3 gives 5, one of 20 is
      // cut to 12 and gives 14, and an empty list gives 4.
      combo->SetWidthInChars(std::min(longest, 12) + 2);
      Place(visual, combo, 0, 0);
      break;
    }
    case kLedStack:
    case kLabeledLedStack:
    case kButtonStack:
      BuildStack(control, visual, entries, appearance);
      break;
    case kSelector: {
      auto* step = EnumWidget(control, "button_sm", control_mapper_bmc_enum::kForward, "");
      step->SetTabIndex(1);
      const CSize size = Place(visual, step, 0, 0);
      // The label shows the current choice, and the button to its left steps through the list.
      CurrentEntryLabel(control, entries, visual, size.cx + kGap, 0);
      break;
    }
    case kUpDownSelect: {
      const CSize left = Place(visual, EnumWidget(control, "arrow_left", -1, ""), 0, 0);
      const CSize right =
          Place(visual, EnumWidget(control, "arrow_right", control_mapper_bmc_enum::kForward, ""),
                left.cx + kGap, 0);
      // Two gaps, one after each arrow: with arrows 10 wide the second starts at 12 and the label
      // at 24.
      CurrentEntryLabel(control, entries, visual, left.cx + right.cx + 2 * kGap, 0);
      break;
    }
    case kRotarySwitch:
    case kRotaryNoText:
      BuildRotary(control, visual, entries, appearance == kRotarySwitch);
      break;
    default:
      break;
  }
}

// Arranges the visual's children in one column in the order of its iterator, without gaps and each
// centred. It overwrites their positions, so it suits only visuals that are meant to be a plain
// column.
void StackWidgets(CVisualOb* visual) {
  std::vector<CVisualOb*> children;
  auto it = visual->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) children.push_back(it->CurrentItem());
  // The column is as wide as the visual or its widest child, whichever is more: in a width of 60 a
  // child 40 wide starts at x = 10.
  int width = visual->GetClientRect().Width();
  for (CVisualOb* child : children) width = std::max<int>(width, child->GetDesiredSize().cx);
  int y = 0;
  for (CVisualOb* child : children) {
    const CSize size = child->GetDesiredSize();
    const int x = std::max(0, (width - size.cx) / 2);
    child->SetRect(CRect(x, y, x + size.cx, y + size.cy));
    y += size.cy;
  }
}

void InitSliderVisual(Ctl_Slider* slider, CVisualOb* visual) {
  const int appearance = slider->Appearance();
  const bool two_state = Ctl_Slider::IsTwoState(appearance);
  CVisualOb* widget = SliderWidget(slider, appearance);
  // There is no widget for "None" or an unknown appearance; a slider that is not two-state can
  // still get its read-out below.
  if (widget != nullptr) {
    widget->SetTabIndex(1);
    visual->AddOwnedChild(widget, false);
  }
  // A skinned button carries its caption beside it; a button's value
  // needs no read-out.
  if (two_state) {
    // The plain button was given the caption as its own text, so it needs no label beside it.
    if (widget == nullptr || appearance == kPlainButton) return;
    const CSize b = widget->GetDesiredSize();
    widget->SetRect(CRect(0, 0, b.cx, b.cy));
    auto* caption = new CMyTextLabel(Caption(slider), CRect(), true);
    visual->AddOwnedChild(caption, false);
    const CSize c = caption->GetDesiredSize();
    const int x = b.cx + kGap;
    // Centres the caption on the button: 12 high beside 20 gives y = 4. A caption taller than the
    // button starts at 0.
    const int y = std::max<int>(0, (b.cy - c.cy) / 2);
    caption->SetRect(CRect(x, y, x + c.cx, y + c.cy));
    return;
  }
  CPlug2* show = slider->FindPlug(CString("Show Readout"));
  // The read-out is shown when the plug says 1 and also when the module has no such plug.
  if (show == nullptr || StringToInt(show->GetValueText().view()) == 1) {
    auto* readout = new CMyEdit(datatype::kDouble);
    readout->SetWidthInChars(kReadoutChars);
    readout->SetParameter(slider);
    // Comes after the widget, which has tab index 1.
    readout->SetTabIndex(2);
    visual->AddOwnedChild(readout, false);
  }
  StackWidgets(visual);
}

void InitTextEntryVisual(Ctl_Text* control, CVisualOb* visual) {
  visual->SetStyle(vstyle::kKeepSize, true);
  // The edit box takes the width the panel gives the control.
  auto* edit = new CMyEdit(datatype::kText);
  edit->SetParameter(control);
  edit->SetStyle(vstyle::kFillColumn, true);
  const CSize e = edit->GetDesiredSize();
  edit->SetRect(CRect(0, 0, e.cx, e.cy));
  // An ordinary text needs the edit box alone; a file name gets a browse button next to it.
  if (!control->IsFileName()) {
    visual->AddOwnedChild(edit, false);
    return;
  }
  // Side by side, no spacing; the browse button keeps its size.
  auto* row = new CGroup();
  row->SetSpacing(0, 0);
  row->SetStyle(vstyle::kOwned | vstyle::kFillColumn, true);
  edit->SetStyle(vstyle::kOwned | vstyle::kFillRow, true);  // as tall as the button
  row->AddItem(edit, 0, 0);
  auto* browse = new CMyBrowseButton();
  browse->SetParameter(control);
  // AddItem is not told about ownership, so both items carry the style themselves for the row to
  // delete them.
  browse->SetStyle(vstyle::kOwned, true);
  row->AddItem(browse, 0, 1);
  visual->AddOwnedChild(row, false);
  // Measured once both items are in and the row hangs in the visual, so their sizes and the skin
  // count.
  const CSize r = row->GetDesiredSize();
  row->SetRect(CRect(0, 0, r.cx, r.cy));
}

void InitMeterVisual(Ctl_Meter* meter, CVisualOb* visual) {
  CVisualOb* widget = nullptr;
  // The class decides the image. A meter that is neither an LED nor a peak meter has none and is
  // tested for a text display below.
  const char* bitmap = DYNAMIC_DOWNCAST(Ctl_LED, meter) != nullptr         ? "led"
                       : DYNAMIC_DOWNCAST(Ctl_PeakMeter, meter) != nullptr ? "bar_graph1"
                                                                           : nullptr;
  if (bitmap != nullptr) {
    widget = new CMyBmpCtrl(bitmap, new control_mapper_bmc_param(meter));
    // A meter shows a value and must not let the user set it.
    widget->SetStyle(vstyle::kReadOnly, true);
  } else if (DYNAMIC_DOWNCAST(Ctl_VoltMeter, meter) != nullptr) {
    auto* label = new CMyTextLabel(CString(), CRect(), false);
    label->SetBkColor(palette::kScreen);
    label->SetTextColor(palette::kScreenText);
    label->SetParameter(meter);
    label->SetStyle(vstyle::kFillColumn, true);
    widget = label;
  }
  // Other kinds of meter leave the visual empty.
  if (widget == nullptr) return;
  visual->AddOwnedChild(widget, false);
  StackWidgets(visual);
}

void AddPanelTitle(CUG* module, CVisualOb* visual) {
  // What the module shows moves down to make room.
  std::vector<CVisualOb*> shown;
  // The children are collected before the title is added, so the title is not among those moved
  // down.
  auto it = visual->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) shown.push_back(it->CurrentItem());
  CMyTextLabel* label = nullptr;
  if (ShowsTitle(module)) {
    label = new CUGWndTitle(module);
    label->SetTransparent(true);
    label->SetCentered(true);
  } else {
    // Blank text in place of a hidden title still takes up a line, so the control does not move up
    // when its title is switched off.
    label = new CMyTextLabel(CString("   "), CRect(), true);
    label->SetStyle(vstyle::kFillColumn, true);
  }
  visual->AddOwnedChild(label, false);
  const CSize t = label->GetDesiredSize();
  int width = t.cx;
  for (CVisualOb* child : shown) {
    CRect r = child->GetRect();
    // The builders must have set their rectangles by now. With a title 14 high a widget at y = 0
    // moves to 14.
    r.OffsetRect(0, t.cy);
    child->SetRect(r);
    // The title spans as far as the rightmost widget, so that centring works over the whole
    // control: a title 40 wide above widgets reaching 75 becomes 75 wide.
    width = std::max<int>(width, r.right);
  }
  label->SetRect(CRect(0, 0, width, t.cy));
}

bool InitTitledControlVisual(CDocOb* control, CVisualOb* visual) {
  const bool made = InitPanelControlVisual(control, visual);
  // Every panel control but the sequencers (their panel is their whole
  // visual) and the two-state sliders (their caption is the title) shows
  // its title above what it shows.
  auto* module = dynamic_cast<CUG*>(control);
  const bool titled = module != nullptr && dynamic_cast<CPattSeq*>(control) == nullptr &&
                      (dynamic_cast<CControl*>(control) != nullptr ||
                       DYNAMIC_DOWNCAST(Ctl_SelfDrawing2, control) != nullptr);
  auto* slider = DYNAMIC_DOWNCAST(Ctl_Slider, control);
  const bool captioned = slider != nullptr && Ctl_Slider::IsTwoState(slider->Appearance());
  // A push button gets its title even when no builder made anything for it, and the answer is then
  // true as well.
  if (titled && !captioned && (made || DYNAMIC_DOWNCAST(Ctl_PushButton, control) != nullptr)) {
    AddPanelTitle(module, visual);
    return true;
  }
  return made;
}

// Tests the classes one after the other, and the first match builds the visual and ends the
// search. A class that derives from another one tested here must therefore stand before it.
bool InitPanelControlVisual(CDocOb* control, CVisualOb* visual) {
  if (control == nullptr || visual == nullptr) return false;
  if (auto* slider = DYNAMIC_DOWNCAST(Ctl_Slider, control)) {
    InitSliderVisual(slider, visual);
    return true;
  }
  if (auto* list = DYNAMIC_DOWNCAST(Ctl_Combo, control)) {
    InitListVisual(list, visual);
    return true;
  }
  if (auto* meter = dynamic_cast<Ctl_Meter*>(control)) {
    InitMeterVisual(meter, visual);
    return true;
  }
  if (auto* text = DYNAMIC_DOWNCAST(Ctl_Text, control)) {
    InitTextEntryVisual(text, visual);
    return true;
  }
  if (auto* sequencer = dynamic_cast<CPattSeq*>(control)) {
    visual->AddOwnedChild(new ctl_step_seq(sequencer, sequencer->PanelKind()), false);
    return true;
  }
  // A control that draws itself repaints on its document object's redraw
  // notification.
  if (auto* drawn = DYNAMIC_DOWNCAST(Ctl_SelfDrawing, control)) {
    // The control is passed twice, once as the client that draws and once as the notifier whose
    // redraws the area follows.
    CreateDrawArea(drawn, static_cast<Notifier2*>(control), true, visual);
    return true;
  }
  if (auto* formula = DYNAMIC_DOWNCAST(Ctl_WaveShape2, control)) {
    InitFormulaEditorVisual(formula, visual);
    return true;
  }
  if (auto* drawn = DYNAMIC_DOWNCAST(Ctl_SelfDrawing2, control)) {
    CreateDrawArea(drawn, static_cast<Notifier2*>(control), true, visual);
    return true;
  }
  // Tells the caller that nothing was added, so it can fall back on something else.
  return false;
}
