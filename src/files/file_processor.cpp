/*
 * Walks a folder tree and hands the entries that pass the filters to callbacks, keeping all
 * progress in one TFilesProcFile that those callbacks can read and change. ProcessFiles starts
 * ProcessDir at the current search path, so SetPathAndMask has to come first. ProcessDir lists one
 * folder, sends each entry through Accept and on to CallFileProcs, then recurses through
 * ProcessSubFolders, which extends the path before each nested call and restores it afterwards. A
 * stop request is just a flag in the shared state, tested after each file and each sub-folder, and
 * it unwinds the recursion level by level.
 */
#include "files/file_processor.h"

#include <algorithm>

#include "files/file_list.h"
#include "files/path_macros.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "framework/name_mask.h"
#include "platform/dir_walk.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Both hooks run when both are set, the plain function pointer first, so a caller that fills the
// two gets each folder notice twice.
void Notify(TFilesProcFile& w) {
    if (w.OnChangePath) w.OnChangePath(w);
    if (w.OnChangePathObj) w.OnChangePathObj(w);
}

}  // namespace

// ---- TProcessBase -----------------------------------------------------------

TProcessBase::TProcessBase(Sender processSender) : ProcessSender(processSender) { ClearOwn(); }

void TProcessBase::Clear() { ClearOwn(); }

// Kept apart from the virtual Clear so that the constructor can run it: each class resets its own
// fields here, and the Clear overrides chain these steps together.
void TProcessBase::ClearOwn() {
    fPosPB = 0;
    fMaxPB = -1;
    fProcessingResult = true;
    fProcessOptions = 0;
    fProgressPrefixPB.clear();
    fShowProgressOnItem = 250;
    fStopProcessing = false;
    fProgressPrefixPBSpace.clear();
    fProcessCallCounter = 0;
    ProgressStopPressed = false;
    LastProgressTickOver = false;
    StrResult.clear();
    UserPar = UserX = UserY = UserZ = 0;
    UserCard1 = 0;
    UserBool1 = UserBool2 = UserBool3 = false;
    UserStr1.clear();
    UserStr2.clear();
    UserStr3.clear();
    UserStr4.clear();
    UserStringsLink = UserStringsLink2 = nullptr;
    UserObject = nullptr;
    UserPString = nullptr;
    UserPointer = nullptr;
    UserExtended = 0;
    // Callbacks are dropped along with the counters, so a caller has to assign them after Clear,
    // not before.
    OnShowProgressProcB = nullptr;
    OnDisplayInt = nullptr;
    UserOptions.clear();
    UserCnt = 0;
    UserDateTime1 = 0;
}

void TProcessBase::SetProgressPrefixPB(const std::string& prefix) {
    fProgressPrefixPB = prefix;
    // " Packing " becomes "Packing: ", while a blank prefix gives "" and so no stray colon in
    // front of the progress text.
    std::string t = Trim(prefix);
    fProgressPrefixPBSpace = t.empty() ? std::string() : t + ": ";
}

// ---- TProcessBaseSub --------------------------------------------------------

void TProcessBaseSub::Clear() {
    // Unsetting the limit means unlimited depth, so a caller that wants one must set it again
    // after each Clear.
    fMaxSubLevel.Clear();
    fCurrentLevelPath.clear();
    TProcessBase::Clear();
}

std::string TProcessBaseSub::GetCurrentLevelPath(const std::string& delimiter, bool addLastDelimiter) const {
    std::string out;
    for (size_t i = 0; i < fCurrentLevelPath.size(); ++i) {
        if (i) out += delimiter;
        out += fCurrentLevelPath[i];
    }
    // Levels "a" and "b" with "/" give "a/b", or "a/b/" when the last delimiter is asked for. The
    // empty check keeps the root at "" instead of a lone "/".
    if (addLastDelimiter && !fCurrentLevelPath.empty()) out += delimiter;
    return out;
}

bool TProcessBaseSub::SubLevelAllowed(int offset) const {
    if (!fMaxSubLevel.IsSet()) return true;
    // The walk passes -1 to ask whether one more level still fits. With a limit of 2, level 1
    // gives 2 - 1 >= 1 and may descend, level 2 gives 1 >= 2 and may not; a limit of 0 keeps the
    // walk in its root.
    return offset + fMaxSubLevel.data() >= CurrentLevel();
}

// ---- TFilesProcFile ---------------------------------------------------------

TFilesProcFile::TFilesProcFile(Sender processSender) : TProcessBaseSub(processSender) { ClearOwn(); }

