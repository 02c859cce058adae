// The folder walk: hands every file of a folder (and, optionally, of every
// folder below it) that passes the mask, attribute and date filters to the
// caller's callbacks.
//
//  TProcessBase      progress position, stop request and caller slots
//  TProcessBaseSub   + depth limit and the names of the folders entered
//  TFilesProcFile    the state of one walk (root, mask, current folder/file)
//  TFileProcessor    the walk driver (ProcessFiles / ProcessDir)
//
// Order of a walk: a folder's own files first (in the system's listing
// order), then its sub-folders one by one, each announced by FileName "." on
// entering and ".." on leaving (OnChangePath). A stop request ends the whole
// walk at once. A folder that cannot be listed yields no entries.
//
// Symbolic links: a link to a file is handed over as a file under the link's
// own name (size and dates are those of the file it points to); a link to a
// folder is never followed, so no link can make the walk leave its tree or run
// in a circle; a dangling link, pipes, sockets and devices are never handed
// over (reading them would fail or block).
//
// Date-times are the framework's: days since 30 December 1899, local time,
// 0 = none.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/progress.h"
#include "framework/sender.h"
#include "platform/dir_walk.h"

namespace tresorio {

// A value that may be unset (the depth limit).
template <class T>
class TValueAndSetObj {
public:
    T data() const { return fData; }
    void SetData(T value) { fData = value; fIsSet = true; }
    bool IsSet() const { return fIsSet; }
    T GetDataDef(T def) const { return fIsSet ? fData : def; }
    void Assign(const TValueAndSetObj& source) { fData = source.fData; fIsSet = source.fIsSet; }
    void Clear() { fData = T(); fIsSet = false; }

private:
    T fData = T();
    bool fIsSet = false;
};

// File attribute bits as the walk's filters read them (Windows values):
// the system's read-only, hidden and system attributes (on POSIX read-only =
// nobody may write, hidden = the name starts with ".", system = never),
// 16 = folder. 511 in HasOneOfAttrib means "no demand".
enum TWalkAttr : int {
    waReadOnly = 1, waHidden = 2, waSystem = 4, waVolume = 8, waDirectory = 16, waArchive = 32,
    waAnyAttrib = 511
};

enum TProcessOption : unsigned { poReadOnly = 1, poShowProgress = 2, poShowPBPosMaxNoChange = 4 };

class TProcessBase {
public:
    explicit TProcessBase(Sender processSender = nullptr);
    virtual ~TProcessBase() = default;
    TProcessBase(const TProcessBase&) = delete;
    TProcessBase& operator=(const TProcessBase&) = delete;

    virtual void Clear();

    void InitProcessing() { fProcessCallCounter = 0; }
    bool ProcessingStopped() const { return fStopProcessing; }
    bool ProcessingResultAndNotStopped() const { return !fStopProcessing && fProcessingResult; }
    void StopProcessingResultFalse() { fStopProcessing = true; fProcessingResult = false; }
    void StopProcessingResultTrue() { fStopProcessing = true; fProcessingResult = true; }
    void StopProcessingResultLeave() { fStopProcessing = true; }
    void StopProcessingResetAndContinue() { fStopProcessing = false; }

    int PosPB() const { return fPosPB; }
    void SetPosPB(int pos) { fPosPB = pos; }
    int MaxPB() const { return fMaxPB; }
    void SetMaxPB(int max) { fMaxPB = max; }
    bool ProcessingResult() const { return fProcessingResult; }
    void SetProcessingResult(bool result) { fProcessingResult = result; }
    unsigned ProcessOptions() const { return fProcessOptions; }
    void SetProcessOptions(unsigned options) { fProcessOptions = options; }
    const std::string& ProgressPrefixPB() const { return fProgressPrefixPB; }
    // Also derives ProgressPrefixPBSpace: the prefix trimmed + ": ", or "".
    void SetProgressPrefixPB(const std::string& prefix);
    const std::string& ProgressPrefixPBSpace() const { return fProgressPrefixPBSpace; }
    int ShowProgressOnItem() const { return fShowProgressOnItem; }
    void SetShowProgressOnItem(int items) { fShowProgressOnItem = items; }
    int ProcessCallCounter() const { return fProcessCallCounter; }

