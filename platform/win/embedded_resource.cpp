// Scrambling rule of the embedded document and the ELF section reader.
//
// The reader walks the file through a small byte-source interface, so the
// same checks serve a library on disk (read with pread, never mapped: a file
// that shrinks under us must give an error, not a signal) and a buffer in
// memory (the fuzzer). Every range is checked against the source's size
// before it is read, in a form that cannot overflow.
#include "platform/win/embedded_resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace win {
namespace {

// Scrambling constants of the embedded document format. Changing any of
// them makes every library embedded before unreadable.
constexpr std::uint8_t kMask = 0x6B;
constexpr std::uint8_t kLongStepBit = 0x20;
constexpr std::size_t kShortStep = 1;
constexpr std::size_t kLongStep = 3;

constexpr std::size_t Step(std::uint8_t stored) {
  return (stored & kLongStepBit) != 0 ? kLongStep : kShortStep;
}

// ELF64 layout: the fields the reader needs and their offsets.
constexpr std::size_t kElfHeaderSize = 64;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::uint8_t kElfClass64 = 2;
constexpr std::uint8_t kElfDataLittle = 1;
constexpr std::uint32_t kShtNull = 0;
constexpr std::uint32_t kShtStrtab = 3;
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint16_t kShnXindex = 0xFFFF;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

struct SectionHeader {
  std::uint32_t name;
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t link;
};

SectionHeader DecodeSectionHeader(const std::uint8_t* p) {
  return {Le32(p), Le32(p + 4), Le64(p + 0x18), Le64(p + 0x20), Le32(p + 0x28)};
}

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` from `offset`; the caller has checked the range against
  // size(). False when the bytes cannot be read after all.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // error, or the file shrank since fstat
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

SectionResult Failure(std::string message) {
  SectionResult result;
  result.status = SectionStatus::kError;
  result.error = std::move(message);
  return result;
}

SectionResult Absent() { return SectionResult{}; }

// Whether [offset, offset + length) lies inside a source of `size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

bool ReadRange(ByteSource& source, std::uint64_t offset, std::uint64_t length,
               std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(length));
  return source.read(offset, out);
}

std::string Quoted(std::string_view name) { return "section '" + std::string(name) + "'"; }

