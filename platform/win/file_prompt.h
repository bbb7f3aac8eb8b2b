// The file prompt: asks the user for a file to open or save through the
// desktop's file chooser, `zenity` when installed, else `kdialog`, started
// with posix_spawn (no shell) and read from its standard output until it
// exits (a process it leaves running with the pipe is not waited for). The
// call waits while the chooser is open, as a modal dialog does; it is made
// on the GUI thread only, never on the audio thread.
//
// DirDialog asks for a folder through the same chooser without waiting:
// the chooser runs beside the host, and the GUI thread polls it.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Shows the chooser for `extension` (bitmaps also offer png) starting at
// `path`. True with the chosen path when the user confirmed; false when
// cancelled, or when no chooser could be started or its answer is longer
// than a path can be (then `error` says why).
bool PromptForFilePath(bool for_reading, const std::string& extension, std::string& path,
                       std::string* error);

// Replaces the chooser programs (tests): `zenity` and `kdialog` are the
// names or paths tried in that order; an empty name is skipped.
void SetFileChooserPrograms(const std::string& zenity, const std::string& kdialog);

// One chooser process and the pipe of its standard output.
class ChooserProcess {
 public:
  ChooserProcess() = default;
  ~ChooserProcess();  // a chooser still running is ended
  ChooserProcess(const ChooserProcess&) = delete;
  ChooserProcess& operator=(const ChooserProcess&) = delete;

  // Starts `argv` (no shell); false with the errno in `err`.
  bool Start(const std::vector<std::string>& argv, int& err);
  // Reads what the chooser wrote, waiting up to `wait_ms` for more, and
  // reaps it when it ended. True once it has exited.
  bool Step(int wait_ms);
  // It exited with status 0.
  bool Confirmed() const;
  // Its output; `Cut` when there was more than a path can be.
  const std::string& Answer() const { return answer_; }
  bool Cut() const { return cut_; }
  // Ends a chooser still running and reaps it.
  void Stop();

 private:
  void ClosePipe();

  int pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  std::string answer_;
  bool cut_ = false;
};

// The folder chooser: `Start` shows it with `title` at `initial_folder`;
// the GUI thread then calls `Poll` (from its idle calls) until the user
// has answered. Nothing waits for the user. Deleting the dialog while the
// chooser is up ends the chooser.
class DirDialog {
 public:
  enum class Result { kRunning, kChosen, kCancelled };

  DirDialog(std::string title, std::string initial_folder);
  ~DirDialog();

  // False (and why in `error`) when no chooser could be started.
  bool Start(std::string* error);
  // Never waits. kCancelled also when nothing was started or the answer
  // was not one path.
  Result Poll();
  // After kChosen: the chosen folder, ending with '/'.
  const std::string& GetFolder() const { return folder_; }

 private:
  std::string title_;
  std::string initial_folder_;
  std::string folder_;
  std::unique_ptr<ChooserProcess> chooser_;
};
