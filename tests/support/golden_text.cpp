/*
 * Compares a text dump with a stored file byte for byte, or rewrites that file when the
 * environment asks for it. The verdict comes from comparing the whole strings; the line-by-line
 * search runs only after a mismatch, to word the message. Files are opened in binary mode both
 * ways, so no newline translation can cause or hide a difference.
 */
#include "support/golden_text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testsupport {

namespace {

// Flushing before the state is read brings out errors that buffering would delay. A file that
// could not be opened also gives false.
bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// The 1-based number of the first line where `a` and `b` differ, and that
// line of each.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  for (int line = 1;; ++line) {
    const bool has_l = static_cast<bool>(std::getline(left, l));
    const bool has_r = static_cast<bool>(std::getline(right, r));
    // getline drops the newline, so texts such as "a\n" and "a" reach their ends together without
    // a differing line. Since the caller passes unequal texts, only the final newline can be the
    // difference.
    if (!has_l && !has_r) return "line endings differ";
    // When one text is shorter, the line after its end is reported as <end> against the other's
    // line.
    if (!has_l || !has_r || l != r)
      return "line " + std::to_string(line) + ": dump \"" + (has_l ? l : "<end>") +
             "\", golden \"" + (has_r ? r : "<end>") + "\"";
  }
}

}  // namespace

::testing::AssertionResult MatchesGoldenText(const std::string& text, const std::string& name) {
  const std::filesystem::path golden_path =
      std::filesystem::path(MV_SOURCE_DIR) / "tests" / "golden" / (name + ".txt");
  const char* update = std::getenv("MV_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    if (WriteText(golden_path, text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot write " << golden_path.string();
  }
  std::ifstream in(golden_path, std::ios::binary);
  if (!in)
    return ::testing::AssertionFailure()
           << "no golden text " << golden_path.string() << " (MV_UPDATE_GOLDEN=1 writes it)";
  const std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (golden == text) return ::testing::AssertionSuccess();
  const std::filesystem::path out_dir = std::filesystem::path(MV_BINARY_DIR) / "golden_failures";
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  const std::filesystem::path actual = out_dir / (name + ".actual.txt");
  // The result is not needed, as the assertion fails in either case.
  WriteText(actual, text);
  return ::testing::AssertionFailure()
         << name << ": " << FirstDifference(text, golden) << "; the dump is in " << actual.string()
         << " (MV_UPDATE_GOLDEN=1 takes it as the golden)";
}

}  // namespace testsupport
