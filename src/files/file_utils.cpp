/*
 * Helpers for creating, testing, copying and deleting files and for reporting disk space. They
 * convert the caller's path to native form, make folders absolute where needed, and then call the
 * platform layer. Success is mostly judged by the state left on disk, as in DeleteFileChecked, on
 * which both other file deletions rest. The disk space functions share DiskFreeBytes, and
 * FormatByteSize turns the numbers into text.
 */
#include "files/file_utils.h"

#include <cstdio>
#include <vector>

#include "framework/delete_files.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "framework/name_mask.h"
#include "framework/path_names.h"
#include "framework/settings_locale.h"
#include "platform/dir_walk.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Callers append a file name straight to the result, so it has to end with a delimiter.
std::string AbsoluteDir(const std::string& dir) {
    return ResolveRelativeDir(dir, IncludeTrailingDelimiter(DirCurrentFolder()));
}

std::string ReplaceAllText(std::string text, const std::string& what, const std::string& with) {
    size_t from = 0;
    for (;;) {
        size_t at = FindText(std::string_view(text).substr(from), what);
        if (at == std::string_view::npos) return text;
        at += from;
        text.replace(at, what.size(), with);
        // Continues behind the inserted text, so a replacement that contains the searched text is
        // not replaced again and the loop comes to an end.
        from = at + with.size();
    }
}

}  // namespace

bool CreateDirIfNotExists(const std::string& dir, bool log) {
    // A blank name counts as a folder that needs no creating, so it succeeds without touching the
    // disk.
    if (Trim(dir).empty()) return true;
    std::string abs = AbsoluteDir(ToNativePath(dir));
    if (FsIsDir(abs)) return true;
    if (FsCreateDirs(abs)) return true;
    if (log) GlobalLog(nullptr, 0, "CreateDirIfNotExists: Direcory: \"" + dir + "\" cannot create!");
    return false;
}

bool CheckDirWritable(const std::string& dir, bool log) {
    bool ok = CreateDirIfNotExists(dir, log);
    std::string folder = AbsoluteDir(ToNativePath(dir));
    std::string name = folder + "tmp.tmp";
    // Looks for a free name: tmp.tmp, then tmp.001.tmp, tmp.002.tmp and so on. If every one is
    // taken, the test below finds the last name in use and the answer is false.
    for (int i = 1; FsExists(name) && i <= 65535; ++i) {
        char counter[16];
        std::snprintf(counter, sizeof counter, ".%.3d", i);
        name = folder + "tmp" + counter + ".tmp";
    }
    bool created = false;
    if (ok && !FsExists(name)) {
        ok = FsProveNewFile(name);
        // Asked separately from ok, because a failed proof may still have left a file behind that
        // has to be removed.
        created = FsExists(name);
    } else {
        ok = false;
    }
    // Only the file this test made is removed: the name may have been taken
    // by someone else if the test could not create it.
    if (created && !FsDeleteFile(name)) ok = false;
    if (log) GlobalLog(nullptr, 0, std::string("CDTR ") + (ok ? "1" : "0") + " " + name);
    return ok;
}

// Without withFolder the contents go and the folder itself stays. The caller gets no result, so it
// must check for itself if leftovers matter.
void DeleteFolderTree(const std::string& dir, bool withFolder) {
    TDeleteFilesEx del;
    del.Options = dfeRecursive | dfeDeleteDirs | (withFolder ? dfeDeleteMainDir : 0u);
    del.DeleteFilesEx(ToNativePath(dir), "*.*");
}

bool DeleteFilesByMask(const std::string& dir, const std::string& mask, bool clearReadOnly) {
    std::string folder = AbsoluteDir(ToNativePath(dir));
    const TNameMask nameMask(mask);
    // Names are gathered first and deleted once the reader is closed, so the deletions can't
    // disturb the listing.
    std::vector<std::string> files;
    {
        TDirReader reader(folder);
        std::string name;
        TDirEntryKind kind;
        while (reader.Next(name, kind))
            if (kind != TDirEntryKind::dekDir && nameMask.Matches(name)) files.push_back(name);
    }
    // One failure makes the result false, but the remaining files are still tried. No match at all
    // counts as success.
    bool ok = true;
    for (const auto& name : files)
        if (!DeleteFileClearRO(folder + name, clearReadOnly)) ok = false;
    return ok;
}

bool DeleteFileChecked(const std::string& file) {
    std::string f = NativeFileName(file);
    if (f.empty()) return false;
    // The call's own result is ignored: what counts is that the name is gone, so a file that was
    // never there is reported as deleted.
    FsDeleteFile(f);
    return !FsExists(f);
}

bool DeleteFileClearRO(const std::string& file, bool clearReadOnly) {
    std::string f = NativeFileName(file);
    if (clearReadOnly) {
        TFileInfo info;
        // If the deletion fails afterwards, the file stays behind without its read-only attribute.
        if (FsGetInfo(f, info) && (info.attr & faReadOnly)) FsSetReadOnly(f, false);
    }
    return DeleteFileChecked(f);
}

bool CopyFileChecked(const std::string& source, const std::string& target, bool failIfExists,
                     bool createDir) {
    std::string src = ToNativePath(source);
    std::string dst = ToNativePath(target);
    if (dst.empty()) return false;
    // A target ending in a delimiter is a folder and gets the source's name: "/a/b.txt" copied to
    // "/c/" becomes "/c/b.txt".
    if (dst.back() == kPathDelimiter) dst += NameOfPath(src);
    if (createDir) {
        std::string folder = FolderOfPath(dst);
        if (!folder.empty() && !CreateDirIfNotExists(folder, false)) return false;
    }
    return FsCopyFile(src, dst, failIfExists);
}