void TFilesProcFile::Clear() {
    TProcessBaseSub::Clear();
    ClearOwn();
}

void TFilesProcFile::ClearOwn() {
    fActualFileSize = -1;
    fProcessedFilesSize = -1;
    fRootOfSearchPath.clear();
    fSearchMask.clear();
    fActualSearchPath.clear();
    fActualFileName.clear();
    fActualFileAttrib = 0;
    fActualFileIsLink = false;
    fActualFileWriteSec = 0;
    fActualFileWriteNsec = 0;
    fActualFileWriteTimeKnown = false;
    fUnreadableFolder.clear();
    fUnreadableFolderError = 0;
    NewerThanOnly = 0;
    OlderThanOnly = 0;
    // With this default folders are entered but not handed over as entries; a caller that wants
    // them in its callbacks has to take the bit out.
    ExcludeAttrib = waDirectory;
    HasOneOfAttrib = waAnyAttrib;
    FilesProcFileOpts = 0;
    OnChangePath = nullptr;
    OnChangePathObj = nullptr;
    fCurrentLevelPath.clear();
}

void TFilesProcFile::SetPathAndMask(const std::string& rootOfSearchPath, const std::string& searchedMask) {
    std::string root = ToNativePath(rootOfSearchPath);
    std::string mask = ToNativePath(searchedMask);
    if (root.empty()) root = ProgramDir();
    fRootOfSearchPath = ExpandFolderName(PathMacrosExpanded(root));
    fActualSearchPath = fRootOfSearchPath;
    if (mask.find(kPathDelimiter) != std::string::npos) {
        // A folder inside the mask ("log/*.*") belongs to the root.
        std::string folder, rest;
        SplitPathMask(ExpandFolderName(root) + mask, folder, rest, "*.*");
        fRootOfSearchPath = ExpandFolderName(folder);
        // Root and current path must move together: the walk starts at the current path, while
        // relative paths are built from the level names, which are empty at the start.
        fActualSearchPath = fRootOfSearchPath;
        mask = rest;
    }
    // Catches an empty argument as well as an empty rest left by the split above.
    if (mask.empty()) mask = "*.*";
    fSearchMask = mask;
}

void TFilesProcFile::SetPathAndMask(const std::string& pathAndMask) {
    std::string folder, mask;
    SplitPathMask(pathAndMask, folder, mask, "*.*");
    SetPathAndMask(folder, mask);
}

std::string TFilesProcFile::ActualPathRelativeToRoot() const { return GetCurrentLevelPath("/", true); }

// The stored time counts only while a file callback runs for an examined entry. At other moments,
// or with fpfoNoFileDetails set, each call asks the file system again by path.
double TFilesProcFile::ActualFileDateTime() const {
    if (fActualFileWriteTimeKnown) return DirTimeToDateTime({fActualFileWriteSec, fActualFileWriteNsec});
    TDirEntryStat st;
    return DirStatPath(FileNameWithPath(), st) ? DirTimeToDateTime(st.writeTime) : 0;
}

// ---- TFileProcessor ---------------------------------------------------------

TFileProcessor::TFileProcessor() : intFileData(std::make_unique<TFilesProcFile>()), actDataLink(intFileData.get()) {
    Clear();
}

TFileProcessor::~TFileProcessor() = default;

// The fallback keeps actDataLink from ever being null, so the walk uses it unchecked. The caller's
// object must outlive its use here. Do not switch it from within a callback: the running
// ProcessDir holds a reference to the old state, while nested calls fetch the pointer anew.
void TFileProcessor::SetCustomFilesProcFileLink(TFilesProcFile* dataLink) {
    actDataLink = dataLink ? dataLink : intFileData.get();
}

// False comes back after a stop with a false result, but also when a callback merely called
// SetProcessingResult(false) and let the walk run to its end. A stop flag still set from an
// earlier walk makes this one return false too.
bool TFileProcessor::ProcessFiles() {
    ProcessDir();
    return actDataLink->ProcessingResultAndNotStopped();
}

void TFileProcessor::CallFileProcs() {
    TFilesProcFile& w = *actDataLink;
    // Counted before the calls, so a callback sees the number of its own file, starting at 1. The
    // override and both callbacks run even if an earlier one asks to stop, because ProcessDir
    // tests the flag only after this method returns.
    ++w.fProcessCallCounter;
    ProcessOneFile();
    if (FileProc) FileProc(w);
    if (FileProcObj) FileProcObj(w);
}

