// The multistage envelope's document half: text, points, segment tables and
// the editing operations.
#include "document/modules/env_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "document/extra_parameters.h"
#include "document/modules/plot_labels.h"
#include "engine/conversion.h"
#include "modules/sources/envelopes/ug_envelope_ms.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/menu.h"

// Keeps an editable list of envelope points in step with three other forms: the program's text,
// the segment tables read by the DSP module and the picture in the drawing area. ParseText fills
// the points from text, and mouse, key and menu handlers change them through the selected index.
// SendValueToDSP publishes a new table and then notifies the module, while the end of a drag
// writes the points back as text. HitTest and OnPaint share one mapping from time and level to
// pixels, set by span_, offset_ and the area's size, so a change to one needs the same change in
// the other.
IMPLEMENT_SERIAL(Ctl_Env_Edit, Ctl_SelfDrawing, 1)

namespace {
// A number from a document text: anything not finite reads as 0.
float FiniteNumber(std::string_view text) {
  const double v = StringToDouble(text);
  // The bound lies below the largest float, so the cast cannot overflow: 1e39 is a finite double
  // but reads as 0.
  return std::isfinite(v) && std::fabs(v) < 3.0e38 ? static_cast<float>(v) : 0.0f;
}
}  // namespace

Ctl_Env_Edit::Ctl_Env_Edit() {
  SetValueType(ControlValueType::kText);
  AddParameters();
}

Ctl_Env_Edit::Ctl_Env_Edit(Module_Info* type) : Ctl_SelfDrawing(type) {
  SetValueType(ControlValueType::kText);
  AddParameters();
  // An empty text marks a program as never edited; the call below then gives the current one the
  // default text.
  SetAllPatchesText(CString());
  OnPatchValueChanged(false);
}

Ctl_Env_Edit::~Ctl_Env_Edit() = default;

void Ctl_Env_Edit::AddParameters() {
  auto cur = std::make_unique<parameter_cug_xtra2>(
      CString("Cur Segment"), [this] { return selected_ < 0 ? 0 : selected_; },
      [this](int i) { Select(i); }, CString());
  auto rate = std::make_unique<parameter_cug_xtra2>(
      CString("Segment Rate"),
      [this]() -> double {
        if (selected_ < 0) return 0.0;
        const float before =
            selected_ > 0 ? points_[static_cast<size_t>(selected_ - 1)].time : 0.0f;
        // This is a length of time, not a slope: with points at 0.1 and 0.4 s and the second
        // selected, it reads 0.3. The first point is measured from time 0.
        return points_[static_cast<size_t>(selected_)].time - before;
      },
      [this](float v) {
        if (selected_ < 0 || !std::isfinite(v)) return;
        const float before =
            selected_ > 0 ? points_[static_cast<size_t>(selected_ - 1)].time : 0.0f;
        points_[static_cast<size_t>(selected_)].time = before + v;
      });
  auto level = std::make_unique<parameter_cug_xtra2>(
      CString("Segment Level"),
      [this]() -> double {
        // Levels are kept in -1..1 and shown in volts, so 0.8 reads as 8; the setter divides by
        // ten again.
        return selected_ < 0 ? 0.0 : points_[static_cast<size_t>(selected_)].level * 10.0;
      },
      [this](float v) {
        if (selected_ < 0 || !std::isfinite(v)) return;
        if (static_cast<size_t>(selected_) + 1 == points_.size()) return;  // the last stays at 0
        points_[static_cast<size_t>(selected_)].level = v * 0.1f;
      });
  // The raw pointers are taken before ownership moves away. Moving a unique_ptr leaves its object
  // in place, so they stay valid as long as the extra parameters live.
  edit_parameters_ = {cur.get(), rate.get(), level.get()};
  AppendExtraParameter(std::move(cur));
  AppendExtraParameter(std::move(rate));
  AppendExtraParameter(std::move(level));
}

void Ctl_Env_Edit::TellParameters() {
  for (generic_parameter* p : edit_parameters_) p->NotifyValueChanged();
}

