// Command starts, a few per idle call; see command_queue.h.
#include "engine/queues/command_queue.h"

#include <utility>

#include "platform/win/message_sink.h"
#include "platform/win/process_start.h"

namespace {

// Enough of a long command line to recognise it.
constexpr size_t kShownCommandBytes = 200;

}  // namespace

void StartCommandLine(const std::string& line, const std::string& folder) {
  ShowUserMessage("OS Command : running \"" + ShortenForMessage(line, kShownCommandBytes) +
                  "\" in " + folder);
  // A line that cannot be started is ignored, as it always was.
  StartProcess(SplitCommandLine(line), folder);
}

void CommandQueue::Add(std::string line, std::string folder) {
  waiting_.push_back({std::move(line), std::move(folder)});
}

int CommandQueue::StartWaiting(int most) {
  int started = 0;
  while (started < most && !waiting_.empty()) {
    const Command command = std::move(waiting_.front());
    waiting_.pop_front();
    StartCommandLine(command.line, command.folder);
    ++started;
  }
  return started;
}
