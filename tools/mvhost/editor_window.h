// mvhost's editor options: the panel rendered off-screen to a PNG (the
// plug-in's own request, mvrequest::kSnapshotPng), the editor in a window
// of its own for people, and the editor test that CI runs under Xvfb.
// Main thread only; each throws Error with the reason.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "tools/mvhost/options.h"

namespace mvhost {

class PluginHost;

void snapshotPanel(PluginHost& host, const std::string& path);
// Opens the editor in a top-level window and sends idle calls until the
// window is closed; with `print_reports`, prints each parameter report of
// the plug-in (changes, begin and end of edits) as it comes.
void runEditor(PluginHost& host, std::ostream& out, bool print_reports = false);

// The editor test's gestures besides the click and key it always sends.
struct EditorTestSteps {
  // Drag upwards from here (a parameter must change) instead of clicking.
  std::optional<std::pair<int, int>> drag_at;
  // Choose from a drop-down list (a parameter must change).
  std::optional<PopupChoice> drop_down;
  // Choose a program from the program menu.
  std::optional<PopupChoice> program_menu;
};

// Opens the editor as a child of a host window, checks that what the
// window shows equals the off-screen snapshot, makes the choices asked for
// and checks the window after each against the snapshot of the state it
// must show, clicks it (or drags, checking the automation and its begin
// and end of edit) and types a key into it, then closes and reopens it ten
// times, checking that no window is left behind. Reports each step on
// `out`.
void runEditorTest(PluginHost& host, std::ostream& out, const EditorTestSteps& steps = {});

}  // namespace mvhost
