// The process-wide document format version.
#include "document/doc_version.h"

namespace {
int g_document_version = kNewestDocumentVersion;
}

int GetDocumentVersion() { return g_document_version; }
void SetDocumentVersion(int version) { g_document_version = version; }
