// The format version of the document being read. Records branch on it; it
// differs from the current version only while a document is read (the
// loader sets it from the archive header and restores it afterwards).
// Process-wide; documents are read on the GUI thread.
#pragma once

constexpr int kCurrentDocumentVersion = 95710;

int GetDocumentVersion();
void SetDocumentVersion(int version);

// Sets the version for the lifetime of the scope.
class DocumentVersionScope {
 public:
  explicit DocumentVersionScope(int version) : saved_(GetDocumentVersion()) {
    SetDocumentVersion(version);
  }
  ~DocumentVersionScope() { SetDocumentVersion(saved_); }
  DocumentVersionScope(const DocumentVersionScope&) = delete;
  DocumentVersionScope& operator=(const DocumentVersionScope&) = delete;

 private:
  int saved_;
};
