// A minimal host for one add-on module instance, for tests that drive a
// module library through its binary interface exactly as the plug-in does:
// `main`, the dispatcher, the sub-process entry, and a host callback that
// records what the module asks for. Every audio pin gets its own buffer of
// one block; the clock advances by the frames processed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mv_sdk/mv_module_interface.h"

namespace mvtest {

class AddonTestHost {
 public:
  // Loads the library (RTLD_NOW | RTLD_LOCAL) and makes one instance.
  explicit AddonTestHost(const std::string& library_path, int block_size = 64,
                         float sample_rate = 44100.0f);
  ~AddonTestHost();
  AddonTestHost(const AddonTestHost&) = delete;
  AddonTestHost& operator=(const AddonTestHost&) = delete;

  bool ok() const { return module_ != nullptr; }
  ModuleStruct* module() const { return module_; }
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* pointer = nullptr,
                    float opt = 0.0f);

  // Queries the pins, binds a buffer to every audio pin, then sample rate,
  // block size and MOD_OPEN. `extra_pins` more pins than declared are
  // reported by HOST_GET_PIN_COUNT.
  void Open(int extra_pins = 0);
  const std::vector<PinProperties>& Pins() const { return pins_; }

  // A UET_STAT_CHANGE for `pin` at `clock` (the current clock by default).
  void SendState(int pin, int32_t state, intptr_t value = 0, int64_t clock = -1);
  void SendFloat(int pin, float value, int32_t state = MV_ST_STATIC);
  void SendEnum(int pin, int16_t value, int32_t state = MV_ST_STATIC);
  // Fills an audio input pin's whole buffer with one value.
  void HoldAudio(int pin, float value);

  // Runs `input` through audio pin `in_pin` block by block and answers what
  // audio pin `out_pin` produced.
  std::vector<float> Render(int in_pin, const std::vector<float>& input, int out_pin);
  // One sub-process call of `frames` at the current clock.
  void Process(int frames);

  float* Buffer(int pin) { return buffers_.at(pin).data(); }
  uint32_t clock() const { return clock_; }
  int block_size() const { return block_size_; }

  struct StateSent {
    int pin;
    int32_t state;
    uint32_t clock;
  };
  std::vector<StateSent> states_sent;
  int sleep_requests = 0;
  uint32_t first_sleep_clock = 0;

 private:
  static intptr_t Callback(ModuleStruct* module, int32_t opcode, int32_t index, intptr_t value,
                           void* pointer, float opt);
  intptr_t HostCall(int32_t opcode, int32_t index, intptr_t value, void* pointer);

  void* library_ = nullptr;
  ModuleStruct* module_ = nullptr;
  int block_size_;
  float sample_rate_;
  uint32_t clock_ = 0;
  uint32_t block_start_ = 0;
  int pin_count_ = 0;
  std::vector<PinProperties> pins_;
  std::vector<std::vector<float>> buffers_;
};

// Path of a library built into the build folder (the add-ons sit beside the
// plug-in).
std::string BuiltLibrary(const std::string& file_name);

}  // namespace mvtest
