// The per-process message sink: what a desktop program would show in a
// message box goes here instead, so that no host thread ever waits for a
// click. By default each message becomes one line on standard error,
// prefixed with the plug-in's name; an open editor or a test installs its
// own sink. Any thread may post; the sink is called on the posting thread.
#pragma once

#include <string>
#include <string_view>

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Show(std::string_view text) = 0;
};

// Installs `sink` (not owned; null restores the standard-error line) and
// returns the sink that was installed before.
MessageSink* SetMessageSink(MessageSink* sink);

// Hands `text` to the installed sink, then to every observer.
void ShowUserMessage(std::string_view text);

// A name or command line from outside bytes, cut for a message: at most
// `max_bytes` bytes (on a UTF-8 character boundary), then "...".
std::string ShortenForMessage(std::string_view text, size_t max_bytes = 80);

// Observers see every message as well as the installed sink (an open
// editor shows them). Not owned; an observer is called on the posting
// thread and must not post messages itself.
void AddMessageObserver(MessageSink* observer);
void RemoveMessageObserver(MessageSink* observer);

// The prefix of the standard-error line; the library's own file name
// without its extension until set.
void SetMessagePrefix(std::string name);
std::string GetMessagePrefix();