bool CanOpenFile(const std::string& file, TOpenMode mode) { return FsCanOpen(NativeFileName(file), mode); }

bool CanWriteFile(const std::string& file) {
    std::string f = NativeFileName(file);
    TFileInfo info;
    // A file that isn't there yet counts as writable; whether its folder allows creating it is not
    // tested here.
    if (!FsGetInfo(f, info)) return true;
    // A symbolic link is replaced itself (the new file is renamed over it),
    // never written through, so what it points to does not matter.
    if (info.IsSymLink()) return true;
    return FsCanOpen(f, TOpenMode::omReadWriteExclusive);
}

int64_t FileSizeOf(const std::string& file, int64_t def) {
    TFileInfo info;
    // Folders get the default too. A default such as -1 lets the caller tell them from an empty
    // file, which gives 0.
    if (!FsGetInfo(NativeFileName(file), info) || info.IsDir()) return def;
    return static_cast<int64_t>(info.size);
}

bool DiskFreeBytes(const std::string& path, bool forCaller, uint64_t& bytes) {
    uint64_t avail = 0, total = 0;
    bytes = 0;
    if (!FsDiskFree(AbsoluteDir(ToNativePath(path)), avail, total)) return false;
    bytes = forCaller ? avail : total;
    return true;
}

bool CheckDiskSpace(const std::string& path, bool report, int64_t minimum) {
    uint64_t free = 0;
    // When the free space can't be found out it counts as sufficient, so a failed query does not
    // hold up the caller.
    if (!DiskFreeBytes(path, true, free)) return true;
    // Compared as signed numbers; as unsigned, a negative minimum would turn into a huge demand.
    if (static_cast<int64_t>(free) >= minimum) return true;
    if (report) {
        std::string drive = FsVolumeOf(AbsoluteDir(ToNativePath(path)));
        GlobalLog(nullptr, 145,
                  "Disk " + drive + ", volných " + FormatByteSize(kByteSizeFormat, static_cast<int64_t>(free)) +
                      ", min. " + FormatByteSize(kByteSizeFormat, minimum));
    }
    return false;
}

std::string FillDiskMacros(const std::string& path, const std::string& tmpl) {
    if (tmpl.empty()) return "";
    uint64_t free = 0;
    // Unknown free space gives an empty text, not one with unfilled macros.
    if (!DiskFreeBytes(path, true, free)) return "";
    std::string drive = FsVolumeOf(AbsoluteDir(ToNativePath(path)));
    std::string out = ReplaceAllText(tmpl, "%DISK%", drive);
    return ReplaceAllText(out, "%FREE%", FormatByteSize(kByteSizeFormat, static_cast<int64_t>(free)));
}

std::string FormatByteSize(const std::string& format, int64_t bytes, bool fromWholeMegabytes) {
    // Small and negative sizes are written plainly and the format is ignored.
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
    int unit = 0;
    double div = 1024.0;
    // For 5000000 the divisor grows once to 1048576, as 1073741824 is too large: unit MB, value
    // about 4.77. The limit of 4 keeps the index inside kUnits, so larger sizes stay in PB.
    while (unit < 4 && static_cast<double>(bytes) >= div * 1024.0) {
        div *= 1024.0;
        ++unit;
    }
    // From GB up, the whole megabytes divided by 2^10, 2^20 or 2^30.
    const double value = fromWholeMegabytes && unit >= 2
                             ? static_cast<double>(bytes >> 20) / static_cast<double>(int64_t{1} << (10 * (unit - 1)))
                             : static_cast<double>(bytes) / div;
    // Fill the printf-style pieces in turn: a float, a text, an integer.
    std::string out;
    // Pieces are matched by letter, not by position: a float takes the scaled value, s the unit, d
    // or u the raw byte count. "%.1f %s" with 5000000 gives 4.8 and MB.
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ #0123456789.").find(format[j]) != std::string_view::npos)
            ++j;
        // A piece cut off by the end of the format is copied as it stands.
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        std::string fieldFormat = format.substr(i, j - i);
        char conv = format[j];
        char buf[128];
        switch (conv) {
            case 'f': case 'g': case 'e': case 'n':
                // The letter n is turned into f, because in C's printf %n stores a count through a
                // pointer and prints nothing.
                std::snprintf(buf, sizeof buf, (fieldFormat + (conv == 'n' ? 'f' : conv)).c_str(), value);
                out += WithDecimalSeparator(buf);
                // The number has already been appended with its decimal separator; without
                // emptying the buffer, the common append below would add it a second time.
                buf[0] = '\0';
                break;
            case 's':
                std::snprintf(buf, sizeof buf, (fieldFormat + 's').c_str(), kUnits[unit]);
                break;
            case 'd': case 'u':
                std::snprintf(buf, sizeof buf, (fieldFormat + "lld").c_str(), static_cast<long long>(bytes));
                break;
            default:
                std::snprintf(buf, sizeof buf, "%s", format.substr(i, j - i + 1).c_str());
                break;
        }
        out += buf;
        i = j + 1;
    }
    return out;
}

}  // namespace tresorio
