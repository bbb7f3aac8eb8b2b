// Installs a sink that records every user message for the life of the
// object, then puts the previous sink back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/message_sink.h"

class MessageCapture : public MessageSink {
 public:
  MessageCapture() : previous_(SetMessageSink(this)) {}
  ~MessageCapture() override { SetMessageSink(previous_); }
  void Show(std::string_view text) override { messages.emplace_back(text); }

  std::vector<std::string> messages;

 private:
  MessageSink* previous_;
};
