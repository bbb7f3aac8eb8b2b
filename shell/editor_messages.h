// The plug-in's messages inside an open editor: while the editor is open it
// observes the message sink and shows the latest messages in a strip along
// the bottom of its window, over the panel, without blocking anybody. A
// click on the strip dismisses it; the standard-error line (or a test's
// sink) still gets every message.
//
// Threads: Show (the observer) on any thread, queuing under a mutex; the
// rest on the GUI thread.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/win/message_sink.h"

class EditorMessageBar : public MessageSink {
 public:
  static constexpr int kMaxLines = 3;
  static constexpr int kLineHeight = 16;
  static constexpr int kPadding = 4;
  static constexpr COLORREF kBackground = RGB(255, 244, 196);
  static constexpr COLORREF kEdge = RGB(160, 140, 80);
  static constexpr COLORREF kText = RGB(0, 0, 0);

  EditorMessageBar() = default;
  ~EditorMessageBar() override { StopObserving(); }

  void StartObserving();
  void StopObserving();
  // Any thread.
  void Show(std::string_view text) override;
  // Takes the queued messages; true when the strip changed.
  bool TakePending();
  // The strip in a client area of that size; empty when nothing is shown.
  CRect Area(const CRect& client) const;
  void Draw(gfx::CDC* dc, const CRect& client) const;
  void Dismiss() { lines_.clear(); }
  const std::deque<std::string>& Lines() const { return lines_; }

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;
  std::deque<std::string> lines_;
  bool observing_ = false;
};
