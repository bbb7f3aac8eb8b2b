// The wave shapers and the analysis modules as documents hold them: written
// by the docwriter, loaded, built into the plug-in's engine and played. The
// wave shapers' curves come from their "shape" texts kept per program in the
// patch memory (an empty text loads the default curve); the analyser's twin
// writes its curves into the document module, one frame per refresh; the
// frequency-response test gets its table; GenProg finds the synth on
// "Clone", prepares its population and receives the level maps, and
// without a synth it says so and is left out of the graph. On an open
// panel the spectrum shows at the next idle and GenProg shows its
// population.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/control.h"
#include "document/modules/analysis_displays.h"
#include "document/modules/wave_shape_edit.h"
#include "document/panel_palette.h"
#include "document/plug.h"
#include "engine/interface_object.h"
#include "gui/controls/panel_controls/panel_visuals.h"
#include "gui/framework/addon_area_services.h"
#include "gui/test_clock.h"
#include "gui/widget_test_support.h"
#include "modules/control/analysis/ug_freq_anal.h"
#include "modules/control/analysis/ug_genprog.h"
#include "modules/control/legacy/ug_test_modules.h"
#include "params/generic_parameter.h"
#include "shell/moduvane_app.h"
#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "support/message_capture.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/patch_records.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocTree;

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// A wave shaper whose "shape" is `texts` per program (none: no stored
// parameter, the plug's text `plug_text`); returns its plugs in pin order.
std::vector<int> AddWaveShaper(DocTree& t, int container, const std::string& type,
                               const std::string& cls, const std::string& plug_text,
                               const std::vector<std::string>& texts, int handle) {
  const int m = t.AddModule(container, type, "Shaper " + std::to_string(handle), cls);
  std::vector<int> plugs = {t.AddPlug(m, 0, "0"), t.AddPlug(m, 1, ""), t.AddPlug(m, 2, "0")};
  plugs.push_back(t.AddPinFeaturePlug(m, 3, "shape", DR_IN, DT_TEXT, plug_text));
  if (!texts.empty())
    t.AddPatchParameter(container, plugs[3], docwriter::TextParameter(handle, type, texts));
  return plugs;
}

// Host input "In" into each of `count` outputs' modules; returns the inner
// plugs: the input first, then the outputs.
std::vector<int> Synth(DocTree& t, int root, int outputs, int* synth) {
  *synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(*synth, "IO Mod", "IO");
  std::vector<int> ports = {t.AddPort(*synth, io, "In", 0, 5)};
  for (int k = 0; k < outputs; ++k)
    ports.push_back(t.AddPort(*synth, io, "Out " + std::to_string(k), 1, 5));
  return ports;
}

template <class T>
T* Find(CContainer* c) {
  for (CUG* m : c->Modules())
    if (auto* found = dynamic_cast<T*>(m)) return found;
  return nullptr;
}

struct Player {
  explicit Player(const std::vector<uint8_t>& document) {
    library = dir / "lib.so";
    EXPECT_TRUE(shelltest::Embed(shelltest::TestLibraryPath(), document, library, dir.path()));
    effect = std::make_unique<MvVst>(&Host, library);
  }
  void Start(float rate = kRate) {
    effect->setSampleRate(rate);
    effect->setBlockSize(kBlock);
    effect->resume();
  }
  // Plays `input` into every output (`outputs` of them); the GUI side idles
  // after each block.
  std::vector<std::vector<float>> Play(const std::vector<float>& input, int outputs) {
    std::vector<std::vector<float>> out(static_cast<size_t>(outputs),
                                        std::vector<float>(input.size()));
    for (size_t pos = 0; pos + kBlock <= input.size(); pos += kBlock) {
      float* ins[1] = {const_cast<float*>(input.data()) + pos};
      std::vector<float*> outs;
      for (auto& o : out) outs.push_back(o.data() + pos);
      effect->processReplacing(ins, outs.data(), kBlock);
      effect->fxIdle();
    }
    return out;
  }
  CContainer* Container() { return effect->App().GetPluginContainer(); }

  MessageCapture capture;
  shelltest::TempDir dir;
  std::string library;
  std::unique_ptr<MvVst> effect;
};

