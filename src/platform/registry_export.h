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

// The registry editor that exports a key with "/s /e FILE KEY": on Windows
// the Windows folder's regedit.exe, elsewhere tresorio-regedit in
// `programDir` (which ends with the delimiter).
std::string RegistryEditorProgram(const std::string& programDir);
// The name under which that editor finds the key `fullPath` as this program
// reads it (its own view): on Windows the WOW6432Node name of a key that
// Windows splits by view (RegKeyNameOf32BitView); elsewhere `fullPath`.
std::string RegistryExportKeyName(const std::string& fullPath);
// The name of `fullPath`'s 32-bit-view branch as the 64-bit view shows it:
// a key below HKEY_LOCAL_MACHINE\SOFTWARE (other than Classes, which Windows
// shares, and WOW6432Node itself) gets "WOW6432Node\" after SOFTWARE; any
// other key is the same in both views and keeps its name. The root may be
// given by its short name; the result names it in full.
std::string RegKeyNameOf32BitView(const std::string& fullPath);

}  // namespace tresorio
