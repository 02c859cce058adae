/*
 * Works out the folders that the folder fields and choosers use, and keeps the remembered ones in
 * a single map. Lookup and Remember lower-case the key alike, so both must change together. Each
 * access to the map happens under one mutex.
 */
#include "app/window_folders.h"

#include <map>
#include <mutex>

#include "framework/folders.h"
#include "platform/text.h"

namespace tresorio {

std::string FolderFieldOnExit(const std::string& text) {
    return ResolveRelativeDir(Trim(text), DefaultBackupDir());
}

std::string FolderChooserStart(const std::string& ownText, const std::string& fallbackText) {
    if (!ownText.empty()) return ownText;
    if (!fallbackText.empty()) return fallbackText;
    return UserDataDir();
}

namespace RememberedFolders {
namespace {
std::mutex gLock;
// Built on the first call; callers hold gLock for as long as they use the reference.
std::map<std::string, std::string>& Map() {
    static std::map<std::string, std::string> map;
    return map;
}
}  // namespace

std::string Lookup(const std::string& key, bool shiftHeld) {
    if (shiftHeld) return {};
    std::lock_guard lock(gLock);
    // Uses find, as operator[] would add an empty entry for an unknown key.
    auto it = Map().find(Utf8Lower(key));
    return it == Map().end() ? std::string() : it->second;
}

void Remember(const std::string& key, const std::string& folder, bool shiftHeld) {
    if (shiftHeld) return;
    std::lock_guard lock(gLock);
    Map()[Utf8Lower(key)] = folder;
}

void Clear() {
    std::lock_guard lock(gLock);
    Map().clear();
}
}  // namespace RememberedFolders

}  // namespace tresorio
