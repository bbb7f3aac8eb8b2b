// Document halves of the analysis modules, whose DSP twins write their
// results straight into memory owned here:
//   Ctl_FreqAn    "Freq Analyser": a linear curve (512 levels used of 1024)
//                 and a logarithmic curve (528 points over 11 octaves);
//   Ctl_FreqResp  "Freq Response Test": a table of 100 test points by 12
//                 values (pixels above the bottom edge), columns 0..9 drawn;
//   Ctl_GenProg   "GenProg": the working level map and the map of
//                 "Original" (100 frames x 256 bands each); at build time it
//                 finds the synth on "Clone" and, in Program mode, prepares a
//                 population of 100 parameter sets for it.
// The twins get the addresses in BuildDSP and hold them while the engine
// runs; they write on the audio thread and ask for a refresh, which
// repaints here on the GUI thread: each control paints its own drawing
// area. GUI thread, except the writes into the curves and maps.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "document/modules/panel_controls.h"
#include "platform/gfx/device_context.h"

class gp_array;
class generic_parameter;

class Ctl_FreqAn : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_FreqAn)
 public:
  static constexpr int kLinearSize = 1024;
  static constexpr int kLinearPoints = 512;  // written by the analysis
  static constexpr int kLogPoints = 528;
  static constexpr float kNoLevel = -100.0f;  // every point before the first frame

  Ctl_FreqAn();
  explicit Ctl_FreqAn(Module_Info* type);

  ug_base* BuildDSP() override;
  void SendValueToDSP() override {}
  void GetDefaultSize(OwnerDrawSize& size) override { size = {128, 50}; }
  // The dB grid, the frequency axis chosen by "Frequency Scale" ("0"
  // linear) and the curve of that axis.
  void OnPaint(void* area, void* dc) override;

  // The twin writes these (audio thread) while the engine runs.
  std::array<float, kLinearSize>& LinearCurve() { return linear_; }
  std::array<float, kLogPoints>& LogCurve() { return log_; }
  const std::array<float, kLinearSize>& LinearCurve() const { return linear_; }
  const std::array<float, kLogPoints>& LogCurve() const { return log_; }

  // A level in dB as a row of a drawing H pixels high: 0 dB 5/75 of the
  // height below the top, -70 dB on the bottom edge; 0 above the top,
  // 1000 far below (and for a level that is not a number).
  static int LevelRow(float level, int height);
  // An axis label: "15k", "1.5k", "900".
  static std::string FrequencyLabel(int hz);

 private:
  std::array<float, kLinearSize> linear_;
  std::array<float, kLogPoints> log_;
};

class Ctl_FreqResp : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_FreqResp)
 public:
  static constexpr int kTestPoints = 100;
  static constexpr int kColumns = 12;
  static constexpr int kCurves = 10;  // columns drawn
  using curve_table = std::array<std::array<int, kColumns>, kTestPoints>;

  Ctl_FreqResp() = default;
  explicit Ctl_FreqResp(Module_Info* type) : Ctl_SelfDrawing(type) {}

  ug_base* BuildDSP() override;
  void SendValueToDSP() override {}
  void GetDefaultSize(OwnerDrawSize& size) override { size = {100, 100}; }
  // The centre cross and the ten curves, one test point per pixel.
  void OnPaint(void* area, void* dc) override;

  // Zero until something writes it: the curves lie on the bottom edge.
  curve_table& Table() { return table_; }
  const curve_table& Table() const { return table_; }

 private:
  curve_table table_{};
};

class Ctl_GenProg : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_GenProg)
 public:
  static constexpr int kFrames = 100;
  static constexpr int kBands = 256;
  static constexpr int kPopulation = 100;
  static constexpr float kUntested = -10000.0f;  // fitness before a test
  enum DisplayMode { SHOW_POPULATION = 0, SHOW_CURRENT, SHOW_ORIGINAL, SHOW_ERROR };
  static constexpr const char* kNoSynthMessage = "GenProg needs a synth connected to 'Clone' input";

  Ctl_GenProg();
  explicit Ctl_GenProg(Module_Info* type);
  ~Ctl_GenProg() override;

  // Without a synth on "Clone" it says so and builds nothing.
  ug_base* BuildDSP() override;
  void SendValueToDSP() override {}
  // Left of x 91 picks the band by height; right of it the top cycles the
  // display and the bottom asks the programmer to stop.
  void OnLButtonDown(void* area, unsigned flags, int x, int y) override;
  void GetDefaultSize(OwnerDrawSize& size) override { size = {128, 100}; }
  // The population and progress (mode 0), a level map with the selected
  // band over time (modes 1 and 2), or their difference (mode 3).
  void OnPaint(void* area, void* dc) override;

  // The colour of a fitness rank (0..99): dark red through light yellow.
  static COLORREF RampColour(int entry);

  const std::vector<float>& WorkingMap() const { return working_; }
  const std::vector<float>& OriginalMap() const { return original_; }
  CUG* SynthModule() const { return synth_; }
  const std::vector<generic_parameter*>& Parameters() const { return parameters_; }
  const std::vector<std::unique_ptr<gp_array>>& ValueArrays() const { return values_; }
  const std::vector<int>& Order() const { return order_; }
  const std::vector<float>& Fitness() const { return fitness_; }
  int DisplayMode() const { return display_mode_; }
  int SelectedBand() const { return selected_band_; }
  bool StopRequested() const { return stop_; }
  int CurrentIndividual() const { return current_; }
  float Progress() const { return progress_; }
  // The twin writes the maps (audio thread) while the engine runs; the
  // evolution keeps the fitness and the progress.
  std::vector<float>& WorkingMap() { return working_; }
  std::vector<float>& OriginalMap() { return original_; }
  std::vector<float>& Fitness() { return fitness_; }
  void SetProgress(float progress) { progress_ = progress; }

 private:
  void PreparePopulation();
  void ClearPopulation();

  std::vector<float> working_ = std::vector<float>(kFrames * kBands, 0.0f);
  std::vector<float> original_ = std::vector<float>(kFrames * kBands, 0.0f);
  int display_mode_ = SHOW_CURRENT;
  CUG* synth_ = nullptr;
  std::vector<generic_parameter*> parameters_;
  std::vector<std::unique_ptr<gp_array>> values_;  // one per parameter, same order
  std::vector<int> order_;
  std::vector<float> fitness_;
  int current_ = 0;
  int evaluations_ = 0;
  int selected_band_ = 128;
  float progress_ = 0.0f;
  bool stop_ = false;
};
