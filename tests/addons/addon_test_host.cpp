/*
 * Loads an add-on shared library with dlopen and plays the host for it, so tests can drive its
 * module and inspect the result. Calls into the module go through Dispatch and sub_process, while
 * the module's own requests come back through Callback to HostCall. Both directions share the pin
 * buffers and the sample clock. Open has to run before audio is held or rendered, because it
 * creates those buffers.
 */
#include "addons/addon_test_host.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

namespace mvtest {

namespace {
// Lets Callback find the host while entry is still running, when the module's host_object has not
// been set yet.
AddonTestHost* being_created = nullptr;
}

std::string BuiltLibrary(const std::string& file_name) {
  const char* dir = std::getenv("MV_BINARY_DIR");
  return std::string(dir != nullptr ? dir : MV_BINARY_DIR) + "/" + file_name;
}

AddonTestHost::AddonTestHost(const std::string& library_path, int block_size, float sample_rate)
    : block_size_(block_size), sample_rate_(sample_rate) {
  library_ = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) return;
  auto entry = reinterpret_cast<MvMainFn>(dlsym(library_, "main"));
  if (entry == nullptr) return;
  being_created = this;
  module_ = entry(&AddonTestHost::Callback);
  being_created = nullptr;
  if (module_ != nullptr) module_->host_object = this;
}

AddonTestHost::~AddonTestHost() {
  // The close must precede dlclose, since the dispatcher's code lives in the library.
  if (module_ != nullptr) Dispatch(MOD_CLOSE);
  if (library_ != nullptr) dlclose(library_);
}

intptr_t AddonTestHost::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                 float opt) {
  return module_->dispatcher(module_, opcode, index, value, pointer, opt);
}

void AddonTestHost::Open(int extra_pins) {
  // Pin indices are probed upwards from 0 until the module returns 0.
  for (int i = 0;; ++i) {
    PinProperties p{};
    if (Dispatch(MOD_GET_PIN_PROPERTIES, i, 0, &p) == 0) break;
    pins_.push_back(p);
  }
  pin_count_ = static_cast<int>(pins_.size()) + extra_pins;
  buffers_.assign(pin_count_, std::vector<float>(block_size_ + 8, 0.0f));
  // The module keeps these raw pointers, so buffers_ must not be resized afterwards.
  for (size_t i = 0; i < pins_.size(); ++i) {
    if (pins_[i].datatype == MV_DT_AUDIO && pins_[i].variable_address != nullptr) {
      *static_cast<float**>(pins_[i].variable_address) = buffers_[i].data();
    }
  }
  Dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, sample_rate_);
  Dispatch(MOD_SET_BLOCK_SIZE, 0, block_size_);
  Dispatch(MOD_OPEN, 0, 1);
}

void AddonTestHost::SendState(int pin, int32_t state, intptr_t value, int64_t clock) {
  MvEventRecord e{};
  // A negative clock means the current sample clock.
  e.time_stamp = clock < 0 ? clock_ : static_cast<uint32_t>(clock);
  e.event_type = mvsdk::UET_STAT_CHANGE;
  e.parm1 = state;
  e.parm2 = value;
  e.parm3 = pin;
  Dispatch(MOD_ADD_EVENT, 0, 0, &e);
}

void AddonTestHost::SendFloat(int pin, float value, int32_t state) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof value);
  // Copies the bit pattern rather than converting the number: 1.0f travels as 0x3F800000.
  __builtin_memcpy(&bits, &value, sizeof bits);
  SendState(pin, state, static_cast<intptr_t>(bits));
}

void AddonTestHost::SendEnum(int pin, int16_t value, int32_t state) {
  SendState(pin, state, value);
}

void AddonTestHost::HoldAudio(int pin, float value) {
  for (float& x : buffers_.at(pin)) x = value;
}

void AddonTestHost::Process(int frames) {
  // The offset is relative to block_start_, which does not move here, so calls of 16 and then 16
  // frames run at offsets 0 and 16 of one block.
  module_->sub_process(module_, static_cast<int32_t>(clock_ - block_start_), frames);
  clock_ += static_cast<uint32_t>(frames);
}

std::vector<float> AddonTestHost::Render(int in_pin, const std::vector<float>& input, int out_pin) {
  std::vector<float> out;
  out.reserve(input.size());
  // With a block size of 64, 150 input samples run as 64, 64 and 22.
  for (size_t done = 0; done < input.size();) {
    const int n = static_cast<int>(std::min<size_t>(block_size_, input.size() - done));
    // Restarting the block makes the offset 0, matching input and output copied at the buffer
    // start.
    block_start_ = clock_;
    std::copy(input.begin() + done, input.begin() + done + n, buffers_.at(in_pin).begin());
    Process(n);
    out.insert(out.end(), buffers_.at(out_pin).begin(), buffers_.at(out_pin).begin() + n);
    done += n;
  }
  return out;
}

intptr_t AddonTestHost::Callback(ModuleStruct* module, int32_t opcode, int32_t index,
                                 intptr_t value, void* pointer, float) {
  auto* host = module->host_object != nullptr ? static_cast<AddonTestHost*>(module->host_object)
                                              : being_created;
  return host != nullptr ? host->HostCall(opcode, index, value, pointer) : 0;
}

intptr_t AddonTestHost::HostCall(int32_t opcode, int32_t index, intptr_t value, void* pointer) {
  switch (opcode) {
    case HOST_SET_PIN_STATE:
      // The event's clock arrives packed in the pointer argument.
      states_sent.push_back({index, static_cast<int32_t>(value),
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer))});
      return 0;
    case HOST_GET_SAMPLE_CLOCK:
      return clock_;
    case HOST_GET_PIN_BUFFER:
      return reinterpret_cast<intptr_t>(buffers_.at(index).data());
    case HOST_GET_BLOCK_START_CLOCK:
      return block_start_;
    case HOST_SLEEP:
      // Later requests only raise the count, keeping the first clock.
      if (sleep_requests++ == 0) first_sleep_clock = clock_;
      return 1;
    case HOST_GET_PIN_COUNT:
      return pin_count_;
    default:
      return 0;
  }
}

}  // namespace mvtest