// An entry the walk leaves out although its name matches: a fifo, a socket,
// a device, a link that leads nowhere or to a folder. Said in the log rather
// than passed over in silence.
void TFileProcessor::SkippedEntry(const TFilesProcFile& w, const std::string& name, const char* why) {
    GlobalLog(nullptr, 0, "Vynechán " + w.fActualSearchPath + name + ": " + why);
}

// What the walk state asks of the entries of one folder.
struct TFileProcessor::DirFilter {
    // Built anew for each folder, so mask, attribute demands and depth are fixed while that folder
    // is listed; a change made by a file callback takes effect from the next folder entered.
    explicit DirFilter(const TFilesProcFile& w, unsigned opts)
        : mask(w.fSearchMask),
          recurse((opts & fpoProcessSubItems) && w.SubLevelAllowed(-1)),
          hasOneOf(w.HasOneOfAttrib),
          exclude(w.ExcludeAttrib),
          dateFilter(w.NewerThanOnly > 0 || w.OlderThanOnly > 0),
          // Reading an entry's details costs more than listing it; skip it
          // where the caller said it needs names only and no filter looks
          // at them.
          needDetails(!(w.FilesProcFileOpts & fpfoNoFileDetails) || dateFilter || hasOneOf != waAnyAttrib ||
                      (exclude & ~(waHidden | waSystem | waDirectory)) != 0) {}
    const TNameMask mask;
    const bool recurse;
    const int hasOneOf, exclude;
    // The exclusion test in needDetails asks whether a bit is wanted that the listing can't tell.
    // Excluding folders and read-only files is 17, and 17 & ~22 leaves 1, so each entry must be
    // examined; the default 16 leaves 0.
    const bool dateFilter, needDetails;
};

// Whether the entry's dates pass the walk's date filters.
bool TFileProcessor::DatesPass(const TFilesProcFile& w, const TDirEntryStat& st) {
    const double created = DirTimeToDateTime(st.createTime);
    double date = DirTimeToDateTime(st.writeTime);
    // Falls back from write time to creation time to access time. An entry with no date at all
    // fails as soon as a date filter is active.
    if (date == 0) date = created;
    if (date == 0) date = DirTimeToDateTime(st.accessTime);
    if (date == 0) return false;
    // Tested before the creation time can lower the date, so fpfoNewerThanUseCreated affects the
    // lower bound only. Written on day 45000, created on 44000, NewerThanOnly 44500: passes
    // without the option, fails with it. A date equal to either bound passes.
    if (w.OlderThanOnly > 0 && date > w.OlderThanOnly) return false;
    if ((w.FilesProcFileOpts & fpfoNewerThanUseCreated) && created != 0) date = std::min(date, created);
    return !(w.NewerThanOnly > 0 && date < w.NewerThanOnly);
}

// Whether the listed entry passes the filters; fills its details and
// attributes (TWalkAttr) when it does.
bool TFileProcessor::Accept(const TFilesProcFile& w, const DirFilter& f, TDirReader& reader,
                            const std::string& name, TDirEntryKind kind, TDirEntryStat& st, int& attrib) {
    // The name test comes first, so a pipe or device that doesn't match the mask is dropped
    // without a log line.
    if (!f.mask.Matches(name) || !f.mask.LengthOk(name)) return false;
    if (kind == TDirEntryKind::dekOther) {
        SkippedEntry(w, name, "není obyčejným souborem");
        return false;
    }
    // The attributes the listing itself tells, to reject cheaply.
    attrib = static_cast<int>(reader.HiddenSystemAttributes()) | (kind == TDirEntryKind::dekDir ? waDirectory : 0);
    // Hidden, system and folder bits must each be part of the demand. With HasOneOfAttrib 1, a
    // hidden file has 2 & ~1 = 2 left over and is rejected, even if it is read-only; with 3 it may
    // go on.
    if (f.hasOneOf != waAnyAttrib && (attrib & ~f.hasOneOf & (waHidden | waSystem | waDirectory))) return false;
    if (attrib & f.exclude) return false;
    // Links are examined whatever the options say, because the listing doesn't tell what they
    // point to.
    if (f.needDetails || kind == TDirEntryKind::dekLink) {
        if (!reader.Stat(name, st)) {  // gone meanwhile, or a dangling link
            if (kind == TDirEntryKind::dekLink) SkippedEntry(w, name, "odkaz, který nikam nevede");
            return false;
        }
        if (kind == TDirEntryKind::dekLink && st.kind != TDirEntryKind::dekFile) {
            SkippedEntry(w, name, "odkaz, který nevede na soubor");
            return false;
        }
        if (kind != TDirEntryKind::dekLink && st.kind != kind) return false;  // replaced meanwhile
    } else {
        st.kind = kind;
        st.size = -1;
    }
    if (st.readOnly) attrib |= waReadOnly;
    // A link to a file gets this bit as well, since st.kind is then the kind of its target.
    if (st.kind == TDirEntryKind::dekFile) attrib |= waArchive;
    if (f.hasOneOf != waAnyAttrib && !(attrib & f.hasOneOf)) return false;
    // Repeated because the read-only and archive bits have only now been added.
    if (attrib & f.exclude) return false;
    return !f.dateFilter || DatesPass(w, st);
}