void Ctl_Env_Edit::Serialize(CArchive& ar) {
  Ctl_SelfDrawing::Serialize(ar);
  if (ar.IsStoring()) return;
  const int i = StoreIndex(-1);
  // The points themselves are not archived here; after a load they are rebuilt from the text the
  // base class read.
  if (i >= 0) ParseText(texts_[static_cast<size_t>(i)]);
}

void Ctl_Env_Edit::ParseText(const CString& text) {
  // No selection counts as index 0, so parsing a text with at least one pair selects its first
  // point. If the new text has too few points for the old index, nothing is selected.
  const int remembered = selected_ < 0 ? 0 : selected_;
  points_.clear();
  selected_ = sustain_ = -1;
  std::string_view rest = text.view();
  while (!rest.empty()) {
    const size_t open = rest.find('(');
    const size_t comma = rest.find(',');
    const size_t close = rest.find(')');
    // A pair needs "(", "," and ")" in that order.
    if (close == std::string_view::npos || close == 0 || open == std::string_view::npos ||
        comma == std::string_view::npos || !(open < comma && comma < close))
      break;
    const float time = FiniteNumber(rest.substr(open + 1, comma - open - 1));
    const float level = FiniteNumber(rest.substr(comma + 1, close - comma - 1));
    const int index = static_cast<int>(points_.size());
    points_.push_back({time, level});
    if (index == remembered) selected_ = index;
    // After each pair the rest begins just behind its ")". In the default text the second round
    // starts at "S(0.4,0.8)", so index 1 becomes the sustain point. A later "S" replaces an
    // earlier one.
    if (rest.front() == 'S') sustain_ = index;
    rest = rest.substr(close + 1);
  }
}

CString Ctl_Env_Edit::WriteText() const {
  std::string out;
  char pair[96];
  for (size_t i = 0; i < points_.size(); ++i) {
    if (static_cast<int>(i) == sustain_) out += 'S';
    // Six decimals are written, so 0.1 becomes 0.100000 and finer differences are lost when the
    // text is parsed again.
    std::snprintf(pair, sizeof pair, "(%f,%f)", static_cast<double>(points_[i].time),
                  static_cast<double>(points_[i].level));
    out += pair;
  }
  return CString(out);
}

std::vector<EnvelopeSegmentPoint> Ctl_Env_Edit::BuildSegmentTable() const {
  std::vector<EnvelopeSegmentPoint> table;
  table.reserve(points_.size() + 1);
  double time = 0.0, level = 0.0;
  for (size_t i = 0; i < points_.size(); ++i) {
    // The floor of 0.1 ms keeps the division defined when two points share a time. For the default
    // points the rates are 1.0/0.1 = 10, 0.2/0.3 = 0.67 and 0.8/0.6 = 1.33 per second.
    const double dt = std::max(std::fabs(points_[i].time - time), 0.0001);
    const double rate = std::fabs(points_[i].level - level) / dt;
    int32_t kind = static_cast<int>(i) == sustain_ ? kSegmentSustain : kSegmentOrdinary;
    // This comes after the sustain test and overrides it, so a sustain mark on the last point does
    // not reach the table.
    if (i + 1 == points_.size()) kind = kSegmentLast;
    table.push_back({points_[i].level, static_cast<float>(rate), kind});
    time = points_[i].time;
    level = points_[i].level;
  }
  // The closing entry leads to level 0 at 10 per second. It also means the table has an entry even
  // when there are no points.
  table.push_back({0.0f, 10.0f, kSegmentLast});
  return table;
}

ug_base* Ctl_Env_Edit::BuildDSP() {
  ug_base* dsp = CUG::BuildDSP();
  // The build must come first, because SendValueToDSP returns at once while dsp_ is null.
  if (dsp != nullptr) SendValueToDSP();
  return dsp;
}

