// The plug-in's own effVendorSpecific requests, known to the plug-in and to
// mvhost. A host that does not know them never sends them; the plug-in
// answers 0 to every other index.
#pragma once

#include <cstdint>

namespace mvrequest {

// Renders the panel off-screen, as the editor would show it, into the PNG
// file whose path `ptr` names (a NUL-terminated string); answers 1 when the
// file was written. Refused while the editor is open.
constexpr std::int32_t kSnapshotPng = 0x4d76536e;  // 'MvSn'

}  // namespace mvrequest
