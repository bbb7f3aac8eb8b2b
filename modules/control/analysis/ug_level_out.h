// Level followers with meter ballistics: "Patch Parameter - Level Out"
// (the GUI half reads the reported level) and "VoltsToFloat" (the level on a
// float output, in volts or dB). A follower (peak, RMS or average, by the
// "Response" mode) runs per sample; a periodic check a few times a second
// reports the level when it moved by 1e-8 or more, and the module sleeps
// once its input stopped streaming and the level settled. Audio thread,
// except ReportedLevel() (any thread).
#pragma once

#include <atomic>
#include <span>

#include "engine/ug_base.h"
#include "modules/control/analysis/meter_display.h"

class ug_level_follower : public ug_base, public MeterDisplaySource {
 public:
  ug_level_follower();
  int Open() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void PeakRoutine(int start, int count);
  void RmsRoutine(int start, int count);
  void AverageRoutine(int start, int count);
  void Check();

  float ReportedLevel() const { return reported_.load(std::memory_order_acquire); }
  float GetDisplayValue() const override { return ReportedLevel(); }
  int UpdateInterval() const { return update_interval_; }

 protected:
  enum Follower { FOLLOW_NONE, FOLLOW_PEAK, FOLLOW_RMS, FOLLOW_AVERAGE };
  // One row per "Response" value: time constants (0: jump) and follower.
  struct mode_row {
    double attack_seconds;
    double release_seconds;
    Follower follower;
  };
  virtual std::span<const mode_row> Modes() const = 0;
  // Where the level goes when it changed.
  virtual void Report(float level) = 0;
  virtual UPlug* InputPlug() const = 0;
  virtual UPlug* ResponsePlug() const = 0;
  virtual UPlug* RatePlug() const = 0;
  // "HeadRoom" reports 1 - peak (the level out) rather than the peak.
  virtual bool HeadroomFromOne() const { return false; }

  void ConfigureMode();
  void ComputeInterval();

  std::atomic<float> reported_{0.0f};
  int16_t response_ = 2;
  float* input_ = nullptr;
  bool stop_ = false;
  bool check_scheduled_ = false;
  process_func follower_routine_ = &ug_base::EmptyRoutine;
  int update_interval_ = 1;
  float attack_ = 0.0f;
  float release_ = 0.0f;
  float state_ = 0.0f;
  float mean_square_ = 0.0f;
  int16_t update_rate_ = 10;
  float rms_coefficient_ = 0.0f;
};

class ug_param_float_out : public ug_level_follower {
 public:
  enum PlugIndex { PN_IN = 0, PN_MIDI_IN, PN_MIDI_OUT, PN_RESPONSE, PN_RATE };

  ug_base* Create() override { return new ug_param_float_out(); }
  void DescribePlugs(InterfaceObjectArray& list) override;

 protected:
  std::span<const mode_row> Modes() const override;
  void Report(float level) override;
  UPlug* InputPlug() const override { return GetPlug(PN_IN); }
  UPlug* ResponsePlug() const override { return GetPlug(PN_RESPONSE); }
  UPlug* RatePlug() const override { return GetPlug(PN_RATE); }
  bool HeadroomFromOne() const override { return true; }

 private:
  midi_input midi_in_;
  midi_output midi_out_;
};

class ug_volts_to_float : public ug_level_follower {
 public:
  enum PlugIndex { PN_IN = 0, PN_RESPONSE, PN_RATE, PN_OUT };

  ug_base* Create() override { return new ug_volts_to_float(); }
  // Registered from a pin table; the descriptors serve voice clones.
  void DescribePlugs(InterfaceObjectArray& list) override;
  void BindPlugVariable(int plug_index, UPlug* plug) override;
  float Output() const { return output_; }

 protected:
  std::span<const mode_row> Modes() const override;
  void Report(float level) override;
  UPlug* InputPlug() const override { return GetPlug(PN_IN); }
  UPlug* ResponsePlug() const override { return GetPlug(PN_RESPONSE); }
  UPlug* RatePlug() const override { return GetPlug(PN_RATE); }

 private:
  float output_ = 0.0f;
};
