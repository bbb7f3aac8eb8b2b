// ArchiveWriter (see archive_writer.h). The forms mirror CArchive's reader.
#include "tools/docwriter/archive_writer.h"

#include <cstdio>
#include <stdexcept>

#include "platform/mfc/text_encoding.h"

namespace docwriter {

namespace {
constexpr std::uint32_t kBigIndex = 0x7FFF;
}

ArchiveWriter& ArchiveWriter::Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  return Int32(l).Int32(t).Int32(r).Int32(b);
}

ArchiveWriter& ArchiveWriter::Bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  m_data.insert(m_data.end(), p, p + size);
  return *this;
}

ArchiveWriter& ArchiveWriter::StringLength(std::uint32_t length) {
  if (length < 0xFF) return Byte(static_cast<std::uint8_t>(length));
  if (length < 0xFFFE) return Byte(0xFF).Word(static_cast<std::uint16_t>(length));
  return Byte(0xFF).Word(0xFFFF).Dword(length);
}

ArchiveWriter& ArchiveWriter::AnsiBytes(std::string_view bytes) {
  StringLength(static_cast<std::uint32_t>(bytes.size()));
  return Bytes(bytes.data(), bytes.size());
}

ArchiveWriter& ArchiveWriter::String(std::string_view utf8, Text form) {
  if (form != Text::Utf16) {
    std::string ansi;
    if (mfc_text::Utf8ToCp1252(utf8, ansi)) return AnsiBytes(ansi);
    if (form == Text::Ansi) throw std::invalid_argument("text has no Windows-1252 form");
  }
  std::u16string units = mfc_text::Utf8ToUtf16(utf8);
  Utf16Marker();
  StringLength(static_cast<std::uint32_t>(units.size()));
  for (char16_t u : units) Word(static_cast<std::uint16_t>(u));
  return *this;
}

ArchiveWriter& ArchiveWriter::Count(std::uint32_t count) {
  if (count < 0xFFFF) return Word(static_cast<std::uint16_t>(count));
  return Word(0xFFFF).Dword(count);
}

ArchiveWriter& ArchiveWriter::StringArray(const std::vector<std::string>& items) {
  Count(static_cast<std::uint32_t>(items.size()));
  for (const auto& s : items) String(s);
  return *this;
}

ArchiveWriter& ArchiveWriter::Ref(ObjectRef object) {
  if (object.index == 0 || object.index >= m_nextIndex) {
    throw std::invalid_argument("reference to an object not written yet");
  }
  if (object.index < kBigIndex) return Word(static_cast<std::uint16_t>(object.index));
  return Tag32(object.index);
}

std::uint32_t ArchiveWriter::NewClassTag(std::string_view className, std::uint16_t schema) {
  Word(0xFFFF).Word(schema).Word(static_cast<std::uint16_t>(className.size()));
  Bytes(className.data(), className.size());
  return m_nextIndex++;
}

ObjectRef ArchiveWriter::BeginObject(std::string_view className, std::uint16_t schema) {
  auto it = m_classIndex.find(className);
  if (it == m_classIndex.end()) {
    std::uint32_t classIndex = NewClassTag(className, schema);
    m_classIndex.emplace(std::string(className), classIndex);
  } else if (it->second < kBigIndex) {
    Word(static_cast<std::uint16_t>(0x8000 | it->second));
  } else {
    Tag32(0x80000000u | it->second);
  }
  return ObjectRef{m_nextIndex++};
}

ObjectRef ArchiveWriter::Object(std::string_view className, std::uint16_t schema,
                                const Record& record) {
  ObjectRef ref = BeginObject(className, schema);
  if (record) record(*this);
  return ref;
}

bool ArchiveWriter::SaveTo(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(m_data.data(), 1, m_data.size(), f) == m_data.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace docwriter
