// The document halves of the pattern sequencers:
// - CPattSeq, their shared base: 32 patterns with a step count each, a song
//   of 100 bars naming a pattern per bar, the tempo, pattern or song mode,
//   and the settings as parameters (parameter_sequencer);
// - CDrumSeq ("Drum Sequencer"): each step a set of 16 drums and an accent;
// - CStepSeq2 ("Step Sequencer"): each step a note with velocity,
//   modulation and a slide flag;
// - CStepSeq: the older step sequencer record, read so such documents load.
// FillBar turns a pattern into one bar of MIDI events for the DSP half
// (ug_step_sequencer), which calls it on the audio thread at the start of
// each bar and reads the mode, the song and the current pattern then. The
// fields it reads are atomics written whole by the GUI thread; the document
// writes the DSP half's reload flag and tick length.
// GUI thread, except FillBar and the PatternSource reads (audio thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "document/control.h"
#include "modules/control/sequencers/ug_step_sequencer.h"

class ug_step_sequencer;

class CPattSeq : public CControl, public PatternSource {
  DECLARE_SERIAL(CPattSeq)
 public:
  static constexpr int kPatterns = 32;
  static constexpr int kMaxSteps = 32;
  static constexpr int kTicksPerStep = 6;
  enum PanelKind { kStepPanel = 0, kDrumPanel = 1 };

  CPattSeq() : CPattSeq(nullptr, kStepPanel) {}
  CPattSeq(Module_Info* type, int panel_kind);

  void Serialize(CArchive& ar) override;
  ug_base* BuildDSP() override;
  void Refresh() override;
  void SendValueToDSP() override {}
  virtual void RefreshParameters() {}

  virtual void OnStepCountChanged(bool changed);
  virtual void CopyPattern(int from, int first, int last);
  virtual void SendToDSP(int pattern);
  virtual void SelectInstrument(int /*instrument*/) {}
  virtual void SetStepCount(int count);
  virtual void ClearPattern(bool refresh);

  void SetBPM(float bpm);
  void SetPattern(int pattern);
  void SetBar(int bar);
  void SetMode(bool song_mode);

  // PatternSource (audio thread).
  bool IsSongMode() const override { return mode_.load(std::memory_order_relaxed); }
  int SongEntry(int bar) const override;
  int CurrentPattern() const override { return current_pattern_.load(std::memory_order_relaxed); }
  void FillBar(int /*pattern*/, MidiBar& bar) override { bar.SetLength(0); }

  float Tempo() const { return tempo_; }
  int Bar() const { return bar_; }
  float BeatValue() const { return beat_; }
  int StepCount(int pattern) const;
  // The step count of the current pattern, 0 when none is selected.
  int CurrentStepCount() const;
  void SetSongEntry(int bar, int pattern);
  int PanelKind() const { return panel_kind_; }
  ug_step_sequencer* Twin() const;
  // A parameter_sequencer of this object by name (null when none).
  generic_parameter* Parameter(const char* name);
  void NotifyValue(const char* name);
  void NotifyEditable(const char* name);

 protected:
  static bool ValidPattern(int p) { return p >= 0 && p < kPatterns; }
  void StoreStepCount(int pattern, int count);

  int32_t bar_ = 0;
  std::atomic<bool> mode_{false};
  float tempo_ = 120.0f;
  std::atomic<int32_t> song_[kSongBars];
  std::atomic<int32_t> step_counts_[kPatterns];
  std::atomic<int32_t> current_pattern_{0};
  // Song entries the record holds (later ones are -1 unless changed since).
  int song_length_ = 1;
  int32_t panel_kind_ = kStepPanel;
  float beat_ = 0.0f;
};

class CDrumSeq : public CPattSeq {
  DECLARE_SERIAL(CDrumSeq)
 public:
  static constexpr int kInstruments = 17;  // the accent and 16 drums
  static constexpr int kButtons = 16;      // step buttons on the panel

  CDrumSeq() : CDrumSeq(nullptr) {}
  explicit CDrumSeq(Module_Info* type);

  void Serialize(CArchive& ar) override;
  void RefreshParameters() override;
  void OnStepCountChanged(bool changed) override;
  void CopyPattern(int from, int first, int last) override;
  void SendToDSP(int pattern) override;
  void FillBar(int pattern, MidiBar& bar) override;
  void SelectInstrument(int row) override;
  void ClearPattern(bool refresh) override;

  void SetCell(int step, bool on);
  bool GetCell(int step) const;
  static std::string GetInstrumentCode(int row);
  static int GetInstrumentCount() { return kInstruments; }
  static int InstrumentNote(int row);
  int SelectedInstrument() const { return selected_; }
  uint32_t Mask(int pattern, int step) const;
  void SetMask(int pattern, int step, uint32_t mask);

 private:
  int32_t selected_ = 1;
  std::atomic<uint32_t> masks_[kPatterns][kMaxSteps];
};

class CStepSeq2 : public CPattSeq {
  DECLARE_SERIAL(CStepSeq2)
 public:
  struct Step {
    int32_t note = 48;  // negative: a rest
    int32_t velocity = 100;
    int32_t reserved = 1;
    int32_t modulation = 0;
    bool slide = false;
  };

  CStepSeq2() : CStepSeq2(nullptr) {}
  explicit CStepSeq2(Module_Info* type);

  void Serialize(CArchive& ar) override;
  void RefreshParameters() override;
  void OnStepCountChanged(bool changed) override;
  void CopyPattern(int from, int first, int last) override;
  void SendToDSP(int pattern) override;
  void FillBar(int pattern, MidiBar& bar) override;
  void SetStepCount(int count) override;
  void ClearPattern(bool refresh) override;

  void SetStepNum(int step);
  void NotifyStepParameters();
  int CurrentStep() const { return current_step_; }
  Step GetStep(int pattern, int step) const;
  void SetStep(int pattern, int step, const Step& s);
  // The current step of the current pattern (a cleared step when none).
  Step CurrentStepRecord() const;
  void SetCurrentStepRecord(const Step& s);

 private:
  // One field per atomic: the audio thread reads each whole.
  struct SharedStep {
    std::atomic<int32_t> note{48}, velocity{100}, reserved{1}, modulation{0}, slide{0};
  };
  SharedStep steps_[kPatterns][kMaxSteps];
  int32_t current_step_ = 0;
};

// The older step sequencer record; loaded, never played.
class CStepSeq : public CUG {
  DECLARE_SERIAL(CStepSeq)
 public:
  CStepSeq();
  explicit CStepSeq(Module_Info* type);
  void Serialize(CArchive& ar) override;
  void OnFeaturesChanged() override {}

  struct Step {
    int32_t note = 0, velocity = 0, reserved = 0, modulation = 0;
  };
  float Tempo() const { return tempo_; }
  bool SongMode() const { return mode_; }
  int StepCount(int pattern) const { return step_counts_[pattern]; }
  const Step& GetStep(int pattern, int step) const { return steps_[pattern][step]; }
  int SongEntry(int bar) const { return song_[bar]; }

 private:
  int32_t bar_ = 0;
  bool mode_ = false;
  float tempo_ = 120.0f;
  Step steps_[32][32] = {};
  int32_t song_[100];
  int32_t step_counts_[32] = {8};
  CRect panel_rect_{10, 10, 100, 100};
};
