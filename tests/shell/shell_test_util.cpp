/*
 * Lets tests build a small document, embed it in a library and inspect what comes back. A tree
 * made in memory becomes bytes, the bytes go to a scratch file, and the embedding tool runs on
 * that file as a separate process. The binaries are found below MV_BINARY_DIR, so they must be
 * built first. A loaded tree is checked through a one-line text that a test can compare as a
 * whole.
 */
#include "shell_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/line.h"
#include "support/process_runner.h"

namespace fs = std::filesystem;

namespace shelltest {

TempDir::TempDir() {
  // In the system's temporary folder: nothing is left in the build tree.
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset and gives "/tmp". mkdtemp overwrites the six X's in place, so
  // the pattern has to be a writable string.
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/mv_shell_XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(entry.path(), folder).string());
  // The iterator's order is unspecified; sorting makes two listings comparable.
  std::sort(out.begin(), out.end());
  return out;
}

docwriter::DocTree SampleTree(int* root_out) {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int amp = t.AddModule(synth, "VCA", "Amp");
  const int level = t.AddModule(root, "VCA", "Level");
  for (auto [m, n] : {std::pair{root, 3}, {synth, 3}, {amp, 13}, {level, 13}})
    t.Module(m).old_number = n;
  t.AddPlug(amp, 0, "2.5");
  t.AddPlug(level, 0, "1");
  const int level_out = t.AddPlug(level, 1, "");
  const int level_in2 = t.AddPlug(level, 2, "0");
  t.AddWire(root, level_out, level_in2);
  *root_out = root;
  return t;
}

std::vector<uint8_t> SampleDocument(int version, const docwriter::DocHeader& header) {
  int root = 0;
  const docwriter::DocTree t = SampleTree(&root);
  return docwriter::WriteDocument(t, root, header, version);
}

namespace {

// Lines are children like modules, so they are counted instead of named. A container "A" with a
// module "B" and one line gives "[A B wires=1]".
void Describe(CContainer* c, std::ostringstream& out) {
  int wires = 0;
  out << "[" << c->GetTitle().str();
  for (CDocOb* child : c->Children()) {
    if (DYNAMIC_DOWNCAST(CLine2, child) != nullptr) {
      ++wires;
    } else if (auto* inner = DYNAMIC_DOWNCAST(CContainer, child)) {
      out << " ";
      Describe(inner, out);
    } else {
      out << " " << child->GetTitle().str();
    }
  }
  out << " wires=" << wires << "]";
}

}  // namespace

std::string Summary(CContainer* top) {
  if (top == nullptr) return "<none>";
  std::ostringstream out;
  Describe(top, out);
  return out.str();
}

std::string TestLibraryPath() {
  return std::string(MV_BINARY_DIR) + "/tests/embed_lib/mv_embed_testlib.so";
}
std::string EmbedToolPath() { return std::string(MV_BINARY_DIR) + "/tools/mv_embed/mv_embed"; }

bool Embed(const std::string& library, const std::vector<uint8_t>& document,
           const std::string& output, const std::string& scratch_folder) {
  // The name is fixed, so two calls running at once need different scratch folders. The file is
  // removed whether or not the tool succeeds.
  const std::string doc_path = scratch_folder + "/embed-input.doc";
  WriteFile(doc_path, document);
  const mvtest::ProcessResult r = mvtest::runProcess({EmbedToolPath(), library, doc_path, output});
  ::unlink(doc_path.c_str());
  return r.exitCode == 0;
}

}  // namespace shelltest
