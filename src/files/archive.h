// The archive engine: packs the files of a file list into one 7z archive and
// unpacks a 7z archive into a folder, checking every file before packing (and
// asking about one that cannot be read), asking again when an existing file
// cannot be overwritten while unpacking, and turning failures into TErr
// entries. It runs as an operation (framework/operation.h): it stops when the
// cancel source asks, reports positions to the progress sink and asks the
// questions it is handed; the progress window's start text, stop button and
// reset still go through GlobalProgress.
//
// Symbolic links among the files to pack: a link that leads to a place inside
// the packed folder is stored as a link (and restored as one); a link that
// leads out of it is left out with a log line (counted in SkippedLinks), and
// so are links that lead nowhere and entries that are no plain files.
//
// Use: create, set OwnerWin, FileList().RootDir, the entry lists or the skip
// filter and the options, call MakeBackupErr or RestoreBackupErr once, free.
// Everything runs on the calling thread; compression runs on worker threads
// behind it, but every callback and question reaches the caller's thread.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "files/file_list.h"
#include "files/file_source.h"
#include "files/sevenzip_status.h"
#include "files/sevenzip_writer.h"
#include "framework/err.h"
#include "framework/operation.h"
#include "framework/progress.h"
#include "framework/sender.h"

namespace tresorio {

enum TMakeBackupOption : unsigned {
    mbRecurseDir = 1,    // walk the sub-folders of the file list's entries
    mbAddToArchive = 2,  // an existing archive is not removed before packing
    mbSFXArchive = 4,    // a self-extracting archive ("<name>.exe")
    mbAbortIsError = 8,  // an operator cancel is error 104
};
enum TCommonBackupOption : unsigned {
    cbNoAbort = 1,  // the stop button is disabled during the operation
    // Never ask: a file problem is an error at once. An engine whose
    // questions nobody can answer (Operation.questions->CanAsk() false:
    // tresorio-cli, a scheduled run) acts as with it set.
    cbNoInteract = 2,
};
enum TRestoreBackupOption : unsigned { rbDummy = 1 };

// The LZMA2 block of a large file when the setting asks for blocks: the
// size that keeps the archive within 3% of one LZMA stream and still gives
// every core a block (measured on a point-of-sale database).
constexpr size_t kLzma2BlockSize = 8u << 20;

class TArchive;

// One archive of several packed at once: its engine (file list and options
// set) and its target.
struct TPackJob {
    TArchive* archive = nullptr;
    std::string archivePath;
};

// Packs several archives at the same time (a backup's program part of many
// small files beside its data part of one large database). The file lists
// are collected and checked on the calling thread first, in the order given
// (questions are asked there); then every archive is written on a thread of
// its own under the supervisor of parallel work (files/parallel_work.h),
// whose policy holds: the first archive that fails stops the others (their
// temporary files removed) and is the failure reported, a cancel stops all
// of them. `onDone(i)` runs on the calling thread when archive i is
// complete, in the order given. The reasons of the archive that failed
// first go into `err` as with MakeBackupErr (those of the archives it
// stopped only into the log). Done when all are complete, cancelled when a
// stop of the operation (or the answer to a question) ended them before
// any failed.
TOpResult MakeBackupsAtOnce(std::vector<TPackJob>& jobs, TErr& err, const std::function<void(size_t)>& onDone);

class TArchive : public TLogSender {
public:
    TArchive();
    ~TArchive() override;
    TArchive(const TArchive&) = delete;
    TArchive& operator=(const TArchive&) = delete;

    std::string LogDescription() const override { return "TArchive"; }

    virtual void Clear();
    void InitProcessVars();

    // Packs the file list into `archivePath`; raises ExceptionQVError /
    // ExceptionQVAborted on failure. The archive appears under its name only
    // when complete; a failed or cancelled run leaves an existing one intact.
    void MakeBackup(const std::string& archivePath);
    // Unpacks `archivePath` into `destDir`; raises on failure.
    void RestoreBackup(const std::string& archivePath, const std::string& destDir);

    // -2 cancelled; -1 a library error; 1 done; 0 nothing happened.
    int GetResultInt() const;

    TFileList& FileList() { return fFileList; }
    // Where the files to pack are read (tests wrap the file system to make a
    // file fail); nullptr = the file system. Not owned.
    void SetFileSource(TFileSource* source);

