// "OS Command": starts a command line each time its trigger rises above
// 3.333 V. The audio thread only queues the request (the command text in a
// fixed slot of a small lock-free ring) and asks for a GUI refresh; the GUI
// thread (OnGuiRefresh) starts the process without a shell, in the
// plug-in's folder, and never waits for it. Audio thread, except
// OnGuiRefresh (GUI thread).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "modules/control/math_logic/ug_schmitt_input.h"

class ug_system_command : public ug_schmitt_input {
 public:
  static constexpr size_t kMaxCommandLength = 4095;
  static constexpr int kQueueSlots = 8;

  ug_base* Create() override { return new ug_system_command(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void OnGuiRefresh() override;

  // Requests dropped because the queue was full.
  int DroppedRequests() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  void OnLevelChange() override;
  void QueueCommand();

  std::string command_;

  // Single producer (audio thread), single consumer (GUI thread).
  struct request {
    uint32_t length;  // kTooLong: the command did not fit
    std::array<char, kMaxCommandLength + 1> text;
  };
  static constexpr uint32_t kTooLong = UINT32_MAX;
  std::array<request, kQueueSlots> queue_{};
  std::atomic<uint32_t> write_index_{0};
  std::atomic<uint32_t> read_index_{0};
  std::atomic<int> dropped_{0};
};