// A ramp over -6..+6 V, so both ends of the curve are crossed.
std::vector<float> Ramp(int length) {
  std::vector<float> x(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) x[static_cast<size_t>(i)] = -0.6f + 1.2f * i / length;
  return x;
}

TEST(WaveShapersInDocument, CurvesComeFromTheStoredTextsAndEmptyOnesTakeTheDefault) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  int synth = -1;
  const std::vector<int> ports = Synth(t, root, 3, &synth);
  // Points: the falling diagonal, so the output is the input inverted
  // (clamped at 5 V); the second program keeps another curve.
  const auto falling = AddWaveShaper(
      t, synth, "WaveShaper", "Ctl_WaveShape", "",
      {"(-5,5)(-4,4)(-3,3)(-2,2)(-1,1)(0,0)(1,-1)(2,-2)(3,-3)(4,-4)(5,-5)", "(-5,0)(5,0)"}, 1);
  const auto squared =
      AddWaveShaper(t, synth, "WaveShaper2", "Ctl_WaveShape2", "", {"x * x / 5"}, 2);
  // Nothing stored: "WaveShaper2" loads its default 5 * sin(x / PI).
  const auto fallback = AddWaveShaper(t, synth, "WaveShaper2", "Ctl_WaveShape2", "", {}, 3);
  const std::vector<std::vector<int>> shapers = {falling, squared, fallback};
  for (size_t k = 0; k < shapers.size(); ++k) {
    t.AddWire(synth, ports[0], shapers[k][0]);
    t.AddWire(synth, shapers[k][1], ports[k + 1]);
  }
  Player p(docwriter::WriteDocument(t, root, {}, 95710));
  ASSERT_TRUE(p.effect->ConstructedOk())
      << (p.capture.messages.empty() ? "" : p.capture.messages[0]);

  // The document halves hold the parsed points and the texts.
  std::vector<Ctl_WaveShape*> docs(3);
  for (CUG* m : p.Container()->Modules())
    if (auto* w = dynamic_cast<Ctl_WaveShape*>(m)) {
      const std::string title = w->GetTitle().str();
      ASSERT_TRUE(title >= "Shaper 1" && title <= "Shaper 3") << title;
      docs[static_cast<size_t>(title.back() - '1')] = w;
    }
  ASSERT_TRUE(docs[0] && docs[1] && docs[2]);
  EXPECT_EQ(docs[0]->Points()[0].x, 0.0f);
  EXPECT_EQ(docs[0]->Points()[0].y, 0.0f);  // +5 V at the top
  EXPECT_EQ(docs[0]->Points()[10].x, 100.0f);
  EXPECT_EQ(docs[0]->Points()[10].y, 100.0f);
  EXPECT_EQ(docs[1]->GetShapeText().str(), "x * x / 5");
  EXPECT_EQ(docs[2]->GetShapeText().str(), Ctl_WaveShape2::kDefaultFormula);
  ASSERT_NE(docs[2]->GetParameter(), nullptr);

  p.Start();
  const std::vector<float> x = Ramp(8192);
  const auto out = p.Play(x, 3);
  for (size_t i = 0; i < x.size(); ++i) {
    const double v = std::clamp(x[i] * 10.0, -5.0, 5.0);  // volts, the curve's span
    ASSERT_NEAR(out[0][i], -v * 0.1, 1e-5) << i;
    // Between the table's 513 points the parabola is interpolated: within
    // (10 V / 512)^2 / 8 / 5 of it.
    ASSERT_NEAR(out[1][i], v * v / 5 * 0.1, 2e-4) << i;
    ASSERT_NEAR(out[2][i], 5 * std::sin(v / std::numbers::pi) * 0.1, 2e-4) << i;
  }
  // The second program's flat curve.
  p.Container()->SetProgram(1);
  const auto flat = p.Play(x, 3);
  for (size_t i = kBlock; i < x.size(); ++i) ASSERT_NEAR(flat[0][i], 0.0f, 1e-6f) << i;
  EXPECT_EQ(docs[0]->GetShapeText().str(), "(-5,0)(5,0)");
  EXPECT_EQ(docs[0]->Points()[1].x, 100.0f);
  EXPECT_EQ(docs[0]->Points()[1].y, 50.0f);
  p.effect->suspend();
}

