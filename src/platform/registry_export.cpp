/*
 * Copies a subtree of any store into a key tree in memory and encodes it as a registry file, or
 * parses such a file into a list of changes for the store to apply. The renaming for the 32-bit
 * view works on the path text alone and reads no store.
 */
#include "platform/registry_export.h"

#include <algorithm>

#include "platform/registry_hive.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// Copies the subtree below `subKey` into `into` (values and sub-keys).
void CopyTree(Registry& reg, TRegRoot root, const std::string& subKey, TRegHive::Key& into, TRegView view) {
    reg.EnumValues(root, subKey, into.values, view);
    std::vector<std::string> names;
    reg.EnumSubKeys(root, subKey, names, view);
    for (const std::string& n : names) CopyTree(reg, root, subKey.empty() ? n : subKey + "\\" + n, into.AddSub(n), view);
}

}  // namespace

bool RegExportKey(Registry& reg, const std::string& fullPath, std::string& fileBytes, TRegView view) {
    fileBytes.clear();
    std::vector<std::string> parts = SplitRegSubKey(fullPath);
    TRegRoot root;
    // The root is checked here because ParseRegPath would fall back to HKEY_CURRENT_USER instead
    // of failing.
    if (parts.empty() || !RegRootFromName(parts[0], root)) return false;
    std::string subKey;
    ParseRegPath(fullPath, root, subKey);
    if (!reg.KeyExists(root, subKey, view)) return false;
    std::string stored = reg.StoredKeyName(root, subKey, view);
    if (stored.empty()) stored = RegRootName(root) + (subKey.empty() ? "" : "\\" + subKey);
    TRegHive::Key key;
    CopyTree(reg, root, subKey, key, view);
    fileBytes = RegEncodeUtf16File(RegExportText(stored, key));
    return true;
}

std::string RegKeyNameOf32BitView(const std::string& fullPath) {
    TRegRoot root;
    std::vector<std::string> parts = SplitRegSubKey(fullPath);
    // With fewer than three elements the key is SOFTWARE itself or lies above it, and keeps its
    // name.
    if (parts.size() < 3 || !RegRootFromName(parts[0], root) || root != TRegRoot::HKEY_LOCAL_MACHINE ||
        !SameText(parts[1], "SOFTWARE") || SameText(parts[2], "WOW6432Node") || SameText(parts[2], "Classes"))
        return fullPath;
    // The rest of the text as written, trailing delimiter included.
    std::string rest = fullPath;
    std::replace(rest.begin(), rest.end(), '/', '\\');
    // For "HKLM/SOFTWARE/X" the match is at 5, so `at` is 5 + 8 + 1 = 14 and the result ends in
    // "\SOFTWARE\WOW6432Node\X".
    const size_t at = FindText(rest, parts[1] + "\\") + parts[1].size() + 1;
    return RegRootName(root) + "\\" + parts[1] + "\\WOW6432Node\\" + rest.substr(at);
}

TRegImportResult RegImportFile(Registry& reg, const std::string& fileBytes, TRegView view) {
    TRegImportResult result;
    TRegParseResult parsed = ParseRegText(RegDecodeFile(fileBytes), false);
    result.headerOk = parsed.headerOk;
    result.badLines = parsed.badLines;
    result.firstBadLine = parsed.firstBadLine;
    if (!parsed.headerOk) return result;
    // Skipped lines do not make ok false; a caller that cares has to look at badLines as well.
    result.ok = reg.Apply(parsed.changes, view);
    return result;
}

}  // namespace tresorio
