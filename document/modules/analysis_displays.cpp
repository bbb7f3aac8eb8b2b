// The analysis modules' document halves: memory for their twins, and the
// GenProg population.
#include "document/modules/analysis_displays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/iterators.h"
#include "document/modules/plot_labels.h"
#include "document/panel_palette.h"
#include "document/plug.h"
#include "modules/control/analysis/ug_freq_anal.h"
#include "modules/control/analysis/ug_genprog.h"
#include "modules/control/legacy/ug_test_modules.h"
#include "params/generic_parameter.h"
#include "platform/gfx/device_context.h"
#include "platform/win/message_sink.h"

// Paints three analysis displays from memory that their DSP twins fill. BuildDSP hands a twin bare
// addresses into this object's arrays, and OnPaint later reads the same arrays, so they must
// neither move nor change size while the twin holds them. Values read from them are limited before
// they become pixel positions or colours. Ctl_GenProg also finds the synth at the far end of
// "Clone" and fills a random population from its parameters, which the population display and
// later evaluation steps index by individual.
IMPLEMENT_SERIAL(Ctl_FreqAn, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_FreqResp, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_GenProg, Ctl_SelfDrawing, 1)

static_assert(Ctl_FreqAn::kLinearSize == ug_freq_anal::kFrame);
// The twins receive plain pointers without lengths, so equal sizes have to be enforced at compile
// time; a larger size on the twin's side would write past the arrays.
static_assert(Ctl_FreqAn::kLogPoints == ug_freq_anal::kLogPoints);
static_assert(Ctl_GenProg::kFrames == ug_genprog::kFrames);
static_assert(Ctl_GenProg::kBands == ug_genprog::kBands);