TEST(WaveShapersInDocument, FormulasShareVariablesWithinAPatchButNotAcrossInstances) {
  // Shaper 1 sets k in program 0; in program 1 shaper 2 reads it. Two
  // instances in one process, each setting its own k.
  auto document = [](const std::string& set_k) {
    DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    int synth = -1;
    const std::vector<int> ports = Synth(t, root, 2, &synth);
    const auto setter =
        AddWaveShaper(t, synth, "WaveShaper2", "Ctl_WaveShape2", "", {set_k, "x"}, 1);
    const auto reader =
        AddWaveShaper(t, synth, "WaveShaper2", "Ctl_WaveShape2", "", {"x", "x * k"}, 2);
    t.AddWire(synth, ports[0], setter[0]);
    t.AddWire(synth, setter[1], ports[1]);
    t.AddWire(synth, ports[0], reader[0]);
    t.AddWire(synth, reader[1], ports[2]);
    return docwriter::WriteDocument(t, root, {}, 95710);
  };
  Player a(document("k = 2"));
  Player b(document("k = 3"));
  ASSERT_TRUE(a.effect->ConstructedOk() && b.effect->ConstructedOk());
  const std::vector<float> x = Ramp(4096);
  a.Start();
  a.Play(x, 2);
  b.Start();
  b.Play(x, 2);  // b sets its k after a did
  for (auto [p, k] : {std::pair{&a, 2.0}, std::pair{&b, 3.0}}) {
    p->Container()->SetProgram(1);
    const auto out = p->Play(x, 2);
    for (size_t i = kBlock; i < x.size(); ++i) {
      const double v = std::clamp(x[i] * 10.0, -5.0, 5.0);
      ASSERT_NEAR(out[1][i], k * v * 0.1, 1e-5) << "k " << k << " at " << i;
    }
    p->effect->suspend();
  }
}

TEST(WaveShapersInDocument, DocumentsBeforePanelRectanglesLoadToo) {
  for (int version : {95270, 95271}) {
    SCOPED_TRACE(version);
    DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    int synth = -1;
    const std::vector<int> ports = Synth(t, root, 1, &synth);
    const auto shaper =
        AddWaveShaper(t, synth, "WaveShaper", "Ctl_WaveShape", "", {"(-5,-5)(5,5)"}, 1);
    t.Module(t.Plug(shaper[0]).module).panel = {5, 6, 105, 106};
    t.AddWire(synth, ports[0], shaper[0]);
    t.AddWire(synth, shaper[1], ports[1]);
    Player p(docwriter::WriteDocument(t, root, {}, version));
    ASSERT_TRUE(p.effect->ConstructedOk());
    Ctl_WaveShape* w = Find<Ctl_WaveShape>(p.Container());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetRect(kPanelView) == CRect(5, 6, 105, 106), version >= 95271);
    p.Start();
    const auto out = p.Play(std::vector<float>(kBlock, 0.25f), 1);
    EXPECT_NEAR(out[0].back(), 0.25f, 1e-6f);
    p.effect->suspend();
  }
}

