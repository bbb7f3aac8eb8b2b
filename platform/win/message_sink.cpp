// Message sink: an atomic pointer to the installed sink, and the
// standard-error fallback.
#include "platform/win/message_sink.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/win/module_path.h"

namespace {

// Null means that no sink is installed, and messages go to standard error.
std::atomic<MessageSink*> g_sink{nullptr};

std::mutex& PrefixMutex() {
  static std::mutex mutex;
  return mutex;
}

std::mutex& ObserverMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<MessageSink*>& Observers() {
  static std::vector<MessageSink*> observers;
  return observers;
}

// The lock is held through every Show, so an observer that posts, adds or removes from inside Show
// would lock the same mutex again and hang.
void TellObservers(std::string_view text) {
  std::lock_guard lock(ObserverMutex());
  for (MessageSink* observer : Observers()) observer->Show(text);
}

std::string& Prefix() {
  // Worked out on first use, which both callers make under PrefixMutex.
  static std::string prefix = ModuleBaseName(GetOwnModulePath());
  return prefix;
}

}  // namespace

MessageSink* SetMessageSink(MessageSink* sink) {
  // The release half pairs with the acquire load in ShowUserMessage, so a posting thread sees the
  // sink fully built.
  return g_sink.exchange(sink, std::memory_order_acq_rel);
}

void SetMessagePrefix(std::string name) {
  std::lock_guard lock(PrefixMutex());
  Prefix() = std::move(name);
}

std::string GetMessagePrefix() {
  std::lock_guard lock(PrefixMutex());
  return Prefix();
}

void AddMessageObserver(MessageSink* observer) {
  std::lock_guard lock(ObserverMutex());
  Observers().push_back(observer);
}

void RemoveMessageObserver(MessageSink* observer) {
  // Waits for a TellObservers in progress, so the observer gets no call after this returns. A
  // pointer added twice is removed entirely.
  std::lock_guard lock(ObserverMutex());
  auto& list = Observers();
  list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

std::string ShortenForMessage(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // Index of the first byte dropped: with `max_bytes` 4, "abcé" (5 bytes) steps back from 4 to 3
  // and gives "abc...".
  size_t cut = max_bytes;
  // Never split a character: step back over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

void ShowUserMessage(std::string_view text) {
  if (MessageSink* sink = g_sink.load(std::memory_order_acquire)) {
    sink->Show(text);
    TellObservers(text);
    return;
  }
  std::string line = GetMessagePrefix();
  line += ": ";
  // Texts that already name the plug-in (the missing-data-file message) get
  // no second prefix.
  if (text.substr(0, line.size()) == line) line.clear();
  line += text;
  line += '\n';
  // One write for the whole line keeps messages from several threads from mixing within a line.
  std::fwrite(line.data(), 1, line.size(), stderr);
  TellObservers(text);
}
