// ArchiveWriter: writes the framing that CArchive reads, byte for byte, so
// that tests, fuzz seeds and the demo patch can be made in a few lines.
//
//   docwriter::ArchiveWriter w;
//   auto node = w.Object("CNode", 1, [&](ArchiveWriter&) { w.String("a"); w.Null(); });
//   w.Ref(node);
//
// The writer is a front of a storing CArchive over a memory file: the
// framing (tags, counts, strings, the class and object index map) is the
// archive's, and document objects stored with Archive().WriteObject share
// the index map with the records written here. A class's first object
// writes the new-class tag (schema and name); later objects of the class
// refer to its index. Classes and objects share the index counter from 1;
// indices from 0x7FFF on use the 32-bit tag. The raw methods (Tag16, Tag32,
// Bytes, NewClassTag) let tests write damaged archives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CArchive;
class CMemFile;

namespace docwriter {

// An object already written; Ref() refers back to it.
struct ObjectRef {
  std::uint32_t index = 0;
};

class ArchiveWriter {
 public:
  enum class Text {
    Auto,   // 8-bit Windows-1252 when every character has a byte, else UTF-16
    Ansi,   // 8-bit Windows-1252; characters without a byte are an error
    Utf16,  // always UTF-16
  };
  using Record = std::function<void(ArchiveWriter&)>;

  explicit ArchiveWriter(int version = 95710);
  ~ArchiveWriter();
  ArchiveWriter(ArchiveWriter&&) noexcept;
  ArchiveWriter& operator=(ArchiveWriter&&) noexcept;

  int Version() const { return m_version; }
  void SetVersion(int version) { m_version = version; }

  // Primitives, little-endian.
  ArchiveWriter& Byte(std::uint8_t v) { return Put(v); }
  ArchiveWriter& Word(std::uint16_t v) { return Put(v); }
  ArchiveWriter& Int16(std::int16_t v) { return Put(v); }
  ArchiveWriter& Int32(std::int32_t v) { return Put(v); }
  ArchiveWriter& Dword(std::uint32_t v) { return Put(v); }
  ArchiveWriter& Float(float v) { return Put(v); }
  ArchiveWriter& Double(double v) { return Put(v); }
  ArchiveWriter& Bool(bool v) { return Byte(v ? 1 : 0); }
  ArchiveWriter& Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
  ArchiveWriter& Point(std::int32_t x, std::int32_t y) { return Int32(x).Int32(y); }
  ArchiveWriter& Size(std::int32_t cx, std::int32_t cy) { return Int32(cx).Int32(cy); }
  ArchiveWriter& Bytes(const void* data, std::size_t size);

  // A string from UTF-8 text.
  ArchiveWriter& String(std::string_view utf8, Text form = Text::Auto);
  // An 8-bit string of exactly these (Windows-1252) bytes.
  ArchiveWriter& AnsiBytes(std::string_view bytes);
  // Length prefixes: the 8-bit form (0xFF/0xFFFF escapes) and, for UTF-16,
  // the 0xFFFE marker followed by the length in units.
  ArchiveWriter& StringLength(std::uint32_t length);
  ArchiveWriter& Utf16Marker() { return Byte(0xFF).Word(0xFFFE); }
  // Counts of lists and arrays: 16-bit, or 0xFFFF then 32-bit.
  ArchiveWriter& Count(std::uint32_t count);
  ArchiveWriter& StringArray(const std::vector<std::string>& items);

  // Object references.
  ArchiveWriter& Null() { return Word(0); }
  ArchiveWriter& Ref(ObjectRef object);
  // Starts a new object of `className` (its record follows); `schema` is
  // written with the class's first object.
  ObjectRef BeginObject(std::string_view className, std::uint16_t schema);
  // A new object with its record written by `record`, which is handed this
  // writer (a lambda that captures the writer may leave the parameter
  // unnamed).
  ObjectRef Object(std::string_view className, std::uint16_t schema, const Record& record);
  // The next index the counter will give.
  std::uint32_t NextIndex() const;
  // The storing archive underneath, for objects that store themselves.
  CArchive& Archive() { return *m_archive; }
  // Keeps an object stored through Archive() alive as long as the writer:
  // the archive knows stored objects by address.
  void Keep(std::shared_ptr<const void> object) { m_kept.push_back(std::move(object)); }

  // Raw tags for damaged archives.
  ArchiveWriter& Tag16(std::uint16_t tag) { return Word(tag); }
  ArchiveWriter& Tag32(std::uint32_t tag) { return Word(0x7FFF).Dword(tag); }
  // A new-class tag for any name and schema; takes an index like a class.
  std::uint32_t NewClassTag(std::string_view className, std::uint16_t schema);

  // The bytes written so far (a copy kept until the next call).
  const std::vector<std::uint8_t>& Data() const;
  // The bytes; the writer is empty afterwards.
  std::vector<std::uint8_t> Take();
  std::size_t Size() const;
  // Writes the bytes to a file; answers false on failure.
  bool SaveTo(const std::string& path) const;

 private:
  template <class T>
  ArchiveWriter& Put(const T& v) {
    return Bytes(&v, sizeof v);
  }

  std::unique_ptr<CMemFile> m_file;
  std::unique_ptr<CArchive> m_archive;
  mutable std::vector<std::uint8_t> m_data;
  std::vector<std::shared_ptr<const void>> m_kept;
  int m_version;
};

}  // namespace docwriter
