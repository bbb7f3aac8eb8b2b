// dsp_msg_target: a DSP-side object that the GUI side addresses by a 32-bit
// handle from its engine's handle table (never by address). The message
// stream type belongs to the GUI/DSP queues.
#pragma once

#include <cstdint>

class ui_msg_stream;

class dsp_msg_target {
 public:
  virtual ~dsp_msg_target() = default;
  // GUI message for this object; id is a four-character code.
  virtual void OnMessage(uint32_t /*id*/, ui_msg_stream* /*stream*/) {}

  uint32_t Handle() const { return handle_; }
  void SetHandle(uint32_t h) { handle_ = h; }

 private:
  uint32_t handle_ = 0;  // 0: not registered
};