TEST(AnalysersInDocument, TheSpectrumReachesThePanelAndTheResponseTableIsHandedOver) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  int synth = -1;
  const std::vector<int> ports = Synth(t, root, 1, &synth);
  const auto analyser =
      docwriter::AddTypedModule(t, synth, "Freq Analyser", "FFT", {}, "Ctl_FreqAn");
  const auto response =
      docwriter::AddTypedModule(t, synth, "Freq Response Test", "Response", {}, "Ctl_FreqResp");
  t.AddWire(synth, ports[0], analyser[0]);
  t.AddWire(synth, ports[0], response[0]);
  t.AddWire(synth, ports[0], ports[1]);
  Player p(docwriter::WriteDocument(t, root, {}, 95710));
  ASSERT_TRUE(p.effect->ConstructedOk())
      << (p.capture.messages.empty() ? "" : p.capture.messages[0]);
  Ctl_FreqAn* fft = Find<Ctl_FreqAn>(p.Container());
  Ctl_FreqResp* resp = Find<Ctl_FreqResp>(p.Container());
  ASSERT_TRUE(fft && resp);
  EXPECT_TRUE(std::all_of(fft->LinearCurve().begin(), fft->LinearCurve().end(),
                          [](float v) { return v == Ctl_FreqAn::kNoLevel; }));

  p.Start();
  auto* twin = dynamic_cast<UFreqResp*>(resp->GetDspObject());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->curve_table, resp->Table().front().data());
  ASSERT_NE(dynamic_cast<ug_freq_anal*>(fft->GetDspObject()), nullptr);

  // Bin 64 (2756.25 Hz), 5 V; the smoothing settles over 40 frames, each
  // shown before the next is taken.
  const double a = 0.5;
  std::vector<float> tone(1024 * 48);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(a * std::cos(2 * std::numbers::pi * 64 * i / 1024.0));
  const auto out = p.Play(tone, 1);
  EXPECT_EQ(out[0][1000], tone[1000]);
  const auto& linear = fft->LinearCurve();
  const double level = 10 * std::log10(a * 256 * 8.6 / 1024);  // the bin's magnitude A * N / 4
  EXPECT_NEAR(linear[64], level, 0.1);
  EXPECT_EQ(std::max_element(linear.begin(), linear.begin() + 512) - linear.begin(), 64);
  EXPECT_EQ(linear[600], Ctl_FreqAn::kNoLevel);  // past the analysed half
  const int point = static_cast<int>(std::lround(std::log2(64 * kRate / 1024 / 10) * 528 / 11));
  const auto& log = fft->LogCurve();
  EXPECT_NEAR(static_cast<double>(std::max_element(log.begin(), log.end()) - log.begin()), point,
              1.0);
  // Nothing in the engine writes the response table.
  for (const auto& row : resp->Table())
    EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](int v) { return v == 0; }));
  p.effect->suspend();
}

// The panel of a self-drawing control, off-screen in a skin with the "tty"
// font, open while the plug-in plays.
struct ShownPanel {
  explicit ShownPanel(Ctl_SelfDrawing* control) {
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    InstallVisualAreaServices();
    OwnerDrawSize size;
    control->GetDefaultSize(size);
    window.SetRect(CRect(0, 0, size.width, size.height));
    visual.SetRect(CRect(0, 0, size.width, size.height));
    window.skin.AddFont(std::make_unique<SkinFontInfo>("tty", "DejaVu Sans Mono", 9, 0xFFFFFF));
    window.AddChild(&visual, true);
    EXPECT_TRUE(InitPanelControlVisual(control, &visual));
    win = window.OpenOffscreen();
    win->Update();
  }
  ~ShownPanel() {
    window.Close();
    visual.DeleteOwnedChildren();
    window.children_.clear();
    CVisualOb::SetClock(nullptr);
  }
  void Click(int x, int y) {
    guitest::g_now += 1000;
    win->Client()->OnWindowLButtonDown(0, {x, y});
    win->Client()->OnWindowLButtonUp(0, {x, y});
  }
  wtest::SkinWindow window{CRect(0, 0, 128, 100)};
  vtest::Box visual{CRect(0, 0, 128, 100), 0};
  ui::OffscreenWindow* win = nullptr;
};

TEST(AnalysersOnThePanel, TheSpectrumShowsAtTheNextIdleOnTheEnginesLinearAxis) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  int synth = -1;
  const std::vector<int> ports = Synth(t, root, 1, &synth);
  const auto analyser = docwriter::AddTypedModule(t, synth, "Freq Analyser", "FFT", {{1, "0"}},
                                                  "Ctl_FreqAn");  // linear scale
  t.AddWire(synth, ports[0], analyser[0]);
  t.AddWire(synth, ports[0], ports[1]);
  Player p(docwriter::WriteDocument(t, root, {}, 95710));
  ASSERT_TRUE(p.effect->ConstructedOk());
  Ctl_FreqAn* fft = Find<Ctl_FreqAn>(p.Container());
  ASSERT_NE(fft, nullptr);
  ASSERT_EQ(fft->FindPlug(CString("Frequency Scale"))->GetValueText().str(), "0");
  constexpr float kSlowRate = 32000.0f;
  p.Start(kSlowRate);
  ShownPanel panel(fft);
  ASSERT_FALSE(panel.win->Image().GetPixel(100, 49) ==
               palette::kScreenTrace);  // nothing yet: -100 dB

  // Bin 128 (4 kHz at 32 kHz): at x 128 * 2 * 4000 / 32000 = 32.
  std::vector<float> tone(1024 * 48);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * 128 * i / 1024.0));
  p.Play(tone, 1);
  EXPECT_FALSE(panel.win->PendingRects().empty());  // the twin's refresh repaints the area
  panel.win->Update();
  const int peak_row = Ctl_FreqAn::LevelRow(fft->LinearCurve()[128], 50);
  EXPECT_LT(peak_row, 10);
  EXPECT_EQ(panel.win->Image().GetPixel(32, peak_row), palette::kScreenTrace);
  // Far from the tone the curve lies low.
  const int floor_row = Ctl_FreqAn::LevelRow(fft->LinearCurve()[400], 50);
  EXPECT_GT(floor_row, 30);
  // The axis tops at 15 kHz at this rate: its line at x 120 reaches from
  // the bottom up to its label; 16 kHz (x 128) is not drawn.
  EXPECT_EQ(panel.win->Image().GetPixel(120, 20), palette::kScreenAxis);
  p.effect->suspend();
}