void Ctl_Env_Edit::SendValueToDSP() {
  if (dsp_ == nullptr) return;
  // Tables nobody holds, older than the two newest, are freed.
  if (tables_.size() > 2) {
    const auto keep_from = tables_.end() - 2;
    tables_.erase(std::remove_if(tables_.begin(), keep_from,
                                 [](const std::unique_ptr<EnvelopeSegmentTable>& t) {
                                   return t->holders.load(std::memory_order_acquire) == 0;
                                 }),
                  keep_from);
  }
  auto table = std::make_unique<EnvelopeSegmentTable>();
  table->points = BuildSegmentTable();
  // The points are filled in before the release store, which pairs with the acquire load in
  // NewestSegmentTable, so a reader that gets the pointer also sees the finished points. The move
  // into the list leaves the table at the same address. The notification comes last, when the new
  // table can already be fetched.
  newest_.store(table.get(), std::memory_order_release);
  tables_.push_back(std::move(table));
  NotifyDSPClones(ug_envelope_ms::kSegmentsChanged, 0);
}

void Ctl_Env_Edit::OnPatchValueChanged(bool push) {
  const int i = StoreIndex(-1);
  if (i < 0) return;
  if (texts_[static_cast<size_t>(i)].IsEmpty()) {
    // A program never edited takes the default; the points stay as shown.
    texts_[static_cast<size_t>(i)] = CString(kDefaultText);
    return;
  }
  ParseText(texts_[static_cast<size_t>(i)]);
  Ctl_SelfDrawing::OnPatchValueChanged(push);
  // A program change (no push) brings another envelope: the DSP module
  // plays it too.
  if (!push) SendValueToDSP();
  Redraw();
}

void Ctl_Env_Edit::StoreText() { SetPatchValueText(-1, WriteText()); }

void Ctl_Env_Edit::Select(int index) {
  // An index outside the list is ignored and the old selection stays, since other methods use
  // selected_ to index points_ after checking only that it is not negative.
  if (index < 0 || index >= static_cast<int>(points_.size())) return;
  selected_ = index;
  TellParameters();
}

void Ctl_Env_Edit::MoveSelected(float dt, float dl) {
  if (selected_ < 0 || !std::isfinite(dt) || !std::isfinite(dl)) return;
  const auto i = static_cast<size_t>(selected_);
  Point& p = points_[i];
  const bool last = i + 1 == points_.size();
  // A positive dl lowers the level, because callers pass distances measured down the screen. The
  // last point is set to 0 whatever dl is.
  p.level = last ? 0.0f : std::clamp(p.level - dl, -1.0f, 1.0f);
  const float before = i > 0 ? points_[i - 1].time : 0.0f;
  const float after = last ? kLastTime : points_[i + 1].time;
  // Stored times may be out of order, and clamp needs its lower bound not above its upper one,
  // hence the max. With neighbours at 0.5 and 0.4 the point is held at 0.5. In the default
  // envelope, moving the middle point by 0.8 s stops it at 1.0.
  p.time = std::clamp(p.time + dt, before, std::max(before, after));
  TellParameters();
}

void Ctl_Env_Edit::DeleteSelected() {
  if (selected_ < 0 || static_cast<size_t>(selected_) + 1 >= points_.size())
    return;  // not the last
  points_.erase(points_.begin() + selected_);
  // Indices behind the erased point move down by one: erasing point 0 while point 1 sustains
  // leaves sustain_ at 0.
  if (sustain_ == selected_)
    sustain_ = -1;
  else if (sustain_ > selected_)
    --sustain_;
  selected_ = -1;
  SendValueToDSP();
}

void Ctl_Env_Edit::InsertBeforeSelected() {
  if (selected_ < 0) return;
  const auto i = static_cast<size_t>(selected_);
  const Point before = i > 0 ? points_[i - 1] : Point{0.0f, 0.0f};
  // The new point lies halfway along the segment: between (0.1,1.0) and (0.4,0.8) it is
  // (0.25,0.9). Before the first point, the origin serves as the other end.
  const Point mid{(before.time + points_[i].time) * 0.5f, (before.level + points_[i].level) * 0.5f};
  points_.insert(points_.begin() + selected_, mid);
  // The new point takes the selected index, so both indices step up and go on naming the same
  // points as before.
  if (sustain_ >= selected_) ++sustain_;
  ++selected_;
  SendValueToDSP();
}

