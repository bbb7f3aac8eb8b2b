// Shared helpers of the document model tests: test module types with pin
// lists, a reader for docwriter bytes, a message capture and a document
// double.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/container.h"
#include "document/document_services.h"
#include "platform/win/message_sink.h"
#include "support/message_capture.h"

namespace doctest {

// Registers once: "Test Osc" (0 "Pitch" float in, 1 "Audio Out" audio out),
// "Test Filter" (0 "Signal" audio in, 1 "Cutoff" float in "5", 2 "Out"
// audio out, 3 "Spare In" auto-duplicating audio in), "Test Enum" (0 "Mode"
// enum in "Off,On", 1 "Mode Out" enum out), "Test IO" (flag 4; 0 "Spare"
// container plug), "Test Sub" (a container type; 0 "Spare" container plug),
// "Test Knob" (a double control: 0 "Ignore Program Change" bool parameter
// "0", 1 "Value Out" float out).
void RegisterTestTypes();

// Reads a whole tree at `version`; null when the archive was refused (the
// reason then in `error`).
std::unique_ptr<CContainer> ReadTree(const std::vector<uint8_t>& bytes, int version,
                                     std::string* error = nullptr);

class DocumentDouble : public DocumentServices {
 public:
  void SetModifiedFlag(bool m) override { modified = m; }
  void OpenView(CDocOb*, int view, const CString& title, int) override {
    views.push_back(view);
    view_titles.push_back(title.str());
  }
  void ShowHelpPage(const CString& page) override { help = page.str(); }
  CString GetIdText() override { return CString(id); }
  bool IsSoundEngineRunning() override { return running; }
  void StartSoundEngine() override { ++starts; }
  void StopSoundEngine() override { ++stops; }
  void AddIdleObject(CDocOb*) override {}
  void RemoveIdleObject(CDocOb*) override {}
  bool PromptForFile(bool, const CString&, CString& path) override {
    if (prompt_answer.empty()) return false;
    path = CString(prompt_answer);
    return true;
  }
  CString MakeFullPath(const CString& name, const CString& extension) override {
    std::string n = name.str();
    const std::string dot = "." + extension.str();
    if (n.size() < dot.size() || n.compare(n.size() - dot.size(), dot.size(), dot) != 0) n += dot;
    return CString(n);
  }

  bool modified = false;
  bool running = false;
  int starts = 0, stops = 0;
  std::vector<int> views;
  std::vector<std::string> view_titles;
  std::string help;
  std::string id = "TeSt";
  std::string prompt_answer;
};

}  // namespace doctest
