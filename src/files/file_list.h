// A file set: a root folder, include and exclude entries ("*.log",
// ".\log\*.*", "Data/Server/config.xml", "/abs/dir") and two name filters,
// turned into one flat list of full file names.
//
// Result order: include entries first to last; within one entry the walk's
// order (a folder's own files before its sub-folders); a name reached again
// by a later include entry keeps its first place. Exclude entries then walk
// the disk the same way and remove every line they find. The name filters
// (ContainOnlyList, ContainSkipList) apply to included files only.
//
// Whole names compare exactly on a file system that tells case apart (two
// files that differ only in case are never merged), ignoring case elsewhere;
// masks and filters always ignore case. Duplicates and exclusions are found
// through a hash index, so a list costs linear time in its size.
//
// Typical use (the archive engine):
//   TFileList list;
//   list.RootDir = "/opt/korvi";
//   list.IncludeList() = SplitMaskText("*.*", true);
//   list.ExcludeList() = SplitMaskText("*.7z;.\\log\\*.*", true);
//   list.PrepareOpts = pflRecurseDir;
//   std::vector<std::string> files;
//   if (!list.PrepareFileList(&files)) { /* stopped by the operator */ }
//
// Entries and filters accept "\" and "/" alike; result names use "/".
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/file_processor.h"
#include "framework/operation.h"
#include "platform/dir_walk.h"

namespace tresorio {

enum TPrepareFileListOpt : unsigned {
    pflRecurseDir = 1,       // walk the sub-folders of every entry's folder
    pflDontClearList = 2,    // add to the earlier result instead of replacing it
};

// Parts of TFileList::ClearParts.
enum TFileListPart : unsigned {
    flpEntryLists = 1,   // include, exclude and both filter lists
    flpSettings = 2,     // options, root, depth limit, dates, template, attributes
    flpResults = 4,      // the own result and the linked external list
    flpLink = 8,         // progress tick and the external link
    flpAll = 15,
};

class TFileList {
public:
    TFileList();
    virtual ~TFileList() = default;
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    virtual void Clear() { ClearParts(flpAll); }
    void ClearParts(unsigned parts);

    // Replaces every "%NAME%" of `values` in `line` by its value, ignoring case.
    virtual void ApplyTemplate(std::string& line,
                               const std::vector<std::pair<std::string, std::string>>& values) const;

    // Builds the result into `externalListLink` (kept linked, not owned) or,
    // when null, into FileList(). Unless pflDontClearList, the target is
    // emptied first. Returns true; false when the list is incomplete and must
    // not be used: the operator stopped it (the progress callback answered
    // "stop") or the application is closing (PrepareStopped() is then true),
    // or a callback failed (the exception is logged). Never throws.
    bool PrepareFileList(std::vector<std::string>* externalListLink = nullptr);
    // Whether the last PrepareFileList ended because of a stop request.
    bool PrepareStopped() const { return fPrepareStopped; }
    // The first folder the last PrepareFileList could not read, as the
    // operator reads it ("Nelze číst složku " + folder + ": " + the system's
    // reason); "" when every folder was read. The list lacks its files.
    const std::string& ListingProblem() const { return fListingProblem; }
    // Empties the four entry lists, makes `pathAndMask` the only include
    // entry, then PrepareFileList.
    bool PrepareFileListEasy(const std::string& pathAndMask,
                             std::vector<std::string>* externalListLink = nullptr);
    // The name filters: true when `fileName` passes ContainOnlyList (empty, or
    // one entry matches) and ContainSkipList (no entry matches). An entry with
    // "*" or "?" is matched (MatchWild) against the name after the last
    // delimiter; one without them matches when it occurs anywhere in the name.
    bool CheckContainLists(const std::string& fileName) const;

    std::vector<std::string>& FileList() { return fFileList; }
    std::vector<std::string>& IncludeList() { return fIncludeList; }
    std::vector<std::string>& ExcludeList() { return fExcludeList; }
    std::vector<std::string>& ContainOnlyList() { return fContainOnlyList; }
    std::vector<std::string>& ContainSkipList() { return fContainSkipList; }
    // Depth limit of the walk with pflRecurseDir: 0 = the entry's folder
    // only, 1 = also its direct sub-folders, not set = everything.
    TValueAndSetObj<int>& MaxSubLevel() { return fMaxSubLevel; }
    // The list results go to: the linked external list, else FileList().
    std::vector<std::string>& Target() { return fExternalStringsLink ? *fExternalStringsLink : fFileList; }

    unsigned PrepareOpts = 0;       // TPrepareFileListOpt bits
    std::string RootDir;            // "" = the current folder
    TOnProgress OnProgress;         // "Příprava <file>", at most every 250 ms
    // The cancel of the job the list is prepared for (borrowed): the walk
    // ends at the next file once it says the application is closing.
    const TCancelSource* Cancel = &NeverCancelled();
    TQVEventPStringObj OnDisplayFile;
    double NewerThanOnly = 0;       // date limits, 0 = none
    double OlderThanOnly = 0;
    // Optional template for result lines: %FILENAME%, %FILENAMEWITHPATH%,
    // %FILENAMENOPATH%, %FILEPATH%, %FILEEXT%, %FILESIZE%, %FILESIZESTR%,
    // %FILEDATEDB%.
    std::string FileTemplate;
    int ExcludeAttrib = waDirectory;
    int HasOneOfAttrib = waAnyAttrib;
    // Whether two names that differ only in case are two files (the file
    // system's own rule; tests play the other). Where they are one, a
    // folder that holds both anyway (a folder made case-sensitive, a share)
    // gives only the first to the list: the other is named, with the one
    // listed, in CaseTwinsLeftOut and in a log line.
    bool CaseSensitiveNames = DirNamesCaseSensitive();
    std::vector<std::pair<std::string, std::string>> CaseTwinsLeftOut;  // (left out, listed), of the last PrepareFileList

private:
    class Builder;
    std::vector<std::string> fFileList;
    std::vector<std::string> fIncludeList;
    std::vector<std::string> fExcludeList;
    std::vector<std::string> fContainOnlyList;
    std::vector<std::string> fContainSkipList;
    TValueAndSetObj<int> fMaxSubLevel;
    uint64_t fAddFilesLastTC64 = 0;
    std::vector<std::string>* fExternalStringsLink = nullptr;
    bool fPrepareStopped = false;
    std::string fListingProblem;
};

// Splits a file-list entry into its folder part (ending with "/", or "")
// and its mask: a text with "*" or "?", or one that names no existing folder
// (tested as written, so a relative text against the current folder), splits
// after its last delimiter; an existing folder is all folder with the mask
// `defaultMask`. An empty mask becomes `defaultMask`. "\" counts as "/".
void SplitPathMask(const std::string& entry, std::string& folder, std::string& mask,
                   const std::string& defaultMask = "*.*");

// Resolves an entry's folder part against `rootDir` (already absolute):
// "" and "./x" and "x" and "../x" are taken inside the root; an absolute
// folder stays. The result is absolute, normalised ("." and ".." removed,
// repeated delimiters collapsed) and ends with "/".
std::string ResolveFolder(const std::string& folder, const std::string& rootDir);

// `path` made absolute against the current folder and normalised; ends with
// "/". "" is the current folder.
std::string ExpandFolderName(const std::string& path);

}  // namespace tresorio