void Ctl_Env_Edit::ToggleSustain() {
  if (selected_ < 0) return;
  // One index holds the mark, so setting it on another point takes it from the old one.
  sustain_ = sustain_ == selected_ ? -1 : selected_;
  SendValueToDSP();
}

void Ctl_Env_Edit::OnCommand(int command) {
  // The three commands act on the selected point; OnContextMenu selects the point under the mouse
  // before it offers them.
  switch (command) {
    case kCmdDeleteSegment:
      DeleteSelected();
      break;
    case kCmdInsertSegment:
      InsertBeforeSelected();
      break;
    case kCmdSustainSegment:
      ToggleSustain();
      break;
    default:
      Ctl_SelfDrawing::OnCommand(command);
      break;
  }
}

// ---- the drawing area

namespace {
constexpr int kPointBox = 3;      // half the side of a point's square
constexpr int kZoomButtons = 24;  // width of the two zoom buttons
constexpr int kZoomHeight = 12;   // the buttons' height that takes presses
constexpr int kEdge = 10;         // a drag this near an edge moves the view
// The two factors are reciprocals (1 / 1.1 = 0.9090909), so one step in undoes one step out, apart
// from rounding.
constexpr float kZoomOutFactor = 1.1f;
constexpr float kZoomInFactor = 0.9090909f;

// The two zoom buttons at the top right of an area `width` wide.
CRect ZoomButtons(int width) {
  return CRect(width - kZoomButtons - 1, 1, width - 1, 1 + kZoomHeight - 1);
}

std::string Format(const char* format, double v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}
}  // namespace

void Ctl_Env_Edit::SetArea(void* area) {
  const CRect r = DrawAreaRect(area);
  // An empty rectangle leaves the last known size in place, so the divisions by width_ and height_
  // elsewhere do not meet a zero.
  if (r.IsRectEmpty()) return;
  width_ = r.Width();
  height_ = r.Height();
}

int Ctl_Env_Edit::HitTest(int x, int y) const {
  for (size_t i = 0; i < points_.size(); ++i) {
    // With a 100 by 50 area, a span of 3 s and no offset, the point (0.4,0.8) lies at x 13, y 5
    // and is hit from x 10 to 16. Where squares overlap, the earlier point wins.
    const int px = static_cast<int>((points_[i].time + offset_) * width_ / span_);
    const int py = static_cast<int>(height_ / 2 - points_[i].level * height_ / 2);
    if (x >= px - kPointBox && x < px + kPointBox + 1 && y >= py - kPointBox &&
        y < py + kPointBox + 1)
      return static_cast<int>(i);
  }
  return -1;
}

void Ctl_Env_Edit::StopAuto() {
  auto_mode_ = kAutoNone;
  CancelIdle();
}

void Ctl_Env_Edit::OnLButtonDown(void* area, unsigned, int x, int y) {
  SetArea(area);
  auto_mode_ = kAutoNone;
  last_x_ = x;
  last_y_ = y;
  dragging_ = false;
  // OnMouseMove ignores movement without capture, so both dragging and scrolling depend on this
  // call.
  if (DrawAreaServices* services = GetDrawAreaServices()) services->SetCapture(area);
  const int hit = HitTest(x, y);
  if (hit >= 0) {
    dragging_ = true;
    if (hit != selected_) {
      Select(hit);
      Redraw();
    }
    // Five pixels' worth of time, fixed when the point is pressed: 0.15 s for a span of 3 s across
    // 100 pixels.
    auto_step_ = span_ * 5.0f / static_cast<float>(width_);
    return;
  }
  if (y < kZoomHeight && x > width_ - kZoomButtons) {
    // The right half zooms out and the left half zooms in. In an area 100 wide, x from 77 to 88
    // zooms in and from 89 on zooms out.
    if (x > width_ - kZoomButtons / 2) {
      auto_mode_ = kZoomOut;
      span_ *= kZoomOutFactor;
    } else {
      auto_mode_ = kZoomIn;
      span_ *= kZoomInFactor;
    }
    Redraw();
    QueueIdle();  // the step repeats while the button is held
  }
}

