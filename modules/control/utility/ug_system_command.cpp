// OS command: edge detection on the audio thread, process start on the GUI thread.
#include "modules/control/utility/ug_system_command.h"

#include <algorithm>
#include <cstring>

#include "engine/audio_master.h"
#include "engine/conversion.h"
#include "engine/queues/command_queue.h"
#include "platform/win/message_sink.h"
#include "platform/win/module_path.h"

void ug_system_command::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Trigger in", DR_IN, DT_FSAMPLE, "0", "", IO_AUDIO_INPUT_DEFAULT,
                    "Whenever this input exceeds 3.33 Volts, the DOS command is executed.",
                    &in_buffer);
  list.emplace_back(&command_, 0, "Command", DR_IN, DT_TEXT, "", "", 0,
                    "The DOS command to execute.", nullptr);
}

// The command text is read when a rising edge comes.
void ug_system_command::OnLevelChange() {
  if (level_) QueueCommand();
}

void ug_system_command::QueueCommand() {
  const uint32_t w = write_index_.load(std::memory_order_relaxed);
  if (w - read_index_.load(std::memory_order_acquire) >= kQueueSlots) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  request& r = queue_[w % kQueueSlots];
  if (command_.size() > kMaxCommandLength) {
    r.length = kTooLong;  // never cut: a shortened line could run something else
  } else {
    r.length = static_cast<uint32_t>(command_.size());
    std::memcpy(r.text.data(), command_.data(), command_.size());
    r.text[command_.size()] = '\0';
  }
  write_index_.store(w + 1, std::memory_order_release);
  RequestGuiUpdate();
}

void ug_system_command::OnGuiRefresh() {
  uint32_t r = read_index_.load(std::memory_order_relaxed);
  const uint32_t w = write_index_.load(std::memory_order_acquire);
  for (; r != w; ++r) {
    const request& req = queue_[r % kQueueSlots];
    if (req.length == kTooLong) {
      ShowUserMessage(GetTypeName() + " : the command line is too long to run");
      continue;
    }
    // Started (and reported) by the application at its idle calls.
    std::string line(req.text.data(), req.length);
    const std::string folder = ModuleFolder(GetOwnModulePath());
    if (EngineHost* host = audio_master_ != nullptr ? audio_master_->Host() : nullptr)
      host->StartCommand(line, folder);
    else
      StartCommandLine(line, folder);
  }
  read_index_.store(r, std::memory_order_release);
}
