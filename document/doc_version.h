// The format version of the document being read. A document loader sets it
// from the archive header for the duration of a load and puts it back
// afterwards; every record reader of the document model branches on it.
// Process-wide and unlocked: documents are read on the GUI thread only.
#pragma once

constexpr int kNewestDocumentVersion = 95710;

int GetDocumentVersion();
void SetDocumentVersion(int version);

// Sets a version for the life of the object and restores the previous one.
class ScopedDocumentVersion {
public:
  explicit ScopedDocumentVersion(int version) : previous_(GetDocumentVersion()) {
    SetDocumentVersion(version);
  }
  ~ScopedDocumentVersion() { SetDocumentVersion(previous_); }
  ScopedDocumentVersion(const ScopedDocumentVersion&) = delete;
  ScopedDocumentVersion& operator=(const ScopedDocumentVersion&) = delete;

private:
  int previous_;
};