void Ctl_Env_Edit::OnMouseMove(void* area, unsigned, int x, int y) {
  DrawAreaServices* services = GetDrawAreaServices();
  if (services == nullptr || !services->HasCapture(area)) return;
  SetArea(area);
  const float w = static_cast<float>(width_);
  if (!dragging_) {
    // Scrolling; at most 10 pixels' worth of time before the start.
    offset_ -= static_cast<float>(last_x_ - x) * span_ / w;
    offset_ = std::min(offset_, span_ * kEdge / w);
    Redraw();
    last_x_ = x;
    last_y_ = y;
    return;
  }
  // The mode starts only when the mouse crosses into the edge zone, for example from x 10 to x 9,
  // so further moves inside the zone do not queue idle work again. Coming back past x 10 ends it;
  // exactly at 10 the mode is left alone.
  if (x < kEdge && last_x_ > kEdge - 1) {
    auto_mode_ = kMoveLeft;
    QueueIdle();
  } else if (x > width_ - kEdge && last_x_ < width_ - kEdge + 1) {
    auto_mode_ = kMoveRight;
    QueueIdle();
  } else if (x > kEdge && x < width_ - kEdge + 1) {
    auto_mode_ = kAutoNone;
  }
  if (selected_ >= 0) {
    const float time = points_[static_cast<size_t>(selected_)].time;
    // Sideways the point is sent to the mouse's own time: x 50 of 100 with a span of 3 s and no
    // offset means 1.5 s, less the point's present time. Vertically only the distance since the
    // last move counts, and half the area's height is one full unit of level.
    MoveSelected(static_cast<float>(x) * span_ / w - offset_ - time,
                 static_cast<float>(y - last_y_) / (static_cast<float>(height_) * 0.5f));
  }
  Redraw();
  last_x_ = x;
  last_y_ = y;
  // The DSP module gets a new table on each move of a drag, while the program's text waits for the
  // button to be released.
  SendValueToDSP();
  TellParameters();
}

void Ctl_Env_Edit::OnLButtonUp(void* area, unsigned, int, int) {
  StopAuto();
  if (DrawAreaServices* services = GetDrawAreaServices(); services && services->HasCapture(area))
    services->ReleaseCapture();
  // Scrolling and zooming change only the view, so there is no text to store after them.
  if (!dragging_) return;
  dragging_ = false;
  Redraw();
  StoreText();
}

void Ctl_Env_Edit::OnDrawAreaClosed(void* area) {
  StopAuto();
  if (DrawAreaServices* services = GetDrawAreaServices(); services && services->HasCapture(area))
    services->ReleaseCapture();
  dragging_ = false;
}

bool Ctl_Env_Edit::OnIdle() {
  // One call makes one step of the current mode. False is returned only when no mode is set.
  switch (auto_mode_) {
    case kZoomOut:
      span_ *= kZoomOutFactor;
      break;
    case kZoomIn:
      span_ *= kZoomInFactor;
      break;
    case kMoveLeft:
    case kMoveRight: {
      if (selected_ < 0) return true;
      const auto i = static_cast<size_t>(selected_);
      Point& p = points_[i];
      float moved = 0.0f;
      if (auto_mode_ == kMoveLeft) {
        const float before = i > 0 ? points_[i - 1].time : 0.0f;
        // The step is cut to the room left before the neighbour; the inner max gives 0 if the
        // times are out of order, so the point is not pushed the wrong way.
        moved = -std::min(auto_step_, std::max(p.time - before, 0.0f));
      } else {
        const float after = i + 1 < points_.size() ? points_[i + 1].time : kLastTime;
        moved = std::min(auto_step_, std::max(after - p.time, 0.0f));
      }
      if (moved == 0.0f) return true;  // can't move: the mode stays
      p.time += moved;
      offset_ -= moved;  // the point stays under the mouse
      TellParameters();
      break;
    }
    default:
      return false;
  }
  Redraw();
  return true;
}

