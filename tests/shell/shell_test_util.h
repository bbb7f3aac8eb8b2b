// Shared helpers of the shell tests: temporary folders, whole files, a
// message capture, a sample document written by the docwriter and a
// one-line summary of a loaded tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/container.h"
#include "platform/win/message_sink.h"
#include "shell/moduvane_app.h"
#include "support/message_capture.h"
#include "tools/docwriter/document_header.h"

namespace shelltest {

// A fresh folder in the system's temporary folder, removed with everything
// in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool Exists(const std::string& path);
// Every path below `folder` (files and folders), relative, sorted.
std::vector<std::string> ListTree(const std::string& folder);

// A top container "Root" holding the plug-in container "Synth" (with a
// "VCA" module "Amp") and a "VCA" module "Level" wired from Amp's output.
docwriter::DocTree SampleTree(int* root);
std::vector<uint8_t> SampleDocument(int version, const docwriter::DocHeader& header = {});

// Titles of the whole tree, depth first, with the wire count of
// each container.
std::string Summary(CContainer* top);

// The built test library and the embedding tool.
std::string TestLibraryPath();
std::string EmbedToolPath();
// Runs the embedding tool; true when it succeeded.
bool Embed(const std::string& library, const std::vector<uint8_t>& document,
           const std::string& output, const std::string& scratch_folder);

// An application that keeps the embedded files handed to it instead of
// writing them anywhere.
class RecordingApp : public CModuvaneAppBase {
 public:
  void LoadEmbeddedModules(std::vector<std::unique_ptr<imbedded_file>> files) override {
    for (auto& f : files) received.push_back(std::move(f));
  }
  std::vector<std::unique_ptr<imbedded_file>> received;
};

}  // namespace shelltest