SectionResult FindSection(ByteSource& source, std::string_view wanted) {
  const std::uint64_t fileSize = source.size();
  std::uint8_t header[kElfHeaderSize] = {};
  const std::size_t headerBytes =
      static_cast<std::size_t>(fileSize < kElfHeaderSize ? fileSize : kElfHeaderSize);
  if (!source.read(0, std::span(header, headerBytes))) return Failure("cannot read the ELF header");
  if (headerBytes < 4 || std::memcmp(header,
                                     "\x7f"
                                     "ELF",
                                     4) != 0)
    return Failure("not an ELF file");
  if (headerBytes < kElfHeaderSize) return Failure("ELF header is truncated");
  if (header[4] != kElfClass64) return Failure("not a 64-bit ELF file");
  if (header[5] != kElfDataLittle) return Failure("not a little-endian ELF file");

  const std::uint64_t tableOffset = Le64(header + 0x28);
  const std::uint16_t entrySize = Le16(header + 0x3A);
  std::uint64_t count = Le16(header + 0x3C);
  std::uint32_t namesIndex = Le16(header + 0x3E);
  if (tableOffset == 0) return Absent();  // no section table at all
  if (entrySize != kSectionHeaderSize)
    return Failure("unexpected section header size " + std::to_string(entrySize));

  // Files with very many sections keep the count and the name table's index
  // in the first (null) entry.
  if (count == 0 || namesIndex == kShnXindex) {
    if (!Inside(tableOffset, kSectionHeaderSize, fileSize))
      return Failure("section header table at offset " + std::to_string(tableOffset) +
                     " lies outside the file");
    std::uint8_t first[kSectionHeaderSize];
    if (!source.read(tableOffset, first)) return Failure("cannot read the section header table");
    const SectionHeader null = DecodeSectionHeader(first);
    if (count == 0) count = null.size;
    if (namesIndex == kShnXindex) namesIndex = null.link;
  }
  if (count == 0) return Absent();
  if (tableOffset > fileSize || count > (fileSize - tableOffset) / kSectionHeaderSize)
    return Failure("section header table (" + std::to_string(count) + " entries at offset " +
                   std::to_string(tableOffset) + ") lies outside the file");
  std::vector<std::uint8_t> table;
  if (!ReadRange(source, tableOffset, count * kSectionHeaderSize, table))
    return Failure("cannot read the section header table");

  if (namesIndex == 0) return Absent();  // sections without names
  if (namesIndex >= count)
    return Failure("section name table index " + std::to_string(namesIndex) + " is out of range");
  const SectionHeader namesHeader =
      DecodeSectionHeader(table.data() + std::size_t{namesIndex} * kSectionHeaderSize);
  if (namesHeader.type != kShtStrtab) return Failure("section name table is not a string table");
  if (!Inside(namesHeader.offset, namesHeader.size, fileSize))
    return Failure("section name table lies outside the file");
  std::vector<std::uint8_t> names;
  if (!ReadRange(source, namesHeader.offset, namesHeader.size, names))
    return Failure("cannot read the section name table");

  for (std::uint64_t i = 0; i < count; ++i) {
    const SectionHeader section =
        DecodeSectionHeader(table.data() + static_cast<std::size_t>(i) * kSectionHeaderSize);
    if (section.type == kShtNull) continue;
    if (section.name >= names.size())
      return Failure("name of section " + std::to_string(i) + " lies outside the name table");
    const auto* start = names.data() + section.name;
    const auto* end =
        static_cast<const std::uint8_t*>(std::memchr(start, 0, names.size() - section.name));
    if (end == nullptr)
      return Failure("name of section " + std::to_string(i) + " is not terminated");
    const std::string_view name(reinterpret_cast<const char*>(start),
                                static_cast<std::size_t>(end - start));
    if (name != wanted) continue;

    if (section.type == kShtNobits) return Failure(Quoted(wanted) + " has no bytes in the file");
    if (!Inside(section.offset, section.size, fileSize))
      return Failure(Quoted(wanted) + " (" + std::to_string(section.size) + " bytes at offset " +
                     std::to_string(section.offset) + ") lies outside the file");
    SectionResult result;
    if (!ReadRange(source, section.offset, section.size, result.bytes))
      return Failure("cannot read " + Quoted(wanted));
    result.status = SectionStatus::kFound;
    return result;
  }
  return Absent();
}

}  // namespace

void RestoreDocument(std::span<std::uint8_t> bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::uint8_t stored = bytes[pos];
    bytes[pos] = static_cast<std::uint8_t>(stored ^ kMask);
    pos += Step(stored);
  }
}

void ScrambleDocument(std::span<std::uint8_t> bytes) {
  // The step follows the byte as it will be stored, so that restoring,
  // which sees only stored bytes, visits the same positions.
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::uint8_t stored = static_cast<std::uint8_t>(bytes[pos] ^ kMask);
    bytes[pos] = stored;
    pos += Step(stored);
  }
}

SectionResult ReadElfSection(std::span<const std::uint8_t> image, std::string_view name) {
  MemorySource source(image);
  return FindSection(source, name);
}

SectionResult ReadElfSection(const std::string& path, std::string_view name) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure(path + ": cannot open (" + std::strerror(errno) + ")");
  struct stat info {};
  SectionResult result;
  if (::fstat(fd, &info) != 0) {
    result = Failure(path + ": cannot read (" + std::strerror(errno) + ")");
  } else if (!S_ISREG(info.st_mode)) {
    result = Failure(path + ": not a regular file");
  } else {
    FileSource source(fd, static_cast<std::uint64_t>(info.st_size));
    result = FindSection(source, name);
    if (result.status == SectionStatus::kError) result.error = path + ": " + result.error;
  }
  ::close(fd);
  return result;
}

SectionResult LoadEmbeddedDocument(const std::string& libraryPath) {
  SectionResult result = ReadElfSection(libraryPath, kEmbeddedSectionName);
  if (result.found()) RestoreDocument(result.bytes);
  return result;
}

}  // namespace win
