// The plug-in's embedded document: an ELF section of its own shared library
// holding the document in a scrambled form.
//
// `tools/mv_embed` scrambles a document and adds it to a copy of the plug-in
// as the section `kEmbeddedSectionName`; the document loader reads that
// section back from the library file on disk and restores the bytes in
// memory. The scrambling rule and its constants live only here, so the tool
// and the loader cannot drift apart. The section reader trusts nothing in
// the file: every offset, size, count, index and name is checked against the
// bytes that are there. No state; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// Section of the plug-in library that carries the scrambled document.
inline constexpr std::string_view kEmbeddedSectionName = ".mv1.165";

// Undoes `ScrambleDocument` in place: from the first byte on, a visited byte
// is XORed with a mask and the next visited byte lies a short or a long step
// further, by one bit of the byte as stored; stepped-over bytes stay as they
// are. The two functions are each other's inverse for any buffer.
void RestoreDocument(std::span<std::uint8_t> bytes);
void ScrambleDocument(std::span<std::uint8_t> bytes);

enum class SectionStatus {
  kFound,   // the section exists; `bytes` holds its contents
  kAbsent,  // the file is a sound ELF file without that section
  kError,   // the file cannot be read or is not a sound ELF file; see `error`
};

struct SectionResult {
  SectionStatus status = SectionStatus::kAbsent;
  std::vector<std::uint8_t> bytes;
  std::string error;

  bool found() const { return status == SectionStatus::kFound; }
};

// The bytes of the first section called `name` in an ELF64 little-endian
// image. A section of type SHT_NOBITS has no bytes in the file and is
// reported as an error.
SectionResult ReadElfSection(std::span<const std::uint8_t> image, std::string_view name);

// The same for a file on disk; reads only the header, the section table, the
// name table and the section itself. Errors name the file.
SectionResult ReadElfSection(const std::string& path, std::string_view name);

// The restored document embedded in the library at `libraryPath`.
// kAbsent: the library carries no document, so the `.dat` file beside it is
// the one to read. kError: the library cannot be read or its section table or
// document section is damaged; the loader must fail rather than fall back to
// another document.
SectionResult LoadEmbeddedDocument(const std::string& libraryPath);

}  // namespace win
