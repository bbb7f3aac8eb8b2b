/*
 * Queues messages from the message sink and draws the latest ones as a strip at the bottom of the
 * editor's client area. Show adds to a queue under the mutex; TakePending moves that queue into
 * the lines that Area measures and Draw paints, so a message appears only after TakePending has
 * run. StopObserving discards the queue but keeps the lines already taken.
 */
#include "shell/editor_messages.h"

#include <algorithm>

void EditorMessageBar::StartObserving() {
  if (observing_) return;
  AddMessageObserver(this);
  observing_ = true;
}

void EditorMessageBar::StopObserving() {
  if (!observing_) return;
  RemoveMessageObserver(this);
  observing_ = false;
  std::lock_guard lock(mutex_);
  pending_.clear();
}

void EditorMessageBar::Show(std::string_view text) {
  std::lock_guard lock(mutex_);
  // Only the latest lines are ever shown.
  if (pending_.size() >= kMaxLines) pending_.erase(pending_.begin());
  pending_.emplace_back(text);
}

bool EditorMessageBar::TakePending() {
  std::vector<std::string> taken;
  {
    std::lock_guard lock(mutex_);
    // Swapping keeps the lock short, so Show on another thread does not wait while the lines are
    // moved.
    taken.swap(pending_);
  }
  for (std::string& line : taken) {
    lines_.push_back(std::move(line));
    if (lines_.size() > kMaxLines) lines_.pop_front();
  }
  return !taken.empty();
}

CRect EditorMessageBar::Area(const CRect& client) const {
  if (lines_.empty()) return CRect(0, 0, 0, 0);
  const int h = static_cast<int>(lines_.size()) * kLineHeight + 2 * kPadding;
  // Two lines take 2 * 16 + 2 * 4 = 40 pixels; the strip never rises above the client area's top.
  return CRect(client.left, std::max(client.top, client.bottom - h), client.right, client.bottom);
}

void EditorMessageBar::Draw(gfx::CDC* dc, const CRect& client) const {
  const CRect area = Area(client);
  if (area.IsRectEmpty() || !dc->RectVisible(area)) return;
  dc->FillSolidRect(area, kBackground);
  dc->FillSolidRect(CRect(area.left, area.top, area.right, area.top + 1), kEdge);
  dc->SetFont("DejaVu Sans", kLineHeight - 4);
  dc->SetTextColor(kText);
  int y = area.top + kPadding;
  for (const std::string& line : lines_) {
    dc->TextOut(area.left + kPadding, y, line);
    y += kLineHeight;
  }
}