    bool ProcessCanceled = false;
    int ProcessErrCode = -1;
    int ProcessFileCount = -1;          // progress steps of the running operation
    int SkippedLinks = 0;               // links left out of the last backup: they lead out of the packed folder
    SevenZipStatus LastStatus;          // how the last unpacking ended (its cause tells damage from the rest)
    const void* OwnerWin = nullptr;
    unsigned MakeBackupOptions = 0;     // TMakeBackupOption bits
    unsigned CommonBackupOptions = 0;   // TCommonBackupOption bits
    unsigned RestoreBackupOptions = 0;  // TRestoreBackupOption bits
    unsigned Threads = 0;               // compressing threads; 0 = one per core
    size_t Lzma2BlockSize = 0;          // large files in LZMA2 blocks of this size; 0 = LZMA (SevenZipWriterOptions)
    bool Flushed = true;                // the archive reaches the disk before it is in place (SevenZipWriterOptions)
    // Tests play the disk the archive is written to here (a disk that fills
    // part way); see SevenZipWriterOptions::writeFault.
    std::function<int(uint64_t offset)> TargetWriteFault;
    // The cancel source, progress sink and questions of the operation; by
    // default the process-wide ones (a question not handed: the dialogs).
    TOperation Operation = ProcessOperation();

    // Process-wide state: the two settings below belong to the whole program
    // (the module's candidates, set by tests only; whether the library's line
    // was logged, once per run), guarded for the parallel packers.
    // Where a self-extracting archive's module is looked for (tests point it
    // elsewhere); "" restores the built-in candidates.
    static void SetSfxModuleCandidates(const std::string& candidates);
    // The "SevenZip: " line is written once per program run; tests reset it.
    static void ResetLibraryLogLine();

    // The engine's handlers, called by the 7z library adapters.
    void OnPreProgress(uint64_t maxProgress);
    void OnProgress(const std::string& fileName, uint64_t filePosArc, uint64_t filePosFile);
    bool OnDoExtract(const std::string& fileName);
    bool OnExtractOverwrite(const std::string& fileName);

private:
    friend TOpResult MakeBackupsAtOnce(std::vector<TPackJob>& jobs, TErr& err, const std::function<void(size_t)>& onDone);
    class PackAtOnce;  // MakeBackupsAtOnce's state
    class PackWork;    // one archive of them
    class PackEvents;
    class UnpackEvents;
    // One backup's state between its steps.
    struct TPackRun {
        std::string target;  // the file written (a self-extractor's ".exe")
        std::vector<SevenZipSource> sources;
        SevenZipStatus status;
        int libErr = 0;
        std::exception_ptr pending;
    };
    void BeginBackup(const std::string& archivePath, TPackRun& run);
    void EndBackup(TPackRun& run);
    enum class TSourceKind;

    TFileSource& Source() const;
    int CollectSources(const std::string& rootDir, std::vector<SevenZipSource>& sources);
    bool AddSource(const std::string& name, const std::string& rootDir, std::vector<SevenZipSource>& sources);
    TSourceKind ClassifySource(const std::string& name, const std::string& storedName, const std::string& rootDir,
                               std::string& linkText);
    int WriteArchive(const std::string& archivePath, const std::vector<SevenZipSource>& sources,
                     SevenZipWriteEvents& events, SevenZipStatus& status);

    TProgressAbort AbortMode() const;
    void WriteLibraryLogLine();
    TQuestions& Questions() const;
    // Whether a file problem is asked: not with cbNoInteract, nor when nobody can answer.
    bool MayAsk() const;
    TProblemAnswer AskFileProblem(const void* owner, const std::string& problem, const std::string& skipQuestion,
                                  const std::string& stopQuestion);
    bool StopRequested();

    TFileList fFileList;
    TFileSource* fSource = nullptr;
    bool fCancelRequested = false;  // the running library operation is to stop
    bool fFinished = false;         // the library operation ran to its end
    uint64_t fTotal = 0;            // the bytes of the running library operation
};

// The log line of a failed unpack's technical detail (none for a cancel).
void LogUnpackDetail(Sender sender, const SevenZipStatus& status);
// What a failed unpack tells the operator: the system error of the file
// access, else the library's error (with the refused item); "" when the
// unpack did not fail or was cancelled.
std::string UnpackFailureText(const SevenZipStatus& status);
// What the operator reads about one file that could not be written while
// unpacking or putting a restore in place: for a file another program holds
// open, "Nepodařilo se rozbalit všechny soubory - chyba sdílení" and the
// file's name; otherwise the file's name and the system's reason.
std::string UnpackFileFailureText(const std::string& file, int sysError);

int MakeBackupErr(TArchive& archive, TErr& err, const std::string& archivePath);
int RestoreBackupErr(TArchive& archive, TErr& err, const std::string& archivePath, const std::string& destDir);

}  // namespace tresorio