void Ctl_Env_Edit::OnKeyDown(void* area, unsigned key, unsigned, unsigned flags) {
  // A repeat from a held key is ignored, so each press makes one step.
  if ((flags & kKeyWasDown) != 0 || selected_ < 0) return;
  SetArea(area);
  switch (key) {
    case kKeyTab: {
      // Tab goes forward and, with Shift or Control, back. It stops at either end without wrapping
      // round.
      const int next = (flags & (kShift | kControl)) != 0 ? selected_ - 1 : selected_ + 1;
      if (next < 0 || next >= static_cast<int>(points_.size())) return;
      Select(next);
      Redraw();
      return;
    }
    case kKeyLeft:
    case kKeyRight: {
      // One pixel's worth of time: 0.03 s for 3 s across 100 pixels.
      const float step = span_ / static_cast<float>(width_);
      MoveSelected(key == kKeyLeft ? -step : step, 0.0f);
      break;
    }
    case kKeyUp:
    case kKeyDown: {
      // One pixel's worth of level, 0.04 in an area 50 high. Up passes a negative value because
      // MoveSelected subtracts it.
      const float step = 1.0f / (static_cast<float>(height_) / 2.0f);
      MoveSelected(0.0f, key == kKeyUp ? -step : step);
      break;
    }
    default:
      return;
  }
  Redraw();
}

void Ctl_Env_Edit::OnContextMenu(void* area, void* menu_ptr, int x, int y) {
  auto* menu = static_cast<CMenu*>(menu_ptr);
  if (menu == nullptr) return;
  SetArea(area);
  const int hit = HitTest(x, y);
  if (hit < 0) return;
  if (hit != selected_) {
    Select(hit);
    Redraw();
  }
  // DeleteSelected refuses the last point, so the menu does not offer it there.
  if (static_cast<size_t>(hit) + 1 < points_.size())
    menu->AppendItem(kCmdDeleteSegment, "Del Segment");
  menu->AppendItem(kCmdInsertSegment, "Ins Segment");
  menu->AppendItem(kCmdSustainSegment, "Sustain Seg", hit == sustain_);
}

