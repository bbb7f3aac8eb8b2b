// The audio I/O bases and the sound-card endpoints "Sound In" and
// "Sound Out". All audio enters and leaves the plug-in through the host
// ports, so the endpoints keep their plugs (documents that use them load
// and build) and move no audio: neither installs a process routine. The
// WAVE file modules derive from the two bases. Audio thread, except
// building.
#pragma once

#include <cstdint>

#include "engine/ug_base.h"

class ug_soundcard_in_base : public ug_base {
 public:
  // A buffer from an input device; nothing delivers one in the plug-in.
  virtual void ReceiveDeviceBuffer(int device) = 0;
};

class ug_soundcard_out_base : public ug_base {
 public:
  // Seconds of sound rendered (0 for a module that renders nowhere).
  virtual double GetElapsedSeconds() { return 0.0; }
  // Asks the module to end its rendering.
  virtual void RequestStop() {}
  // The output device finished a buffer; nothing calls it in the plug-in.
  virtual void OnDeviceBufferDone() {}

 protected:
  int16_t channels_ = 0;
};

class ug_soundcard_in : public ug_soundcard_in_base {
 public:
  static constexpr const char* kTypeName = "Sound In";
  static constexpr int kChannels = 12;

  ug_base* Create() override { return new ug_soundcard_in(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void ReceiveDeviceBuffer(int) override {}

 private:
  float* outputs_[kChannels] = {};
};

class ug_soundcard_out : public ug_soundcard_out_base {
 public:
  static constexpr const char* kTypeName = "Sound Out";
  static constexpr int kChannels = 12;

  ug_soundcard_out() { SetFlag(UGF_NO_PROPAGATION); }
  ug_base* Create() override { return new ug_soundcard_out(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void RequestStop() override {}
  void OnDeviceBufferDone() override {}

 private:
  float* inputs_[kChannels] = {};
};
