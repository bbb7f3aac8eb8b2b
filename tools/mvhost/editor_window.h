// mvhost's editor options: the panel rendered off-screen to a PNG (the
// plug-in's own request, mvrequest::kSnapshotPng), the editor in a window
// of its own for people, and the editor test that CI runs under Xvfb.
// Main thread only; each throws Error with the reason.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace mvhost {

class PluginHost;

void snapshotPanel(PluginHost& host, const std::string& path);
// Opens the editor in a top-level window and sends idle calls until the
// window is closed.
void runEditor(PluginHost& host, std::ostream& out);
// Opens the editor as a child of a host window, checks that what the
// window shows equals the off-screen snapshot, clicks it (or drags upwards
// from `drag_at`, which must automate a parameter) and types a key into
// it, then closes and reopens it ten times, checking that no window is
// left behind. Reports each step on `out`.
void runEditorTest(PluginHost& host, std::ostream& out,
                   std::optional<std::pair<int, int>> drag_at = std::nullopt);

}  // namespace mvhost
