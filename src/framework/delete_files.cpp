#include "framework/delete_files.h"

#include <cstdlib>
#include <vector>

#include "framework/folders.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace tresorio {
namespace {

std::u32string FoldedCodePoints(std::string_view s) {
    std::u16string u16 = Utf8ToUtf16(Utf8Lower(s));
    std::u32string out;
    out.reserve(u16.size());
    for (size_t i = 0; i < u16.size(); ++i) {
        char32_t c = u16[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

bool Glob(const std::u32string& n, const std::u32string& m) {
    size_t ni = 0, mi = 0, starM = std::u32string::npos, starN = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m[mi] == U'?' || m[mi] == n[ni])) {
            ++ni;
            ++mi;
        } else if (mi < m.size() && m[mi] == U'*') {
            starM = mi++;
            starN = ni;
        } else if (starM != std::u32string::npos) {
            mi = starM + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == U'*') ++mi;
    return mi == m.size();
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        std::string piece = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (!piece.empty()) out.push_back(piece);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

std::string Slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool MatchesAny(const std::string& name, const std::vector<std::string>& masks) {
    for (const auto& m : masks)
        if (MatchesListingMask(name, m)) return true;
    return false;
}

}  // namespace

bool MatchesListingMask(std::string_view name, std::string_view mask) {
    if (mask == "*" || mask == "*.*") return true;
    std::u32string n = FoldedCodePoints(name);
    std::u32string m = FoldedCodePoints(mask);
    if (Glob(n, m)) return true;
    // "name.*" also names "name" without any dot.
    if (m.size() >= 2 && m.compare(m.size() - 2, 2, U".*") == 0 && n.find(U'.') == std::u32string::npos)
        return Glob(n, m.substr(0, m.size() - 2));
    return false;
}

void TDeleteFilesEx::Clear() {
    Options = 0;
    OnlyFileOlderThan = 0;
    ExcludeContainList.clear();
    OnDirLog = nullptr;
    LogPrefix.clear();
    DeletedCount = 0;
}

void TDeleteFilesEx::DoDirLog(bool isError, const std::string& text, int /*errNr*/) {
    if (!isError && OnDirLog) OnDirLog(text);
}

void TDeleteFilesEx::SetOlderThanStr(const std::string& value) {
    OnlyFileOlderThan = 0;
    std::string v = Trim(value);
    if (v.empty()) return;
    if (StartsText("DB;", v)) {
        std::string days = Trim(v.substr(3));
        char* end = nullptr;
        long n = std::strtol(days.c_str(), &end, 10);
        if (!days.empty() && end && *end == '\0') OnlyFileOlderThan = StartOfDayDaysBack(static_cast<int>(n));
        return;
    }
    char* end = nullptr;
    double hours = std::strtod(v.c_str(), &end);
    if (end && *end == '\0') OnlyFileOlderThan = NowDateTime() - hours / 24.0;
}

bool TDeleteFilesEx::IsExcluded(const std::string& fullPath) const {
    if (ExcludeContainList.empty()) return false;
    for (const auto& text : SplitList(Slashes(ExcludeContainList)))
        if (ContainsText(fullPath, text)) return true;
    return false;
}

bool TDeleteFilesEx::DeleteFilesEx(const std::string& aPath, const std::string& aMask) {
    DeletedCount = 0;
    std::string path = ResolveRelativeDir(aPath.empty() ? "." : aPath, DirCurrentFolder() + "/");
    std::string line = "DeleteFileEx in " + path + aMask + " " + ((Options & dfeRecursive) ? "1" : "0");
    if (OnlyFileOlderThan != 0) line += " Older:" + FormatDateTimeQV("YYYYMMDDHHNNSSZZZ", OnlyFileOlderThan);
    DoDirLog(false, line, 0);
    bool result = DeleteInFolder(path, aMask, "./");
    if (Options & dfeDeleteMainDir) result = FsRemoveDir(path);
    return result;
}

bool TDeleteFilesEx::DeleteInFolder(const std::string& folder, const std::string& mask,
                                    const std::string& relName) {
    bool result = true;
    const std::vector<std::string> masks = SplitList(mask.empty() ? "*" : mask);
    std::vector<TFileInfo> entries;
    FsListDir(folder, entries);
    int deletedFirst = 0;
    for (const auto& e : entries) {
        if (e.IsDir() || !MatchesAny(e.name, masks)) continue;
        if (OnlyFileOlderThan != 0 && !(UnixMsToDateTime(e.mtimeMs) < OnlyFileOlderThan)) continue;
        std::string full = folder + e.name;
        if (IsExcluded(full)) continue;
        if (FsDeleteFile(full) && !FsExists(full)) {
            ++DeletedCount;
            ++deletedFirst;
            continue;
        }
        // Second attempt without the read-only attribute; a folder that nobody
        // may write keeps its entries on POSIX, so it loses the attribute too.
        FsSetReadOnly(full, false);
        FsSetReadOnly(folder, false);
        if (FsDeleteFile(full) && !FsExists(full)) {
            ++DeletedCount;
        } else {
            result = false;
        }
    }
    if ((Options & dfeLogAllDirs) || deletedFirst > 0) DoDirLog(false, LogPrefix + relName + mask, 0);
    if (!(Options & dfeRecursive)) return result;
    for (const auto& e : entries) {
        if (!e.IsDir()) continue;
        std::string sub = folder + e.name + "/";
        if (!IsExcluded(sub)) {
            if (!DeleteInFolder(sub, mask, relName + e.name + "/")) result = false;
        }
        if (!(Options & dfeDeleteDirs)) continue;
        if (OnlyFileOlderThan != 0) {
            TFileInfo now;
            if (!FsGetInfo(sub, now) || !(UnixMsToDateTime(now.mtimeMs) < OnlyFileOlderThan)) continue;
        }
        std::vector<TFileInfo> left;
        if (!FsListDir(sub, left) || !left.empty()) continue;
        if (!FsRemoveDir(sub) && FsIsDir(sub)) {
            int err = GetLastErrorQV();
            result = false;
            DoDirLog(true,
                     "CannotDelete " + sub + " " + mask + " " + ((Options & dfeRecursive) ? "1" : "0"), err);
        }
    }
    return result;
}

}  // namespace tresorio