// GenProg with its trigger; "Original" is the host input, "Clone" the
// output of a sub-container "Clone Synth" holding a "Slider" when
// `with_clone` (else "Clone" is left open).
std::vector<uint8_t> GenProgDocument(bool with_clone, const std::string& mode,
                                     bool disabled = false) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  int synth = -1;
  const std::vector<int> ports = Synth(t, root, 1, &synth);
  const auto gp = docwriter::AddTypedModule(t, synth, "GenProg", "GP", {{2, mode}}, "Ctl_GenProg");
  t.Module(t.Plug(gp[0]).module).disabled = disabled;
  docwriter::AddTypedModule(t, synth, "GenProg Trigger", "Trigger");
  t.AddWire(synth, ports[0], gp[0]);
  t.AddWire(synth, ports[0], ports[1]);
  if (with_clone) {
    const int clone = t.AddContainer(synth, "Container", "Clone Synth");
    const int io = t.AddModule(clone, "IO Mod", "IO");
    const int outer = t.AddIOPlug(clone, "Sound", 1, 5);
    const int inner = t.AddIOPlug(io, "Sound", 0, 5);
    t.Pair(outer, inner);
    const auto slider = docwriter::AddTypedModule(t, clone, "Slider", "Tone", {}, "Ctl_Slider");
    t.Module(t.Plug(slider[0]).module).doubles.assign(16, 3.0);
    t.AddWire(clone, slider[6], inner);
    t.AddWire(synth, outer, gp[1]);
  }
  return docwriter::WriteDocument(t, root, {}, 95710);
}

