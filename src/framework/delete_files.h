// TDeleteFilesEx: deleting the files of a folder (and optionally its
// sub-folders) by mask, age and exclusions. Lives beside the log because the
// log's clean-up of old files uses it; the file utilities build on it.
//
// A symbolic link is deleted like a file and never entered, so nothing here
// leaves the tree it was asked to clean.
#pragma once
#include <string>

#include "framework/log_time.h"
#include "framework/progress.h"

namespace tresorio {

enum TDeleteFilesExOption : unsigned {
    dfeRecursive = 1u << 0,      // walk sub-folders
    dfeDeleteDirs = 1u << 1,     // remove emptied sub-folders
    dfeDeleteMainDir = 1u << 2,  // remove the start folder at the end
    dfeLogAllDirs = 1u << 3,     // a log line for every folder, not only where files went
};

class TDeleteFilesEx {
public:
    TDeleteFilesEx() { TDeleteFilesEx::Clear(); }
    virtual ~TDeleteFilesEx() = default;

    virtual void Clear();
    // Error lines go nowhere here; other lines reach OnDirLog.
    virtual void DoDirLog(bool isError, const std::string& text, int errNr);

    // Deletes the files of aPath ("" = the current folder) matching aMask
    // (several masks may be given separated by ";"). False when a file
    // survived or, with dfeDeleteMainDir, when the start folder could not be
    // removed. A file that vanishes meanwhile is no failure.
    bool DeleteFilesEx(const std::string& aPath, const std::string& aMask);
    // "" = no age limit; a number = that many hours before now; "DB;n" = the
    // start of the day n days before today.
    void SetOlderThanStr(const std::string& value);

    unsigned Options = 0;              // TDeleteFilesExOption bits
    TDateTime OnlyFileOlderThan = 0;   // 0 = no age limit
    std::string ExcludeContainList;    // ";"-separated, matched anywhere in the full path, ignoring case
    TQVEventPStringObj OnDirLog;
    std::string LogPrefix;
    int DeletedCount = 0;

private:
    bool DeleteInFolder(const std::string& folder, const std::string& mask, const std::string& relName);
    bool IsExcluded(const std::string& fullPath) const;
};

}  // namespace tresorio