// The sub-folders of the current folder, one after the other.
void TFileProcessor::ProcessSubFolders(const std::vector<std::string>& subFolders) {
    TFilesProcFile& w = *actDataLink;
    // A copy, not a reference, as the loop overwrites the member. Each sibling is built from it:
    // "/d/" gives "/d/a/", then "/d/b/", not "/d/a/b/".
    const std::string saved = w.fActualSearchPath;
    for (const std::string& sub : subFolders) {
        w.fActualSearchPath = saved + sub + kPathDelimiter;
        w.AddLevelPath(sub);
        // A callback may throw. Path and level names are then put back at every depth, so the walk
        // state, which may belong to the caller, is left pointing at the starting folder.
        try {
            ProcessDir();
        } catch (...) {
            w.DeleteLastLevelPath();
            w.fActualSearchPath = saved;
            throw;
        }
        w.DeleteLastLevelPath();
        // Leaves the loop instead of returning, so that the path is restored below on a stop too.
        if (w.ProcessingStopped()) break;
    }
    w.fActualSearchPath = saved;
}

void TFileProcessor::ProcessDir() {
    TFilesProcFile& w = *actDataLink;
    w.fActualFileName = ".";
    Notify(w);
    // Created after the "." notice, so an OnChangePath callback can still adjust the filters for
    // the folder being entered.
    const DirFilter filter(w, FileProcessorOpts);
    std::vector<std::string> subFolders;
    {
        // One read of the folder serves both passes: its files now, its
        // sub-folders after them (and after the listing is closed, so a deep
        // tree holds one open folder at a time).
        TDirReader reader(w.fActualSearchPath);
        std::string name;
        TDirEntryKind kind;
        while (reader.Next(name, kind)) {
            // Collected before Accept, so neither the mask nor the attribute filters prune the
            // tree: "*.txt" still descends into "log". Links have their own kind and are not
            // collected.
            if (filter.recurse && kind == TDirEntryKind::dekDir) subFolders.push_back(name);
            TDirEntryStat st;
            int attrib = 0;
            if (!Accept(w, filter, reader, name, kind, st, attrib)) continue;
            // Must stay the same condition as the one that leads to Stat in Accept; otherwise size
            // and time would be taken from details that were not read.
            const bool examined = filter.needDetails || kind == TDirEntryKind::dekLink;
            w.fActualFileName = name;
            ++w.fPosPB;
            w.fActualFileSize = st.size;
            // -1 means "nothing counted yet", not a part of the sum.
            if (examined) w.fProcessedFilesSize = (w.fProcessedFilesSize < 0 ? 0 : w.fProcessedFilesSize) + st.size;
            w.fActualFileAttrib = attrib;
            w.fActualFileIsLink = kind == TDirEntryKind::dekLink;
            w.fActualFileWriteSec = st.writeTime.sec;
            w.fActualFileWriteNsec = st.writeTime.nsec;
            w.fActualFileWriteTimeKnown = examined;
            CallFileProcs();
            w.fActualFileWriteTimeKnown = false;
            // On a stop the last file's name stays in place, and no ".." notice follows for this
            // folder or the ones above it.
            if (w.ProcessingStopped()) return;
            w.fActualFileName.clear();
        }
        // A folder that is there but cannot be read is no empty folder.
        if (const int error = reader.Error(); error != 0 && !IsNotFoundError(error) && w.fUnreadableFolder.empty()) {
            w.fUnreadableFolder = w.fActualSearchPath;
            w.fUnreadableFolderError = error;
        }
    }
    if (filter.recurse) {
        ProcessSubFolders(subFolders);
        if (w.ProcessingStopped()) return;
    }
    // By now ProcessSubFolders has restored the path, so the ".." notice still carries the folder
    // being left.
    w.fActualFileName = "..";
    Notify(w);
}

}  // namespace tresorio