TEST(GenProgInDocument, ItFindsTheCloneSynthPreparesItsPopulationAndGetsTheMaps) {
  Player p(GenProgDocument(true, "0"));
  ASSERT_TRUE(p.effect->ConstructedOk())
      << (p.capture.messages.empty() ? "" : p.capture.messages[0]);
  Ctl_GenProg* gp = Find<Ctl_GenProg>(p.Container());
  ASSERT_NE(gp, nullptr);
  p.Start();
  ASSERT_NE(dynamic_cast<ug_genprog*>(gp->GetDspObject()), nullptr);
  ASSERT_NE(gp->SynthModule(), nullptr);
  EXPECT_EQ(gp->SynthModule()->GetTitle().str(), "Clone Synth");

  // One value array per program-keeping parameter of the synth: the slider,
  // set to individual 0's random value (0..10).
  ASSERT_EQ(gp->Parameters().size(), 1u);
  ASSERT_EQ(gp->ValueArrays().size(), 1u);
  auto* slider = dynamic_cast<CControl*>(gp->Parameters()[0]);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetTitle().str(), "Tone");
  const double first = gp->ValueArrays()[0]->GetDouble(0);
  EXPECT_GE(first, 0.0);
  EXPECT_LE(first, 10.0);
  EXPECT_NEAR(slider->GetPatchValue(-1), first, 1e-5);
  ASSERT_EQ(gp->Order().size(), 100u);
  EXPECT_EQ(gp->Order()[99], 99);
  EXPECT_TRUE(std::all_of(gp->Fitness().begin(), gp->Fitness().end(),
                          [](float f) { return f == Ctl_GenProg::kUntested; }));

  // A tone on "Original": the first pass (100 frames, half a frame apart)
  // fills the working map, which becomes the map of "Original".
  std::vector<float> tone(512 * 104);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate));
  p.Play(tone, 1);
  const auto& original = gp->OriginalMap();
  EXPECT_GT(*std::max_element(original.begin(), original.end()), 0.5f);
  // Frame 50 is well inside the tone: its loudest band is the tone's.
  const auto row = original.begin() + 50 * Ctl_GenProg::kBands;
  const auto loudest = std::max_element(row, row + Ctl_GenProg::kBands) - row;
  const double expected_band = std::trunc(256 * (std::log2(1000.0) - std::log2(40.0)) /
                                          (std::log2(22050.0) - std::log2(40.0)));
  EXPECT_NEAR(static_cast<double>(loudest), expected_band, 1.0);

  // The population on the panel: three clicks on the display button from
  // "Current test". Individual 0 is being tested (blue), the others are
  // untested (the ramp's first colour); no progress yet.
  {
    ShownPanel panel(gp);
    for (int i = 0; i < 3; ++i) panel.Click(100, 50);
    EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_POPULATION);
    panel.win->Update();
    auto pixel = [&](int x, int y) { return panel.win->Image().GetPixel(x, y); };
    EXPECT_EQ(pixel(11, 11), RGB(0x09, 0x5A, 0xFF));
    EXPECT_EQ(pixel(15, 11), Ctl_GenProg::RampColour(0));
    EXPECT_EQ(pixel(47, 47), Ctl_GenProg::RampColour(0));  // the last of ten rows
    EXPECT_EQ(pixel(51, 11), palette::kScreen);
    EXPECT_EQ(pixel(11, 2), RGB(0x64, 0x64, 0xFF));
    EXPECT_EQ(pixel(20, 2), palette::kScreen);  // every tenth pixel left out
    for (int i = 0; i < 3; ++i) panel.Click(100, 50);
  }
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_ERROR);
  gp->OnLButtonDown(nullptr, 0, 100, 50);
  gp->OnLButtonDown(nullptr, 0, 100, 50);
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_CURRENT);

  // Clicks: the band, the display mode, the stop flag.
  gp->OnLButtonDown(nullptr, 0, 50, 50);
  EXPECT_EQ(gp->SelectedBand(), 128);
  gp->OnLButtonDown(nullptr, 0, 100, 50);
  EXPECT_EQ(gp->DisplayMode(), Ctl_GenProg::SHOW_ORIGINAL);
  gp->OnLButtonDown(nullptr, 0, 100, 100);
  EXPECT_TRUE(gp->StopRequested());
  p.effect->suspend();
}

TEST(GenProgInDocument, CompareModeHasNoPopulationAndNoCloneSaysSoUnlessDisabled) {
  {
    Player p(GenProgDocument(true, "1"));
    ASSERT_TRUE(p.effect->ConstructedOk());
    p.Start();
    Ctl_GenProg* gp = Find<Ctl_GenProg>(p.Container());
    ASSERT_NE(gp, nullptr);
    EXPECT_NE(gp->GetDspObject(), nullptr);
    EXPECT_TRUE(gp->Parameters().empty());
    EXPECT_TRUE(gp->Order().empty());
    p.effect->suspend();
  }
  Player p(GenProgDocument(false, "0"));
  ASSERT_TRUE(p.effect->ConstructedOk());
  p.Start();
  Ctl_GenProg* gp = Find<Ctl_GenProg>(p.Container());
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(gp->GetDspObject(), nullptr);
  EXPECT_EQ(gp->SynthModule(), nullptr);
  EXPECT_NE(
      std::find(p.capture.messages.begin(), p.capture.messages.end(), Ctl_GenProg::kNoSynthMessage),
      p.capture.messages.end());
  // The rest of the patch plays.
  const auto out = p.Play(std::vector<float>(kBlock, 0.3f), 1);
  EXPECT_EQ(out[0].back(), 0.3f);
  p.effect->suspend();

  // A disabled one is not built and has nothing to say.
  Player off(GenProgDocument(false, "0", true));
  ASSERT_TRUE(off.effect->ConstructedOk());
  off.Start();
  EXPECT_EQ(std::find(off.capture.messages.begin(), off.capture.messages.end(),
                      Ctl_GenProg::kNoSynthMessage),
            off.capture.messages.end());
  off.effect->suspend();
}

}  // namespace
