// Installs a sink that records every user message for the life of the
// object, then puts the previous sink back. Messages go to `messages`, or to
// the vector given to the constructor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/message_sink.h"

class MessageCapture : public MessageSink {
 public:
  MessageCapture() : MessageCapture(nullptr) {}
  explicit MessageCapture(std::vector<std::string>* out)
      : out_(out != nullptr ? out : &messages), previous_(SetMessageSink(this)) {}
  ~MessageCapture() override { SetMessageSink(previous_); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  void Show(std::string_view text) override { out_->emplace_back(text); }

  std::vector<std::string> messages;

 private:
  std::vector<std::string>* out_;
  MessageSink* previous_;
};
