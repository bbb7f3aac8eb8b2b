// imbedded_file: a whole file carried inside a document (an add-on module
// library, a sample, a SoundFont bank, a MIDI file...). The loader reads
// them from the document header; the application writes most of them to
// the plug-in's data folder and keeps samples, banks and MIDI files in
// memory for OpenDataFile.
//
// The name comes from the document and is not trusted: only its base name
// (after the last '/' or '\') is ever used on disk, and a name that has no
// usable base name is refused. A file is written under a temporary name in
// the target folder and renamed into place, so a reader never sees half a
// file and a document refused after its files were read leaves none. A
// staged file stays locked (flock) while its loader holds it, so a copy a
// crashed loader left behind is told from one another loader is staging,
// and removed at the next load.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"

// A file written under a temporary name beside its target, locked while
// this object holds it. Movable; the destructor unlocks (the file stays).
class StagedCopy {
 public:
  StagedCopy() = default;
  StagedCopy(std::string path, int locked_fd) : path_(std::move(path)), fd_(locked_fd) {}
  ~StagedCopy() { Unlock(); }
  StagedCopy(StagedCopy&& other) noexcept;
  StagedCopy& operator=(StagedCopy&& other) noexcept;
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  const std::string& Path() const { return path_; }
  bool empty() const { return path_.empty(); }
  void Unlock();

 private:
  std::string path_;
  int fd_ = -1;
};

// Kinds of embedded file, by the lower-cased extension of the name.
enum class EmbeddedFileKind {
  kMemoryData,     // "mid", "wav", "sf2": kept in memory, served by OpenDataFile
  kModuleLibrary,  // "mvp", "mvm", "dll", "so": code; reused only when identical
  kData,           // anything else: written to the data folder
};

class imbedded_file : public CObject {
  DECLARE_SERIAL(imbedded_file)
 public:
  imbedded_file() = default;
  imbedded_file(std::string name, std::vector<uint8_t> data)
      : name_(std::move(name)), data_(std::move(data)) {}

  // Record: name (CString), length (int32), the bytes. Load only.
  void Serialize(CArchive& ar) override;

  const std::string& GetName() const { return name_; }
  const std::vector<uint8_t>& GetData() const { return data_; }
  EmbeddedFileKind Kind() const;

  // The name to use on disk: the part after the last '/' or '\'; empty
  // when that part is empty, "." or "..", or holds a control character.
  std::string SafeFileName() const;

  // Writes the bytes to `folder` (ending in '/') under SafeFileName()
  // unless an up-to-date copy is there: for a module library a copy with
  // exactly these bytes; for other files a copy whose modification time is
  // not older than `library_time_ns` (the plug-in library's). Answers the
  // full path, or an empty text when the name is refused (with a message)
  // or the file cannot be written.
  std::string WriteToFolder(const std::string& folder, int64_t library_time_ns) const;
  // The same in two steps: writes the bytes under a temporary name beside
  // the target (`staged`, empty when an up-to-date copy is there already)
  // and answers the target; PutStagedFileInPlace then renames it. A file
  // that cannot be written is reported and answers an empty text.
  std::string StageToFolder(const std::string& folder, int64_t library_time_ns,
                            StagedCopy& staged) const;

 private:
  std::string name_;
  std::vector<uint8_t> data_;
};

// Renames a staged file over `path`; on failure removes it and reports.
bool PutStagedFileInPlace(const std::string& staged, const std::string& path);

// Removes the staged copies of `file_name` in `folder` that no loader holds
// (left by a process that ended while loading). Answers how many.
int RemoveStaleStagedCopies(const std::string& folder, const std::string& file_name);

// Modification time of a file in nanoseconds since the epoch; -1 when it
// cannot be read (no such file).
int64_t FileModificationTimeNs(const std::string& path);
