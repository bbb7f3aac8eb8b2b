// A message sink that drops every message: fuzz targets install it so that
// inputs the loaders refuse do not print a line each.
#pragma once

#include <string_view>

#include "platform/win/message_sink.h"

class QuietSink : public MessageSink {
 public:
  void Show(std::string_view) override {}
};