namespace {

// The font of the analysis displays' texts.
constexpr const char* kTextFont = "tty";

// Truncates toward zero into [lo, hi]; a value that is not a number gives
// `lo`, so nothing the twins write reaches an integer conversion unchecked.
int TruncClamped(double v, int lo, int hi) {
  // The negated test is deliberate: every ordered comparison with a NaN is false, so "v < lo"
  // would let one through to the cast.
  if (!(v >= lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(std::trunc(v));
}

}  // namespace

// ---- Ctl_FreqAn

namespace {
constexpr COLORREF kAnalyserGrid = palette::kScreenAxis;
constexpr COLORREF kAnalyserCurve = palette::kScreenTrace;
constexpr COLORREF kAnalyserBackground = palette::kScreen;
constexpr int kTopLevel = 5;      // dB at the top edge
constexpr int kLevelSpan = 75;    // dB from the top edge to the bottom edge
constexpr int kGridTextLeft = 5;  // the level texts' left edge
constexpr int kAxisTick = 8;      // an unlabelled frequency's tick
constexpr int kOctaves = 11;      // of the logarithmic axis, from 10 Hz
}  // namespace

Ctl_FreqAn::Ctl_FreqAn() {
  // At -100 dB the curve lies below the drawing until the first frame arrives: in an area 50
  // pixels high LevelRow gives row 70.
  linear_.fill(kNoLevel);
  log_.fill(kNoLevel);
}

Ctl_FreqAn::Ctl_FreqAn(Module_Info* type) : Ctl_SelfDrawing(type) {
  linear_.fill(kNoLevel);
  log_.fill(kNoLevel);
}

// The cast yields null when the base class built nothing, so the addresses are passed only to a
// real analyser.
ug_base* Ctl_FreqAn::BuildDSP() {
  ug_base* dsp = Ctl_SelfDrawing::BuildDSP();
  if (auto* analyser = dynamic_cast<ug_freq_anal*>(dsp))
    analyser->SetDisplays(linear_.data(), log_.data());
  return dsp;
}

int Ctl_FreqAn::LevelRow(float level, int height) {
  const double row =
      std::floor((kTopLevel - static_cast<double>(level)) * height / kLevelSpan + 0.5);
  // The range is checked on the double, before the conversion to int, so infinite levels are
  // caught too. In a drawing 150 pixels high, 0 dB gives 10.5 and so row 10, and -70 dB gives row
  // 150.
  if (std::isnan(row) || row > 999.0) return 1000;
  if (row < 1.0) return 0;
  return static_cast<int>(row);
}

std::string Ctl_FreqAn::FrequencyLabel(int hz) {
  char text[32];
  if (hz > 999) {
    std::snprintf(text, sizeof text, "%.1f", hz / 1000.0);
    std::string label(text);
    // Only a zero decimal is cut, after rounding: 1500 gives "1.5k", while 2040 rounds to "2.0"
    // and becomes "2k".
    if (label.size() > 2 && label.compare(label.size() - 2, 2, ".0") == 0)
      label.resize(label.size() - 2);
    return label + "k";
  }
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(hz));
  return text;
}

void Ctl_FreqAn::OnPaint(void* area, void* dc_pointer) {
  auto* dc = static_cast<gfx::CDC*>(dc_pointer);
  if (dc == nullptr) return;
  const CRect client = DrawAreaRect(area);
  const int w = client.Width();
  const int h = client.Height();
  dc->SaveDC();
  SelectAreaSkinFont(area, *dc, kTextFont);
  dc->SetPen(kAnalyserGrid);
  PlotLabels labels(*dc, CRect(0, 0, w, h), kAnalyserBackground);

  // The level labels, their lines starting right of the labels' column.
  const int line_left =
      kGridTextLeft + static_cast<int>(labels.Extent("-60").cx) + PlotLabels::kGutter;
  // With a height of 150 the lines for 0, -20, -40 and -60 dB fall on rows 10, 50, 90 and 130.
  for (int n = 0; n >= -60; n -= 20) {
    const int y =
        static_cast<int>(std::floor(static_cast<double>(h) * (kTopLevel - n) / kLevelSpan));
    dc->MoveTo(line_left, y);
    dc->LineTo(w, y);
    const std::string text = std::to_string(n);
    labels.Place(text, kGridTextLeft, y - static_cast<int>(labels.Extent(text).cy) / 2);
  }

  // A frequency label with a line where it fits left of the previous one
  // (and beside the level labels), else a short tick.
  int label_limit = w + 100;
  auto mark = [&](int x, int hz) {
    const std::string label = FrequencyLabel(hz);
    const int width = static_cast<int>(labels.Extent(label).cx);
    const int left = x - width / 2;
    dc->MoveTo(x, h);
    if (x < label_limit && labels.Place(label, left, 0)) {
      dc->LineTo(x, 0);
      // Marks come from right to left, so the limit moves left. A label 20 wide centred on 100
      // starts at 90 and sets the limit to 70; the next one of that width, at 69 or less, ends at
      // 79 and leaves a gap.
      label_limit = left - width;
    } else {
      dc->LineTo(x, h - kAxisTick);
    }
  };

  CPlug2* scale = FindPlug(CString("Frequency Scale"));
  // Any text other than "0", or a missing plug, selects the logarithmic axis.
  const bool linear = scale != nullptr && scale->GetValueText() == "0";
  if (!linear) {
    // Steps are 1000 Hz down to 1000, then 100 Hz down to 100, then 10 Hz down to 20. Eleven
    // octaves above 10 Hz end at 20480 Hz, so in a width of 128 the 20000 mark lands on x 128 and
    // the 1000 mark on x 77.
    for (int f = 20000; f > 10; f -= f > 1000 ? 1000 : f > 100 ? 100 : 10)
      mark(static_cast<int>(w * std::log2(f / 10.0) / kOctaves + 0.5), f);
  } else {
    ug_base* twin = GetDspObject();
    const double rate = twin != nullptr ? twin->SampleRate() : 44100.0;
    // The highest mark is the last multiple of 5000 Hz within half the sample rate: 44100 gives
    // 22050 - 2050 = 20000.
    const double top = rate / 2 - std::fmod(rate / 2, 5000.0);
    // The test also skips a NaN, and rates below 10000 Hz, whose top is 0. An infinite top would
    // never count down to the end of the loop.
    if (top > 10 && std::isfinite(top))
      for (double f = top; f > 10; f -= 1000)
        mark(static_cast<int>(w * 2 * f / rate), static_cast<int>(f));
  }
  // The labels are drawn after the grid lines and before the curve, so the curve runs over them.
  labels.Draw();

  dc->SetPen(kAnalyserCurve);
  if (!linear) {
    // The line starts outside the left edge, at the bottom, so the curve enters the drawing from
    // there.
    dc->MoveTo(-100, h);
    for (int i = 0; i < kLogPoints; ++i)
      dc->LineTo(i * w / kLogPoints, LevelRow(log_[static_cast<size_t>(i)], h));
  } else {
    dc->MoveTo(-1, h);
    for (int i = 0; i < kLinearPoints; ++i)
      dc->LineTo(i * w / kLinearPoints, LevelRow(linear_[static_cast<size_t>(i)], h));
  }
  dc->RestoreDC();
}

// ---- Ctl_FreqResp

ug_base* Ctl_FreqResp::BuildDSP() {
  ug_base* dsp = Ctl_SelfDrawing::BuildDSP();
  // The twin gets the address of the first value of the first test point; the following points lie
  // behind it, 12 values each.
  if (auto* test = dynamic_cast<UFreqResp*>(dsp)) test->curve_table = table_.front().data();
  return dsp;
}

void Ctl_FreqResp::OnPaint(void* area, void* dc_pointer) {
  auto* dc = static_cast<gfx::CDC*>(dc_pointer);
  if (dc == nullptr) return;
  const CRect client = DrawAreaRect(area);
  const int w = client.Width();
  const int h = client.Height();
  dc->SaveDC();
  dc->SetPen(palette::kScreenAxis);
  dc->MoveTo(0, h / 2);
  dc->LineTo(w, h / 2);
  dc->MoveTo(w / 2, 0);
  dc->LineTo(w / 2, h);
  dc->SetPen(palette::kScreenTrace);
  // The twin writes pixel heights; anything far outside the area is kept
  // far outside without overflowing.
  auto row = [h](int height) {
    return TruncClamped(static_cast<double>(h) - height, -100000, 100000);
  };
  // The x position is the test point's index and is not scaled, so a wider area leaves the curves
  // in its left 100 pixels.
  for (int c = 0; c < kCurves; ++c) {
    dc->MoveTo(0, row(table_[0][static_cast<size_t>(c)]));
    for (int j = 1; j < kTestPoints; ++j)
      dc->LineTo(j, row(table_[static_cast<size_t>(j)][static_cast<size_t>(c)]));
  }
  dc->RestoreDC();
}

// ---- Ctl_GenProg

Ctl_GenProg::Ctl_GenProg() = default;
Ctl_GenProg::Ctl_GenProg(Module_Info* type) : Ctl_SelfDrawing(type) {}
// Defined here because the header only forward-declares gp_array, and destroying the unique_ptr
// elements needs the complete type.
Ctl_GenProg::~Ctl_GenProg() = default;

ug_base* Ctl_GenProg::BuildDSP() {
  stop_ = false;
  // Cleared first, so a build that stops early does not leave a pointer to the previous synth.
  synth_ = nullptr;
  if (IsDisabled()) return nullptr;
  CPlug2* clone = FindPlug(CString("Clone"));
  CPlug2* far_end = clone != nullptr ? clone->GetConnectedPlug() : nullptr;
  if (far_end == nullptr || far_end->GetOwner() == nullptr) {
    ShowUserMessage(kNoSynthMessage);
    return nullptr;
  }
  // Must be set before PreparePopulation, which reads the parameters through it.
  synth_ = far_end->GetOwner();
  ug_base* dsp = Ctl_SelfDrawing::BuildDSP();
  if (auto* genprog = dynamic_cast<ug_genprog*>(dsp))
    genprog->SetMaps(working_.data(), original_.data());
  CPlug2* mode = FindPlug(CString("Mode"));
  // Only the mode text "1" skips the population; without a "Mode" plug it is prepared.
  if (mode == nullptr || mode->GetValueText() != "1") PreparePopulation();
  return dsp;
}

void Ctl_GenProg::ClearPopulation() {
  values_.clear();
  parameters_.clear();
  order_.clear();
  fitness_.clear();
}

// Gives each parameter that uses patch memory an array of 100 candidate values. parameters_ and
// values_ grow together, so one index serves both; an array that could not be created stays as a
// null entry, which the later loops pass over. All fitness values start as untested, and
// individual 0 is applied to the synth straight away.
void Ctl_GenProg::PreparePopulation() {
  ClearPopulation();
  std::unique_ptr<ParameterIterator> it = synth_->CreateParameterIterator();
  for (it->First(); !it->IsDone(); it->Next()) {
    generic_parameter* p = it->CurrentItem();
    if (p == nullptr || !p->UsesPatchMemory()) continue;
    parameters_.push_back(p);
    values_.emplace_back(p->CreateGpArray(kPopulation));
  }
  order_.resize(kPopulation);
  for (int i = 0; i < kPopulation; ++i) order_[static_cast<size_t>(i)] = i;
  fitness_.assign(kPopulation, kUntested);
  for (auto& values : values_)
    if (values) values->Randomise();
  evaluations_ = 0;
  current_ = 0;
  for (auto& values : values_)
    if (values) values->ApplyToParameter(current_);
}

// A click at y 50 on the left picks band 128. The stop request is only a flag here, and it stays
// set until the next BuildDSP.
void Ctl_GenProg::OnLButtonDown(void* /*area*/, unsigned /*flags*/, int x, int y) {
  // A drawing area taller than 100 pixels (or a captured drag) must not
  // select a band the maps do not have.
  if (x <= 90)
    selected_band_ = std::clamp(y * kBands / 100, 0, kBands - 1);
  else if (y <= 90)
    display_mode_ = (display_mode_ + 1) % 4;
  else
    stop_ = true;
  Redraw();
}

COLORREF Ctl_GenProg::RampColour(int entry) {
  // Two linear ramps meet at the middle entry, worked out in fiftieths to stay in integers. Entry
  // 0 is (176, 2, 29); entry 49 is (242, 229, 28), close to the (244, 234, 28) that starts the
  // second ramp.
  const int half = kPopulation / 2;
  if (entry < half) {
    const int k = entry;
    return RGB((8800 + 68 * k) / 50, (100 + 232 * k) / 50, (1450 - k) / 50);
  }
  const int j = entry - half;
  return RGB((12200 + 47 * j) / 50, (11700 + 21 * j) / 50, (1400 + 52 * j) / 50);
}

namespace {
constexpr COLORREF kCurrentIndividual = RGB(0x09, 0x5A, 0xFF);
constexpr COLORREF kProgressDone = RGB(0, 0, 0x9B);
constexpr COLORREF kProgressToGo = RGB(0x64, 0x64, 0xFF);
constexpr int kMapHeight = 100;  // rows of the maps' drawing
constexpr int kGraphWidth = 128;
constexpr int kSquare = 4;  // one individual of the population
constexpr int kSquaresLeft = 10;
constexpr int kSquaresRight = 50;  // ten squares per row
constexpr int kCaptionX = 50, kCaptionY = 2;
}  // namespace

void Ctl_GenProg::OnPaint(void* area, void* dc_pointer) {
  auto* dc = static_cast<gfx::CDC*>(dc_pointer);
  if (dc == nullptr) return;
  dc->SaveDC();
  SelectAreaSkinFont(area, *dc, kTextFont);
  dc->SetPen(RGB(0xFF, 0xFF, 0xFF));
  auto pixel = [dc](int x, int y, COLORREF colour) {
    dc->FillSolidRect(CRect(x, y, x + 1, y + 1), colour);
  };
  // The row of band b; where several bands share a row the last one shows,
  // so only that one is drawn.
  auto last_of_row = [](int b) {
    // Bands 0, 1 and 2 all fall on row 0 and band 3 on row 1, so of the first three only band 2 is
    // drawn.
    return b == kBands - 1 || (b + 1) * kMapHeight / kBands != b * kMapHeight / kBands;
  };
  const size_t band = static_cast<size_t>(std::clamp(selected_band_, 0, kBands - 1));
  const char* caption = "Progress";

  if (display_mode_ == SHOW_POPULATION) {
    // PreparePopulation fills order_ and fitness_ together, so an empty order_ means there is no
    // fitness to index yet.
    if (!order_.empty()) {
      int x = kSquaresLeft, y = kSquaresLeft;
      for (int i = 0; i < kPopulation; ++i) {
        COLORREF colour = kCurrentIndividual;
        if (i != current_) {
          // Fitness is negative, and nearer zero is better. The scale is logarithmic: -0.05 gives
          // rank 30, and an untested -10000 gives -500, which is limited to 0.
          const double rank =
              -100.0 * (std::log10(-static_cast<double>(fitness_[static_cast<size_t>(i)])) + 1.0);
          // Fitness about -0.1 and worse: the first entry; -0.01 and better: the last.
          colour = RampColour(TruncClamped(rank, 0, kPopulation - 1));
        }
        dc->FillSolidRect(CRect(x, y, x + kSquare, y + kSquare), colour);
        // The tenth square starts at x 46 and ends exactly on 50, which sends the next one to a
        // new row.
        if (x + kSquare < kSquaresRight) {
          x += kSquare;
        } else {
          x = kSquaresLeft;
          y += kSquare;
        }
      }
      // The bar fills from the right: at progress 0.25 the border is 96, so pixels 96 to 128 show
      // as done. Left of it every tenth pixel is left out as a scale. The limits lie one pixel
      // outside the bar on either side.
      const int done = TruncClamped((1.0 - progress_) * kGraphWidth, -1, kGraphWidth + 1);
      for (int px = kGraphWidth; px >= 0; --px) {
        if (px >= done)
          pixel(px, 2, kProgressDone);
        else if (px % 10 != 0)
          pixel(px, 2, kProgressToGo);
      }
    }
  } else if (display_mode_ == SHOW_CURRENT || display_mode_ == SHOW_ORIGINAL) {
    const std::vector<float>& map = display_mode_ == SHOW_CURRENT ? working_ : original_;
    caption = display_mode_ == SHOW_CURRENT ? "Current test" : "Original";
    for (int f = 0; f < kFrames; ++f)
      for (int b = 0; b < kBands; ++b) {
        if (!last_of_row(b)) continue;
        // Maps are stored frame after frame, 256 bands each. A level of 0.5 gives c = 127 and the
        // colour (127, 63, 63); a level of 1 gives (255, 0, 255).
        const int c = TruncClamped(map[static_cast<size_t>(f * kBands + b)] * 255.0, 0, 255);
        pixel(f + 1, b * kMapHeight / kBands, RGB(c, (255 - c) * c / 255, c * c / 255));
      }
    dc->MoveTo(0, kMapHeight);
    for (int f = 0; f < kFrames; ++f) {
      const double level = map[static_cast<size_t>(f) * kBands + band];
      // A level of 1 reaches row 0; higher levels leave the drawing at the top, by at most 155
      // rows.
      dc->LineTo(kGraphWidth * f / kFrames, kMapHeight - TruncClamped(level * 100.0, 0, 255));
    }
  } else {
    caption = "Error";
    for (int f = 0; f < kFrames; ++f)
      for (int b = 0; b < kBands; ++b) {
        if (!last_of_row(b)) continue;
        const size_t cell = static_cast<size_t>(f * kBands + b);
        const int e = TruncClamped(std::fabs(working_[cell] - original_[cell]) * 255.0, 0, 255);
        pixel(kGraphWidth * f / kFrames, b * kMapHeight / kBands, RGB(e, e, 0));
      }
    dc->MoveTo(0, kMapHeight);
    for (int f = 0; f < kFrames; ++f) {
      const size_t cell = static_cast<size_t>(f) * kBands + band;
      const double difference = std::fabs(working_[cell] - original_[cell]);
      // Differences are scaled by 255 where the level traces use 100, so small errors stay
      // visible: 0.1 rises 25 rows instead of 10.
      dc->LineTo(kGraphWidth * f / kFrames, kMapHeight - TruncClamped(difference * 255.0, 0, 255));
    }
  }
  // The texts come last so that the map and the trace do not cover them.
  dc->TextOut(kCaptionX, kCaptionY, caption);
  dc->TextOut(90, 90, "<STOP>");
  dc->TextOut(10, 90, "<NEXT>");
  dc->RestoreDC();
}
