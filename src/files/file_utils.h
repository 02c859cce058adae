// File and folder operations of the start-up, the backup and restore
// procedures and the backup list: creating and proving folders, deleting,
// copying, opening tests and disk space. Every operation answers by its
// result (and, where stated, a log line); none throws.
//
// Paths may be written with "\" or "/" delimiters.
#pragma once
#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace tresorio {

// A blank path counts as existing; a relative one is taken against the
// current folder. With `log`, a folder that cannot be created is logged.
bool CreateDirIfNotExists(const std::string& dir, bool log = true);
// Creates the folder when needed and proves it with a test file that is
// written, read back and deleted again ("CDTR" log line with `log`).
bool CheckDirWritable(const std::string& dir, bool log);
// Deletes everything below `dir` (read-only files too), with the folder itself
// when asked. The outcome is not reported.
void DeleteFolderTree(const std::string& dir, bool withFolder);
// Deletes the files of `dir` matching `mask` (no sub-folders). False when a
// matching file is still there afterwards; matching folders are left alone.
bool DeleteFilesByMask(const std::string& dir, const std::string& mask, bool clearReadOnly);

// True when the file no longer exists (a missing file is success).
bool DeleteFileChecked(const std::string& file);
// With `clearReadOnly` a read-only file first loses that attribute.
bool DeleteFileClearRO(const std::string& file, bool clearReadOnly);
// A target ending with a delimiter gets the source's name; with `createDir`
// the target folder is created first; an existing target is replaced unless
// `failIfExists`.
bool CopyFileChecked(const std::string& source, const std::string& target, bool failIfExists,
                     bool createDir);

// Opens the file in the given mode and closes it again at once.
bool CanOpenFile(const std::string& file, TOpenMode mode);
inline bool CanReadFile(const std::string& file) { return CanOpenFile(file, TOpenMode::omReadShared); }
inline bool CanReadExclusive(const std::string& file) {
    return CanOpenFile(file, TOpenMode::omReadExclusive);
}
// The file does not exist, is a symbolic link (which a new file replaces, not
// writes through) or can be opened for reading and writing by nobody else.
bool CanWriteFile(const std::string& file);
// The size from the folder listing, or `def` when the file is not found.
int64_t FileSizeOf(const std::string& file, int64_t def);

// Free bytes of the file system of `path`: those the calling user may use
// (`forCaller`) or all free bytes. False when the system cannot tell.
bool DiskFreeBytes(const std::string& path, bool forCaller, uint64_t& bytes);
// True when the free space cannot be told or is at least `minimum`; otherwise
// false, and with `report` the log receives code 145 with the figures.
bool CheckDiskSpace(const std::string& path, bool report, int64_t minimum);
// `tmpl` with "%DISK%" and "%FREE%" (any case) replaced by the drive of `path`
// and its free space; "" for an empty template or an unknown free space.
std::string FillDiskMacros(const std::string& path, const std::string& tmpl);
// Below 1024: the number and " B". Otherwise `format` (printf style, e.g.
// "%.2f %s (%d B)") filled with the value in the largest unit up to PB (with
// the program's decimal separator), the unit ("kB", "MB", "GB", "TB", "PB")
// and the byte count. `fromWholeMegabytes`: GB, TB and PB are computed from
// the whole number of megabytes (the database report's form).
std::string FormatByteSize(const std::string& format, int64_t bytes, bool fromWholeMegabytes = false);
inline constexpr const char* kByteSizeFormat = "%.2f %s (%d B)";

}  // namespace tresorio
