// ui_msg_target: a GUI-side object that receives DSP-to-GUI messages. Each
// target takes a 32-bit handle from one process-wide counter when it is
// made; the handle is written into messages and turned back into the
// object by the GUI pump, and the DSP twin registers under the same number
// with its audio master. Document objects that the DSP side addresses take
// their handles from the same counter (AllocateUiHandle), so handles never
// collide inside an engine.
//
// Construction, destruction and lookup may run on any GUI thread (the table
// is locked); OnMessage runs on the GUI thread that pumps the queue.
#pragma once

#include <cstdint>

class ui_msg_stream;
class lock_free_fifo;

// A new handle, never 0 and never given out twice in this process.
uint32_t AllocateUiHandle();

class ui_msg_target {
 public:
  ui_msg_target();
  virtual ~ui_msg_target();
  ui_msg_target(const ui_msg_target&) = delete;
  ui_msg_target& operator=(const ui_msg_target&) = delete;

  // A message from the DSP side; the target reads its own payload.
  virtual void OnMessage(uint32_t /*id*/, ui_msg_stream* /*stream*/) {}

  uint32_t GetHandle() const { return handle_; }
  // The live target with that handle, or null.
  static ui_msg_target* FromHandle(uint32_t handle);

 private:
  uint32_t handle_;
};

// The GUI pump's step: reads the oldest message of a DSP-to-GUI queue and
// hands it to its target (a message for a target that is gone is skipped).
// False when no message waits.
bool DispatchUiMessage(lock_free_fifo& queue);