    bool ProgressStopPressed = false;
    bool LastProgressTickOver = false;
    Sender ProcessSender = nullptr;   // set at creation only; Clear keeps it
    std::string StrResult;

    // Caller slots: the walk never reads them. The file list keeps its
    // include (1) / exclude (0) mark in UserPar.
    int UserPar = 0, UserX = 0, UserY = 0, UserZ = 0;
    uint32_t UserCard1 = 0;
    bool UserBool1 = false, UserBool2 = false, UserBool3 = false;
    std::string UserStr1, UserStr2, UserStr3, UserStr4;
    std::vector<std::string>* UserStringsLink = nullptr;   // not owned
    std::vector<std::string>* UserStringsLink2 = nullptr;  // not owned
    void* UserObject = nullptr;                            // not owned
    std::string* UserPString = nullptr;
    void* UserPointer = nullptr;
    long double UserExtended = 0;
    TOnProgress OnShowProgressProcB;
    TQVEventPStringObj OnDisplayInt;
    std::string UserOptions;
    int UserCnt = 0;
    double UserDateTime1 = 0;

protected:
    int fPosPB = 0;
    int fMaxPB = -1;
    bool fProcessingResult = true;
    unsigned fProcessOptions = 0;
    std::string fProgressPrefixPB;
    int fShowProgressOnItem = 250;
    bool fStopProcessing = false;
    std::string fProgressPrefixPBSpace;
    int fProcessCallCounter = 0;

private:
    void ClearOwn();
};

class TProcessBaseSub : public TProcessBase {
public:
    explicit TProcessBaseSub(Sender processSender = nullptr) : TProcessBase(processSender) {}
    void Clear() override;

    TValueAndSetObj<int>& MaxSubLevel() { return fMaxSubLevel; }
    const TValueAndSetObj<int>& MaxSubLevel() const { return fMaxSubLevel; }

    void ResetLevelPath() { fCurrentLevelPath.clear(); }
    void AddLevelPath(const std::string& level) { fCurrentLevelPath.push_back(level); }
    void DeleteLastLevelPath() { if (!fCurrentLevelPath.empty()) fCurrentLevelPath.pop_back(); }
    // The entered folder names joined with `delimiter`; a delimiter after the
    // last name only when asked.
    std::string GetCurrentLevelPath(const std::string& delimiter, bool addLastDelimiter) const;
    int CurrentLevel() const { return static_cast<int>(fCurrentLevelPath.size()); }
    // True when no depth limit is set, else when offset + limit >= CurrentLevel.
    bool SubLevelAllowed(int offset) const;

protected:
    TValueAndSetObj<int> fMaxSubLevel;
    std::vector<std::string> fCurrentLevelPath;
};

class TProcessorBase {
public:
    TProcessorBase() = default;
    virtual ~TProcessorBase() = default;
    TProcessorBase(const TProcessorBase&) = delete;
    TProcessorBase& operator=(const TProcessorBase&) = delete;
    virtual void Clear() {}
};

class TFilesProcFile;
using TOneFileProc = void (*)(TFilesProcFile& walk);
using TOneFileProcObj = std::function<void(TFilesProcFile& walk)>;

enum TFilesProcFileOpt : unsigned {
    // The date filter takes the earlier of the file's date and its creation
    // time (where the file system records one).
    fpfoNewerThanUseCreated = 1,
    // For callers that need only names: a file whose kind the listing already
    // tells is not examined further unless a filter needs its details, so
    // ActualFileSize is -1 (and ProcessedFilesSize does not grow),
    // ActualFileAttrib lacks the read-only bit, and a file
    // that vanishes during the walk may still be handed over. Links are always
    // examined.
    fpfoNoFileDetails = 2,
};

class TFilesProcFile : public TProcessBaseSub {
public:
    explicit TFilesProcFile(Sender processSender = nullptr);
    void Clear() override;

    // Sets the walk's root and mask. "\" counts as "/"; an empty root is the
    // program folder; path macros in the root are expanded; the root is made
    // absolute with a trailing "/". A mask holding a folder ("log/*.*") moves
    // that folder into the root. An empty mask is "*.*".
    void SetPathAndMask(const std::string& rootOfSearchPath, const std::string& searchedMask);
    // The same for one text "folder/mask" (split as a file-list entry is).
    void SetPathAndMask(const std::string& pathAndMask);

