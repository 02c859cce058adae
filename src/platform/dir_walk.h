// Reading one folder, entry by entry, with the cheap answers first: the kind
// of an entry comes from the listing itself where the file system offers it,
// and the full details (size, dates, attributes) are read only for the entries
// a caller asks about, relative to the open folder. This is the one folder
// listing of the program: the folder walk of file lists and deleting by mask
// both read folders through it.
//
// Symbolic links: Next reports a link as dekLink without looking at its
// target, so a walk that enters only dekDir entries never leaves its tree.
// Stat follows a link by default and reports what it points to, so a caller
// can list a link to a file as a file; with followLinks false it reports the
// link itself (dekLink, its own times), for callers that act on the link.
#pragma once
#include <cstdint>
#include <string>

namespace tresorio {

enum class TDirEntryKind { dekFile, dekDir, dekLink, dekOther };

// A file time as the file system keeps it: seconds and nanoseconds since
// 1970-01-01 UTC; all zero = unknown.
struct TDirTime {
    int64_t sec = 0;
    uint32_t nsec = 0;
    bool IsZero() const { return sec == 0 && nsec == 0; }
};

// The framework's date-time of `t`: days since 30 December 1899, local time;
// 0 for an unknown time. (Converted only where a caller needs it: the zone
// lookup costs more than reading the entry.)
double DirTimeToDateTime(const TDirTime& t);

struct TDirEntryStat {
    TDirEntryKind kind = TDirEntryKind::dekOther;  // of the target when a link was followed
    int64_t size = 0;
    TDirTime writeTime;
    TDirTime createTime;     // zero where the file system keeps no creation time
    TDirTime accessTime;
    bool readOnly = false;   // nobody may write
};

class TDirReader {
public:
    // Opens `folder` (with or without a trailing "/", of any length); IsOpen
    // is false when it cannot be listed or is "".
    explicit TDirReader(const std::string& folder);
    ~TDirReader();
    TDirReader(const TDirReader&) = delete;
    TDirReader& operator=(const TDirReader&) = delete;

    bool IsOpen() const { return fHandle != nullptr; }
    // The next entry ("." and ".." skipped); false at the end or on a read error.
    bool Next(std::string& name, TDirEntryKind& kind);
    // The hidden and system attributes of the entry Next gave last (faHidden,
    // faSysFile of platform/file_system.h), as the listing tells them:
    // Windows keeps them with the entry; on POSIX a name that starts with "."
    // is hidden and nothing is a system file.
    uint32_t HiddenSystemAttributes() const { return fHiddenSystem; }
    // Why the folder could not be opened or its listing broke off (the
    // system's error number); 0 while nothing failed.
    int Error() const { return fError; }
    // Details of the entry `name` of this folder, links followed unless
    // followLinks is false. False when the entry is gone, cannot be examined,
    // or (followed) is a dangling link.
    bool Stat(const std::string& name, TDirEntryStat& st, bool followLinks = true) const;

private:
    void* fHandle = nullptr;
    uint32_t fHiddenSystem = 0;
    int fError = 0;
};

// Details of `path`, links followed; false when it cannot be examined.
bool DirStatPath(const std::string& path, TDirEntryStat& st);
// True when `path` is a folder (a link to a folder counts).
bool DirIsFolder(const std::string& path);
// The process's current folder, absolute, without a trailing "/"; "/" when
// it cannot be read.
std::string DirCurrentFolder();
// The same; false (and `folder` untouched) when it cannot be read.
bool DirCurrentFolder(std::string& folder);
// Whether the file system tells names apart by case (whole file names then
// compare exactly).
bool DirNamesCaseSensitive();
// Whether file names follow Windows' rules (device names such as CON, no
// trailing dot or blank, none of <>:"|?*, a colon naming a data stream).
bool DirNamesFollowWindowsRules();

}  // namespace tresorio