void Ctl_Env_Edit::OnPaint(void* area, void* dc_ptr) {
  auto* dc = static_cast<gfx::CDC*>(dc_ptr);
  if (dc == nullptr) return;
  SetArea(area);
  const int w = width_, h = height_;
  const double px = w / static_cast<double>(span_);  // pixels per second
  dc->SaveDC();
  dc->SetPen(kAxisColour, 1);
  dc->MoveTo(0, h / 2);
  dc->LineTo(w, h / 2);
  dc->MoveTo(w / 2, 0);
  dc->LineTo(w / 2, h);

  // Time ticks; the level labels first, then a time label every few ticks
  // where it fits. The zoom buttons keep their corner.
  if (DrawAreaServices* services = GetDrawAreaServices()) services->SelectFont(area, "tty", *dc);
  PlotLabels labels(*dc, CRect(0, 0, w, h), kBackgroundColour);
  labels.KeepOut(ZoomButtons(w));
  // A label's middle lies at its level: in an area 50 high, 10 is centred on y 0 and 5 on about y
  // 12.
  for (const int v : {10, -10, 5, -5}) {  // 0 is where the time axis runs
    const std::string text = Format("%2.1f", v);
    const CSize size = labels.Extent(text);
    labels.Place(text, w / 2 + 3, static_cast<int>(h / 2 - v * h * 0.05) - size.cy / 2);
  }
  const bool fine = px > 400.0;
  // The fine step starts above 400 pixels per second, where ticks 0.01 s apart are still more than
  // 4 pixels from each other.
  const double step = fine ? 0.01 : 0.1;
  const char* format = fine ? "%2.2f" : "%2.1f";
  // Labels come about 50 pixels or more apart, in multiples of five ticks where possible. At 33.3
  // pixels per second a tick is 3.3 pixels, so every 15th gets a label. At 400 the division gives
  // 0, and the max makes it every tick.
  const int label_every = std::max(1, 5 * ((static_cast<int>(50.0 / (step * px)) + 3) / 5));
  for (int n = 0;; ++n) {
    const double t = n * step;
    const double xd = (t + offset_) * px;
    // Counting starts at time 0 even when that is scrolled far off to the left, so the limit on n
    // bounds the work as well as the right edge does.
    if (xd >= w || n > 100000) break;
    const int x = static_cast<int>(xd);
    const int half = n % 10 == 0 ? 4 : 2;
    dc->MoveTo(x, h / 2 - half);
    dc->LineTo(x, h / 2 + half);
    // A tick up to 50 pixels left of the area still gets its label, since the text may reach into
    // view.
    if (n % label_every == 0 && x >= -50) {
      const std::string text = Format(format, t);
      const CSize size = labels.Extent(text);
      labels.Place(text, x - size.cx / 2, h / 2 - 4 - PlotLabels::kGutter - size.cy);
    }
  }
  // This comes before the envelope and the buttons are drawn, so they lie on top of the labels.
  labels.Draw();

  // The envelope; the selected point's segment in white.
  CPoint from(static_cast<int>(offset_ * px), h / 2);
  // The line starts on the axis at time 0, and each point's colour also covers the segment leading
  // up to it.
  for (size_t i = 0; i < points_.size(); ++i) {
    const COLORREF colour = static_cast<int>(i) == selected_ ? kSelectedColour : kEnvelopeColour;
    const CPoint to(static_cast<int>((points_[i].time + offset_) * px),
                    static_cast<int>(h / 2 - points_[i].level * h / 2));
    dc->SetPen(colour, 1);
    dc->MoveTo(from.x, from.y);
    dc->LineTo(to.x, to.y);
    const CRect box(to.x - kPointBox, to.y - kPointBox, to.x + kPointBox, to.y + kPointBox);
    dc->FrameRect(box, colour);
    if (static_cast<int>(i) == sustain_) {
      // A small "S" of lines, above the point unless that leaves the area.
      const int top = box.top <= 7 ? box.bottom + 2 : box.top - 8;
      const int l = to.x - 2, r = to.x + 2;
      dc->MoveTo(r, top);
      dc->LineTo(l, top);
      dc->LineTo(l, top + 3);
      dc->LineTo(r, top + 3);
      dc->LineTo(r, top + 6);
      dc->LineTo(l - 1, top + 6);
    }
    from = to;
  }

  // The zoom buttons: zoom in ("+") on the left, zoom out ("-") on the right.
  const CRect buttons = ZoomButtons(w);
  // Each button takes half the shared rectangle: in an area 100 wide, the left one spans 75 to 87
  // and the right one 87 to 99.
  const CRect in(buttons.left, buttons.top, buttons.left + kZoomButtons / 2, buttons.bottom);
  const CRect out(in.right, in.top, buttons.right, in.bottom);
  for (const CRect& b : {in, out}) {
    dc->FillSolidRect(b, kButtonColour);
    dc->FrameRect(b, kEnvelopeColour);
  }
  dc->SetPen(kEnvelopeColour, 1);
  const int cy = in.top + 5;
  dc->MoveTo(in.left + 3, cy);
  dc->LineTo(in.right - 3, cy);
  dc->MoveTo(in.left + 6, in.top + 2);
  dc->LineTo(in.left + 6, in.bottom - 2);
  dc->MoveTo(out.left + 3, cy);
  dc->LineTo(out.right - 3, cy);
  dc->RestoreDC();
}
