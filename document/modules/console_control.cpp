// The console control: lines from the twin to the shown list.
#include "document/modules/console_control.h"

#include "modules/control/analysis/ug_monitor.h"
#include "platform/gfx/device_context.h"

// Moves text lines from a DSP object to a painted panel area. BuildDSP gives the twin the address
// of the pending queue, Refresh empties that queue through ShowLine into the shown deque, and
// OnPaint draws the deque from the top down, oldest line first.
IMPLEMENT_SERIAL(Ctl_tty, Ctl_SelfDrawing, 1)

Ctl_tty::Ctl_tty() { SetValueType(ControlValueType::kInt); }

Ctl_tty::Ctl_tty(Module_Info* type) : Ctl_SelfDrawing(type) {
  SetValueType(ControlValueType::kInt);
}

ug_base* Ctl_tty::BuildDSP() {
  ug_base* dsp = Ctl_SelfDrawing::BuildDSP();
  if (auto* writer = dynamic_cast<ug_console_writer*>(dsp)) writer->SetConsole(&pending_);
  return dsp;
}

void Ctl_tty::ShowLine(std::string line) {
  if (!line.empty() && line[0] == '<') {
    if (line == "<CLS>") shown_.clear();
    return;
  }
  shown_.push_back(std::move(line));
  // Each call adds one line, so one pop is enough to keep the limit: an eighth line pushes out the
  // first.
  if (shown_.size() > kShownLines) shown_.pop_front();
}

void Ctl_tty::Refresh() {
  std::string line;
  while (pending_.Pop(line)) ShowLine(std::move(line));
  Redraw();
}

void Ctl_tty::OnPaint(void* area, void* dc_ptr) {
  auto* dc = static_cast<gfx::CDC*>(dc_ptr);
  if (dc == nullptr) return;
  dc->SaveDC();
  if (DrawAreaServices* services = GetDrawAreaServices()) services->SelectFont(area, "tty", *dc);
  int y = 0;
  for (const std::string& line : shown_) {
    dc->TextOut(0, y, line);
    y += kLineHeight;
  }
  dc->RestoreDC();
}
