/*
 * Keeps one atomic number, initially the current version; relaxed access orders no other data.
 */
#include "engine/document_version.h"

#include <atomic>

namespace {
std::atomic<int> g_version{kCurrentDocumentVersion};
}

int GetDocumentVersion() { return g_version.load(std::memory_order_relaxed); }
void SetDocumentVersion(int version) { g_version.store(version, std::memory_order_relaxed); }