    int64_t ActualFileSize() const { return fActualFileSize; }
    int64_t ProcessedFilesSize() const { return fProcessedFilesSize; }
    const std::string& RootOfSearchPath() const { return fRootOfSearchPath; }
    const std::string& SearchMask() const { return fSearchMask; }
    const std::string& ActualSearchPath() const { return fActualSearchPath; }
    // The current file's name; "." on entering a folder, ".." on leaving it.
    const std::string& FileName() const { return fActualFileName; }
    std::string FileNameWithPath() const { return fActualSearchPath + fActualFileName; }
    // The entered folder names joined with "/" and ending with "/" ("" in the root).
    std::string ActualPathRelativeToRoot() const;
    // Last-write time of the current file (0 when it cannot be read).
    double ActualFileDateTime() const;
    // Attribute bits (TWalkAttr) of the current file, and whether it is a link.
    int ActualFileAttrib() const { return fActualFileAttrib; }
    bool ActualFileIsLink() const { return fActualFileIsLink; }
    // The first folder of the walk that exists but could not be listed (or
    // whose listing broke off), with the system's error number: its files
    // are not in the walk, which is therefore incomplete. "" and 0 when
    // every folder was read; a folder that is not there has no entries.
    const std::string& UnreadableFolder() const { return fUnreadableFolder; }
    int UnreadableFolderError() const { return fUnreadableFolderError; }

    double NewerThanOnly = 0;
    double OlderThanOnly = 0;
    int ExcludeAttrib = waDirectory;
    int HasOneOfAttrib = waAnyAttrib;
    unsigned FilesProcFileOpts = 0;
    TOneFileProc OnChangePath = nullptr;
    TOneFileProcObj OnChangePathObj;

private:
    friend class TFileProcessor;
    void ClearOwn();

    int64_t fActualFileSize = -1;
    int64_t fProcessedFilesSize = -1;
    std::string fRootOfSearchPath;
    std::string fSearchMask;
    std::string fActualSearchPath;
    std::string fActualFileName;
    int fActualFileAttrib = 0;
    bool fActualFileIsLink = false;
    int64_t fActualFileWriteSec = 0;   // as the file system keeps it; converted on demand
    uint32_t fActualFileWriteNsec = 0;
    bool fActualFileWriteTimeKnown = false;
    std::string fUnreadableFolder;
    int fUnreadableFolderError = 0;
};

enum TFileProcessorOpt : unsigned { fpoProcessSubItems = 1 };

class TFileProcessor : public TProcessorBase {
public:
    TFileProcessor();
    ~TFileProcessor() override;

    // The walk state in use: the processor's own, or the caller's.
    TFilesProcFile& FilesProcFile() { return *actDataLink; }
    // Use the caller's walk state (not owned); nullptr = back to the own one.
    void SetCustomFilesProcFileLink(TFilesProcFile* dataLink);

    // Walks ActualSearchPath of the walk state; the result is
    // ProcessingResultAndNotStopped. Positions, counters and the stop request
    // carry over from an earlier walk: Clear or InitProcessing first to reset.
    bool ProcessFiles();

    TOneFileProc FileProc = nullptr;
    TOneFileProcObj FileProcObj;
    unsigned FileProcessorOpts = 0;

protected:
    // Called for every accepted file before the callbacks; nothing here.
    virtual void ProcessOneFile() {}

private:
    struct DirFilter;
    void ProcessDir();
    void ProcessSubFolders(const std::vector<std::string>& subFolders);
    static bool Accept(const TFilesProcFile& w, const DirFilter& f, TDirReader& reader, const std::string& name,
                       TDirEntryKind kind, TDirEntryStat& st, int& attrib);
    static bool DatesPass(const TFilesProcFile& w, const TDirEntryStat& st);
    static void SkippedEntry(const TFilesProcFile& w, const std::string& name, const char* why);
    void CallFileProcs();

    std::unique_ptr<TFilesProcFile> intFileData;
    TFilesProcFile* actDataLink;
};

}  // namespace tresorio
