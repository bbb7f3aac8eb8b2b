// Ctl_tty: the panel console of "MIDI Monitor" and "Monitor". Its DSP twin
// writes lines from the audio thread into the console's line queue (a
// lock-free handoff: a full queue drops the line and counts it, the writer
// never waits) and asks for a refresh; Refresh, on the GUI thread, moves the
// waiting lines to the shown lines (the last seven; "<CLS>" clears them,
// other lines beginning with "<" are dropped) and repaints. The console
// paints the shown lines in the skin font "tty", one every 12 pixels, over
// its area's black.
// GUI thread, except the queue's writing side.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "document/modules/panel_controls.h"
#include "engine/queues/console_line_queue.h"

class Ctl_tty : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_tty)
 public:
  static constexpr std::size_t kShownLines = 7;
  static constexpr int kDefaultWidth = 200;
  static constexpr int kDefaultHeight = 100;
  static constexpr int kLineHeight = 12;  // pixels between shown lines

  Ctl_tty();
  explicit Ctl_tty(Module_Info* type);

  // The twin writes into this console's queue.
  ug_base* BuildDSP() override;
  void Refresh() override;
  // The console's value is not used.
  void SendValueToDSP() override {}
  void OnPaint(void* area, void* dc) override;
  void GetDefaultSize(OwnerDrawSize& size) override { size = {kDefaultWidth, kDefaultHeight}; }

  // The writer's side (the twin, on the audio thread): false when dropped.
  bool AddLine(std::string_view text) { return pending_.Push(text); }
  const std::deque<std::string>& ShownLines() const { return shown_; }
  int64_t DroppedLines() const { return pending_.Dropped(); }

 private:
  void ShowLine(std::string line);

  console_line_queue pending_;
  std::deque<std::string> shown_;
};
