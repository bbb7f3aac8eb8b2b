// ArchiveWriter (see archive_writer.h): the framing is CArchive's own.
#include "tools/docwriter/archive_writer.h"

#include <cstdio>
#include <stdexcept>

#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/text_encoding.h"

namespace docwriter {

// The archive keeps a plain pointer to the file, so the file must be made first and outlive it;
// the member order in the class gives both.
ArchiveWriter::ArchiveWriter(int version)
    : m_file(std::make_unique<CMemFile>()),
      m_archive(std::make_unique<CArchive>(m_file.get(), CArchive::store)),
      m_version(version) {}

// The special members are defined here because the header only declares CArchive and CMemFile, and
// deleting them through unique_ptr needs the full types.
ArchiveWriter::~ArchiveWriter() = default;
ArchiveWriter::ArchiveWriter(ArchiveWriter&&) noexcept = default;
ArchiveWriter& ArchiveWriter::operator=(ArchiveWriter&&) noexcept = default;

ArchiveWriter& ArchiveWriter::Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  return Int32(l).Int32(t).Int32(r).Int32(b);
}

// The fixed-size primitives also pass through here as raw memory, so their little-endian form
// rests on a little-endian host.
ArchiveWriter& ArchiveWriter::Bytes(const void* data, std::size_t size) {
  m_archive->Write(data, static_cast<UINT>(size));
  return *this;
}

// 254 takes one byte; 255 becomes FF FF 00. The 16-bit form stops at 0xFFFD, because 0xFFFE after
// the escape is the UTF-16 marker and 0xFFFF announces the 32-bit length.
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
  if (form == Text::Auto) {
    m_archive->WriteCString(CString(std::string(utf8)));
    return *this;
  }
  if (form == Text::Ansi) {
    std::string ansi;
    // The conversion comes before any output, so a refused text leaves the archive unchanged.
    if (!mfc_text::Utf8ToCp1252(utf8, ansi))
      throw std::invalid_argument("text has no Windows-1252 form");
    return AnsiBytes(ansi);
  }
  std::u16string units = mfc_text::Utf8ToUtf16(utf8);
  Utf16Marker();
  // The length counts 16-bit units, so a character outside the basic plane counts as two. The text
  // "a" is written as FF FE FF 01 61 00.
  StringLength(static_cast<std::uint32_t>(units.size()));
  for (char16_t u : units) Word(static_cast<std::uint16_t>(u));
  return *this;
}

ArchiveWriter& ArchiveWriter::Count(std::uint32_t count) {
  m_archive->WriteCount(count);
  return *this;
}

ArchiveWriter& ArchiveWriter::StringArray(const std::vector<std::string>& items) {
  Count(static_cast<std::uint32_t>(items.size()));
  for (const auto& s : items) String(s);
  return *this;
}

std::uint32_t ArchiveWriter::NextIndex() const { return m_archive->GetNextStoreIndex(); }

ArchiveWriter& ArchiveWriter::Ref(ObjectRef object) {
  // Index 0 is the null reference, and an index the counter has not given out yet would point at
  // nothing; both are refused before a tag is written.
  if (object.index == 0 || object.index >= NextIndex()) {
    throw std::invalid_argument("reference to an object not written yet");
  }
  m_archive->WriteObjectIndex(object.index);
  return *this;
}

std::uint32_t ArchiveWriter::NewClassTag(std::string_view className, std::uint16_t schema) {
  return m_archive->WriteNewClassTagOnly(className, schema);
}

ObjectRef ArchiveWriter::BeginObject(std::string_view className, std::uint16_t schema) {
  return ObjectRef{m_archive->WriteNewObjectTag(className, schema)};
}

ObjectRef ArchiveWriter::Object(std::string_view className, std::uint16_t schema,
                                const Record& record) {
  // The object takes its index before its record runs, so objects nested in the record get higher
  // ones. An empty function writes the tag alone.
  ObjectRef ref = BeginObject(className, schema);
  if (record) record(*this);
  return ref;
}

const std::vector<std::uint8_t>& ArchiveWriter::Data() const {
  // The archive buffers its output, so it must be flushed before the file's bytes are complete.
  m_archive->Flush();
  const BYTE* start = m_file->GetBufferStart();
  m_data.assign(start, start + m_file->GetLength());
  return m_data;
}

// The flush must precede Detach, or buffered bytes would be missing from the result. The version
// and the kept objects stay, but an ObjectRef from before belongs to the old index map and must
// not be used again.
std::vector<std::uint8_t> ArchiveWriter::Take() {
  m_archive->Flush();
  std::vector<std::uint8_t> bytes = m_file->Detach();
  m_data.clear();
  // A fresh stream: the index map starts again with the next object.
  m_archive = std::make_unique<CArchive>(m_file.get(), CArchive::store);
  return bytes;
}

std::size_t ArchiveWriter::Size() const {
  m_archive->Flush();
  return static_cast<std::size_t>(m_file->GetLength());
}

bool ArchiveWriter::SaveTo(const std::string& path) const {
  const std::vector<std::uint8_t>& data = Data();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // The file is closed first, even after a short write, and a failure to write out the last
  // buffered bytes counts as well.
  return std::fclose(f) == 0 && ok;
}

}  // namespace docwriter
