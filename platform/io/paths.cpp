// Path pieces and file checks.
#include "platform/io/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {

// Splits, joins and vets path text by scanning for separators and dots, with both slash kinds
// counted as separators. The extension functions scan backwards and stop at a separator, so a dot
// in a folder name is not taken for an extension. WritableFileName relies on HasParentStep and
// FileNameFromPath, and SplitPath on the three piece functions. No state is kept between calls.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool FileExists(std::string_view name) {
  // An embedded NUL would end the C string early, and open would then test a shorter name than the
  // one given.
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::string path(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return ok;
}

std::string StripExtension(std::string_view path) {
  // A dot at index 0 is the start of a hidden name, not an extension.
  for (std::size_t i = path.size(); i-- > 1;) {
    if (path[i] == '.') return std::string(path.substr(0, i));
    if (IsSeparator(path[i])) break;
  }
  return std::string(path);
}

std::string FileNameFromPath(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string GetFileExtension(std::string_view path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') {
      std::string ext(path.substr(i + 1));
      std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLower);
      return ext;
    }
    if (IsSeparator(path[i])) break;
  }
  return {};
}

bool HasParentStep(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // Whole parts are compared: "a/../b" yields "a" and then "..", which matches, while "a..b" is
    // one part and passes.
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string WritableFileName(std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return {};
  // "C:x" holds no separator, so FileNameFromPath would keep the drive prefix; it has to be
  // refused here.
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    return {};
  if (HasParentStep(name)) return {};
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return {};
  std::string base = FileNameFromPath(name);
  // "a/" leaves an empty name and "a/." leaves ".", neither of which names a file.
  if (base.empty() || base == ".") return {};
  return base;
}

std::string CombinePath(std::string_view folder, std::string_view name) {
  while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (!IsSeparator(out.back())) out.push_back('/');
  out.append(name);
  return out;
}

void SplitPath(std::string_view path, std::string& title, std::string& folder,
               std::string& extension) {
  extension = GetFileExtension(path);
  const std::string stripped = StripExtension(path);
  title = FileNameFromPath(stripped);
  // The title is the tail of the stripped path, so lengths suffice: "a/b.TXT" gives "a/b", title
  // "b", folder "a/".
  folder = stripped.substr(0, stripped.size() - title.size());
}
