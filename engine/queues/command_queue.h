// Commands that command modules ("OS Command") asked to start. A patch is a
// program: a document can run any command line, so every start is reported
// through the message sink, naming the command. Starts wait here for the
// GUI thread's idle call, which starts a few each time: a patch with a
// thousand commands cannot hold the host's GUI thread for seconds, and no
// command is lost.
// GUI thread only (not real-time safe: allocates and starts processes).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class CommandQueue {
 public:
  // Starts per idle call.
  static constexpr int kStartsPerIdle = 4;

  void Add(std::string line, std::string folder);
  // Starts the oldest waiting commands, at most `most`; answers how many.
  int StartWaiting(int most = kStartsPerIdle);
  size_t Waiting() const { return waiting_.size(); }
  void Clear() { waiting_.clear(); }

 private:
  struct Command {
    std::string line, folder;
  };
  std::deque<Command> waiting_;
};

// Reports the start ("OS Command : running ...") and starts the line in
// `folder` without a shell and without waiting. A line that cannot start is
// ignored.
void StartCommandLine(const std::string& line, const std::string& folder);
