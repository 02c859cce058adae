// Export and import of registry subtrees in the registry editor's file form,
// on any Registry.
#pragma once
#include <string>

#include "platform/registry.h"

namespace tresorio {

// The export of the key named by `fullPath` (root first, "HKLM" and "/"
// accepted) with everything below it, as the bytes of the editor's file
// (UTF-16LE with a byte-order mark). False when the key does not exist.
bool RegExportKey(Registry& reg, const std::string& fullPath, std::string& fileBytes,
                  TRegView view = TRegView::rvDefault);

struct TRegImportResult {
    bool ok = false;         // a registry file whose changes were all applied
    bool headerOk = false;   // it was a registry file at all
    int badLines = 0;        // lines skipped because they could not be understood
    int firstBadLine = 0;
};
// Applies a registry file (UTF-16LE, UTF-8 or the older "REGEDIT4" form):
// keys and values, "[-KEY]" deletions and "\"name\"=-" removals. Lines that
// cannot be understood are skipped, as the editor does.
TRegImportResult RegImportFile(Registry& reg, const std::string& fileBytes, TRegView view = TRegView::rvDefault);

}  // namespace tresorio
