#include "files/archive.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "files/backup_target.h"
#include "files/file_utils.h"
#include "files/parallel_work.h"
#include "files/sevenzip_lzma.h"
#include "files/sevenzip_paths.h"
#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "files/unpack_verdict.h"
#include "framework/log.h"
#include "framework/path_names.h"
#include "platform/cpu_count.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/system_info.h"
#include "platform/read_file.h"
#include "platform/text.h"

namespace tresorio {
namespace {

std::atomic<bool> gLibraryLineWritten{false};
std::mutex gSfxMu;
std::string gSfxCandidates;  // ";"-separated; "" = built in

std::string FindSfxModule() {
    std::string list;
    {
        std::lock_guard<std::mutex> lk(gSfxMu);
        list = gSfxCandidates.empty() ? SfxModuleCandidates() : gSfxCandidates;
    }
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string c = list.substr(start, end - start);
        if (!c.empty() && FsIsFile(c)) return c;
        start = end + 1;
    }
    return "";
}

// What the progress shows while a file is packed or unpacked.
std::string FileProgressText(const std::string& file) {
    return "7Zip zpracování " + NameOfPath(NativeFileName(file));
}

// The archive name with its extension replaced by ".exe".
std::string SfxName(const std::string& archivePath) {
    const size_t nameStart = archivePath.size() - NameOfPath(ToNativePath(archivePath)).size();
    size_t dot = archivePath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return archivePath + ".exe";
    return archivePath.substr(0, dot) + ".exe";
}

// The name stored for `file`: its path below `rootDir` (compared without
// case), or, for a file outside it, its full path without the leading
// delimiter (and without a drive letter and its colon).
std::string StoredName(const std::string& file, const std::string& rootDir) {
    std::string name;
    if (!rootDir.empty() && StartsText(rootDir, file)) {
        name = file.substr(rootDir.size());
    } else {
        name = file;
        if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
        while (!name.empty() && IsPathDelimiter(name[0])) name.erase(0, 1);
    }
    // Stored with "/" between folders; a "\" in a POSIX name is a letter.
    if (kPathDelimiter != '/')
        for (char& c : name)
            if (c == kPathDelimiter) c = '/';
    return name;
}

// The text of a link `name` (stored as `storedName`) that resolves to
// `target`, made relative to the link's own folder, when the target lies
// inside the packed folder `rootDir` and the text stays inside it when the
// archive is restored; "" otherwise.
std::string LinkTextInside(const std::string& name, const std::string& storedName, const std::string& rootDir,
                           const std::string& target) {
    std::string root = FsResolvedPath(rootDir);
    std::string from = FsResolvedPath(FolderOfPath(name).empty() ? "." : FolderOfPath(name));
    if (root.empty() || from.empty()) return "";
    auto inside = [&](const std::string& p) { return p == root || p.compare(0, root.size() + 1, root + "/") == 0; };
    if (!inside(target) || !inside(from) || target == root) return "";
    // From the link's folder up to the common part, then down to the target.
    auto parts = [](const std::string& p) {
        std::vector<std::string> out;
        for (size_t s = 0; s < p.size();) {
            size_t e = p.find('/', s);
            if (e == std::string::npos) e = p.size();
            if (e > s) out.push_back(p.substr(s, e - s));
            s = e + 1;
        }
        return out;
    };
    std::vector<std::string> a = parts(from), b = parts(target);
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    std::string text;
    for (size_t i = common; i < a.size(); ++i) text += "../";
    for (size_t i = common; i < b.size(); ++i) text += b[i] + (i + 1 < b.size() ? "/" : "");
    std::string why;
    return !text.empty() && SevenZipLinkStaysInside(storedName, text, why) ? text : "";
}

}  // namespace

// Passes the writer's events to the engine's handlers.
class TArchive::PackEvents : public SevenZipWriteEvents {
public:
    explicit PackEvents(TArchive& a) : fA(a) {}
    void OnTotal(uint64_t total) override { fA.OnPreProgress(total); }
    bool OnProgress(const std::string& file, uint64_t done, uint64_t doneFile) override {
        fA.OnProgress(file, done, doneFile);
        return !fA.fCancelRequested;
    }

private:
    TArchive& fA;
};

// Passes the reader's events to the engine's handlers. An exception raised by
// a handler stops the reader and is raised again once it has returned.
class TArchive::UnpackEvents : public SevenZipExtractEvents {
public:
    UnpackEvents(TArchive& a, SevenZipReader& r) : fA(a), fR(r) {}
    void OnTotal(uint64_t total) override {
        Guard([&] { fA.OnPreProgress(total); });
    }
    bool OnProgress(const std::string& file, uint64_t done, uint64_t doneFile) override {
        Guard([&] { fA.OnProgress(file, done, doneFile); });
        return !fA.fCancelRequested && !pending;
    }
    bool OnDoExtract(const std::string& target) override {
        bool res = false;
        Guard([&] { res = fA.OnDoExtract(target); });
        return res;
    }
    bool OnOverwrite(const std::string& target) override {
        bool res = false;
        Guard([&] { res = fA.OnExtractOverwrite(target); });
        return res;
    }
    std::exception_ptr pending;

private:
    template <class F>
    void Guard(F f) {
        try {
            f();
        } catch (...) {
            if (!pending) pending = std::current_exception();
        }
        if (pending || fA.fCancelRequested) fR.Cancel();
    }
    TArchive& fA;
    SevenZipReader& fR;
};

TArchive::TArchive() {
    // The listing reports and stops as the rest of the operation.
    fFileList.OnProgress = [this](Sender, int position, int max, const std::string& text, TProgressAbort) {
        Operation.Progress(position, max, text);
        return !Operation.StopRequested();
    };
    OwnerWin = nullptr;
    Clear();
}

TArchive::~TArchive() = default;

void TArchive::Clear() {
    fFileList.Clear();
    MakeBackupOptions = 0;
    CommonBackupOptions = 0;
    RestoreBackupOptions = 0;
    InitProcessVars();
}

void TArchive::InitProcessVars() {
    ProcessCanceled = false;
    ProcessErrCode = -1;
    ProcessFileCount = -1;
    fFinished = false;
}

int TArchive::GetResultInt() const {
    if (ProcessCanceled) return -2;
    if (ProcessErrCode != 0) return -1;
    return fFinished ? 1 : 0;
}

void TArchive::SetSfxModuleCandidates(const std::string& candidates) {
    std::lock_guard<std::mutex> lk(gSfxMu);
    gSfxCandidates = candidates;
}

void TArchive::ResetLibraryLogLine() { gLibraryLineWritten = false; }

void TArchive::SetFileSource(TFileSource* source) { fSource = source; }

TFileSource& TArchive::Source() const { return fSource ? *fSource : SystemFileSource(); }

TProgressAbort TArchive::AbortMode() const { return (CommonBackupOptions & cbNoAbort) ? paDisabled : paEnabled; }

void TArchive::WriteLibraryLogLine() {
    if (gLibraryLineWritten.exchange(true)) return;
    GlobalLog(this, 0,
              "SevenZip: liblzma " + SevenZipLzmaEncoder::LibraryVersion() + " (7z writer), " +
                  SevenZipReader::LibraryVersion() + " (7z reader)");
}

TQuestions& TArchive::Questions() const { return Operation.questions ? *Operation.questions : DialogQuestions(); }

bool TArchive::MayAsk() const { return !(CommonBackupOptions & cbNoInteract) && Questions().CanAsk(); }

TProblemAnswer TArchive::AskFileProblem(const void* owner, const std::string& problem,
                                        const std::string& skipQuestion, const std::string& stopQuestion) {
    return Questions().FileProblem(TFileProblem{owner, problem, skipQuestion, stopQuestion, this});
}

// Whether the cancel source asks to stop; remembered for the library
// operation running.
bool TArchive::StopRequested() {
    if (Operation.StopRequested()) {
        fCancelRequested = true;
        ProcessCanceled = true;
    }
    return fCancelRequested;
}

void TArchive::OnPreProgress(uint64_t maxProgress) {
    ProcessCanceled = false;
    ProcessFileCount = 0;
    fTotal = maxProgress;
    Operation.Progress(0, static_cast<int64_t>(std::min<uint64_t>(maxProgress, INT64_MAX)), "");
}

void TArchive::OnProgress(const std::string& fileName, uint64_t filePosArc, uint64_t filePosFile) {
    (void)filePosFile;
    ++ProcessFileCount;
    Operation.Progress(static_cast<int64_t>(std::min<uint64_t>(filePosArc, INT64_MAX)),
                       static_cast<int64_t>(std::min<uint64_t>(fTotal, INT64_MAX)),
                       FileProgressText(fileName));
    StopRequested();
}

bool TArchive::OnDoExtract(const std::string& fileName) { return fFileList.CheckContainLists(fileName); }

bool TArchive::OnExtractOverwrite(const std::string& fileName) {
    bool doOverwrite = true;
    while (!CanWriteFile(fileName)) {
        std::string problem = "Nelze zapsat soubor " + fileName;
        if (!MayAsk()) RaiseQVError(this, 2, problem);
        TProblemAnswer a = AskFileProblem(nullptr, problem, "Pokračovat na další soubor - výsledek nebude kompletní?",
                                          "Skutečně přerušit dearchivaci?");
        if (a == TProblemAnswer::qaRetry) continue;
        doOverwrite = false;
        if (a == TProblemAnswer::qaStop) {
            fCancelRequested = true;
            ProcessCanceled = true;
        }
        break;
    }
    return doOverwrite;
}

// How a listed file is packed: as a file, as a link, or not at all.
enum class TArchive::TSourceKind { File, Link, Skip };

TArchive::TSourceKind TArchive::ClassifySource(const std::string& name, const std::string& storedName,
                                               const std::string& rootDir, std::string& linkText) {
    TFileInfo info;
    if (!Source().GetInfo(name, info) || info.kind == TFileKind::fkFile) return TSourceKind::File;
    if (info.kind != TFileKind::fkSymLink) {
        GlobalLog(this, 0, "Vynechán soubor, který není obyčejným souborem: " + name);
        return TSourceKind::Skip;
    }
    // A link: stored as a link when it leads to a place inside the packed
    // folder, else left out (a backup carries no other parts of the system,
    // and a restore could not place such a link safely).
    const std::string target = FsResolvedPath(name);
    if (target.empty()) {
        GlobalLog(this, 0, "Vynechán odkaz, který nikam nevede: " + name);
        return TSourceKind::Skip;
    }
    linkText = LinkTextInside(name, storedName, rootDir, target);
    if (linkText.empty()) {
        ++SkippedLinks;
        GlobalLog(this, 0, "Vynechán odkaz mimo zálohovanou složku: " + name + " -> " + FsReadLink(name));
        return TSourceKind::Skip;
    }
    return TSourceKind::Link;
}

// Checks one listed file (asking the operator while it cannot be read) and
// adds it to `sources`. False when the operator stopped the backup.
bool TArchive::AddSource(const std::string& name, const std::string& rootDir, std::vector<SevenZipSource>& sources) {
    for (;;) {
        std::string problem;
        int sysError = 0;
        if (!Source().CanRead(name, sysError))
            problem = "Nelze číst soubor " + name;
        else if (TFileInfo info; !Source().GetInfo(name, info))
            problem = "Soubor neexistuje: " + name;
        if (problem.empty()) {
            SevenZipSource src{name, StoredName(name, rootDir), ""};
            TSourceKind kind = ClassifySource(name, src.storedName, rootDir, src.linkTarget);
            if (kind != TSourceKind::Skip) sources.push_back(std::move(src));
            return true;
        }
        // Nobody to ask: the file fails the backup, with the system's reason.
        if (!MayAsk()) RaiseQVError(this, 2, sysError ? problem + ": " + SysErrorText(sysError) : problem);
        TProblemAnswer a = AskFileProblem(OwnerWin, problem, "Pokračovat na další soubor - archiv nebude kompletní?",
                                          "Skutečně přerušit archivaci?");
        if (a == TProblemAnswer::qaRetry) continue;
        if (a == TProblemAnswer::qaSkip) return true;
        if (MakeBackupOptions & mbAbortIsError) RaiseQVError(this, 104, "Chyba " + problem);
        ProcessCanceled = true;
        return false;
    }
}

// The files to pack, checked; szeUserCanceled when the operator stopped the
// listing or the checks, else 0.
int TArchive::CollectSources(const std::string& rootDir, std::vector<SevenZipSource>& sources) {
    fFileList.Cancel = Operation.cancel ? Operation.cancel : &NeverCancelled();
    fFileList.PrepareOpts = (MakeBackupOptions & mbRecurseDir) ? static_cast<unsigned>(pflRecurseDir) : 0u;
    std::vector<std::string> names;
    if (!fFileList.PrepareFileList(&names)) {
        // The operator stopped the listing: the list is incomplete.
        ProcessCanceled = true;
        return szeUserCanceled;
    }
    // A folder that could not be read would leave its files out unseen.
    if (!fFileList.ListingProblem().empty()) RaiseQVError(this, 2, fFileList.ListingProblem());
    sources.reserve(names.size());
    for (const std::string& name : names)
        if (!name.empty() && !AddSource(name, rootDir, sources)) return szeUserCanceled;
    if (SkippedLinks > 0)
        GlobalLog(this, 0, fmt::format("Vynecháno odkazů mimo zálohovanou složku: {}", SkippedLinks));
    return 0;
}

// Packs the collected files; the library's error number (0 when written).
int TArchive::WriteArchive(const std::string& archivePath, const std::vector<SevenZipSource>& sources,
                           SevenZipWriteEvents& events, SevenZipStatus& status) {
    SevenZipWriterOptions opts;
    opts.source = fSource;
    opts.threads = Threads;
    opts.lzma2BlockSize = Lzma2BlockSize;
    opts.flushed = Flushed;
    opts.writeFault = TargetWriteFault;
    std::string target = archivePath;
    if (MakeBackupOptions & mbSFXArchive) {
        opts.sfxModule = FindSfxModule();
        target = SfxName(archivePath);
        if (opts.sfxModule.empty()) {
            status.Fail(szeSfxModuleNotFound, 0, "7zCon.sfx", "self-extractor module not found");
            return status.errCode;
        }
    }
    SevenZipWriter writer(opts);
    if (writer.Write(target, sources, events, status) == 1) fFinished = true;
    return status.errCode;
}

void TArchive::MakeBackup(const std::string& archivePath) {
    TPackRun run;
    BeginBackup(archivePath, run);
    if (run.libErr == 0 && !run.pending) {
        try {
            PackEvents events(*this);
            run.libErr = WriteArchive(archivePath, run.sources, events, run.status);
        } catch (...) {
            run.pending = std::current_exception();
        }
    }
    EndBackup(run);
}

// The part of a backup on the calling thread before the writing: the list
// of files collected and checked (the questions are asked here).
void TArchive::BeginBackup(const std::string& archivePath, TPackRun& run) {
    // An existing archive is not deleted first (whatever mbAddToArchive says):
    // the new one is written beside it and replaces it only when complete, so
    // a failed backup never destroys the previous good one.
    WriteLibraryLogLine();
    GlobalProgress(0, kProgressRunningMax, "Zálohování do souboru " + archivePath, AbortMode());
    fCancelRequested = false;
    fFinished = false;
    SkippedLinks = 0;
    run.target = (MakeBackupOptions & mbSFXArchive) ? SfxName(archivePath) : archivePath;
    try {
        run.libErr = CollectSources(ExpandFolderName(fFileList.RootDir), run.sources);
        ProcessErrCode = run.libErr;
    } catch (...) {
        run.pending = std::current_exception();
    }
}

// After the writing, on the calling thread: the outcome raised as the
// engine's exceptions.
void TArchive::EndBackup(TPackRun& run) {
    if (ProcessCanceled && (MakeBackupOptions & mbAbortIsError) && !run.pending)
        run.pending = std::make_exception_ptr(ExceptionQVError(this, 104, ""));
    GlobalProgress(pcReset, kProgressKeepMax, kProgressKeepText, paNoChange);
    const SevenZipStatus& status = run.status;
    if (status.Failed() && !status.detail.empty())
        GlobalLog(this, 0, "7zip: " + (status.file.empty() ? std::string() : status.file + ": ") + status.detail);
    if (status.lastError != 0) {
        // A file to pack that could not be read; the archive itself that
        // could not be written (its disk full, say); or another file.
        std::string text = status.sourceFailed ? "Nepodařilo se komprimovat všechny soubory - chyba sdílení"
                           : status.file == run.target ? BackupWriteFailureText(run.target, status.lastError)
                                                       : UnpackFileFailureText(status.file, status.lastError);
        RaiseQVError(this, 2, text);
    }
    if (run.libErr != 0) {
        if (run.libErr != szeUserCanceled) RaiseQVError(this, 2, fmt::format("7zip chyba č. {}", run.libErr));
        if (MakeBackupOptions & mbAbortIsError) RaiseQVError(this, 104, "");
    }
    if (run.pending) std::rethrow_exception(run.pending);
}

void TArchive::RestoreBackup(const std::string& archivePath, const std::string& destDir) {
    InitProcessVars();
    GlobalProgress(0, 1, "Rozbalování ze souboru " + archivePath, AbortMode());
    WriteLibraryLogLine();

    fCancelRequested = false;
    SevenZipStatus status;
    std::exception_ptr pending;
    try {
        std::string dest = destDir;
        if (dest.empty() || !IsPathDelimiter(dest.back())) dest += kPathDelimiter;
        SevenZipReader reader;
        UnpackEvents events(*this, reader);
        fFinished = reader.Extract(archivePath, dest, events, status) == 1;
        if (events.pending) std::rethrow_exception(events.pending);
        if (ProcessCanceled) RaiseQVAborted(this, "");
    } catch (const std::exception& e) {
        std::string msg = e.what();
        pending = std::make_exception_ptr(
            ExceptionQVError(this, 101, "7zRB1:" + ExceptionClassName(e) + (msg.empty() ? "" : " " + msg)));
    } catch (...) {
        pending = std::make_exception_ptr(ExceptionQVError(this, 101, "7zRB1:unknown"));
    }

    GlobalProgress(pcReset, kProgressKeepMax, kProgressKeepText, paNoChange);
    LastStatus = status;
    if (ProcessCanceled && !LastStatus.Failed()) LastStatus.Fail(szeUserCanceled, 0, "", "cancelled");
    LogUnpackDetail(this, status);
    std::string failure = UnpackFailureText(status);
    if (!failure.empty()) RaiseQVError(this, 2, failure);
    ProcessErrCode = status.errCode;
    if (pending) std::rethrow_exception(pending);
}

void LogUnpackDetail(Sender sender, const SevenZipStatus& status) {
    if (status.Failed() && status.errCode != szeUserCanceled && !status.detail.empty())
        GlobalLog(sender, 0, "7zip: " + (status.file.empty() ? std::string() : status.file + ": ") + status.detail);
}

std::string UnpackFileFailureText(const std::string& file, int sysError) {
    if (IsFileInUseError(sysError))
        return "Nepodařilo se rozbalit všechny soubory - chyba sdílení" + (file.empty() ? "" : ": " + file);
    return (file.empty() ? "" : file + ": ") + SysErrorText(sysError);
}

std::string UnpackFailureText(const SevenZipStatus& status) {
    if (IsNoRoomError(status.lastError)) return NoRoomToUnpackText(status.file);
    if (status.lastError != 0)
        return IsFileInUseError(status.lastError) ? UnpackFileFailureText(status.file, status.lastError)
                                                  : SysErrorText(status.lastError);
    const int libErr = status.errCode;
    if (libErr == szeSuccess || libErr == szeUserCanceled) return "";
    const char* text = SevenZipErrorText(libErr);
    std::string msg = *text ? std::string("7zip ") + text : fmt::format("7zip chyba č. {}", libErr);
    // The operator learns which item was refused and why, not only the log.
    if (status.refused) msg += " - odmítnutá položka " + ItemNameForDisplay(status.file) + ": " + status.detail;
    return msg;
}

namespace {

// The writer's events of an archive written on a worker thread, kept for
// the calling thread to read.
class TRelayEvents : public SevenZipWriteEvents {
public:
    void OnTotal(uint64_t total) override { totalBytes = total; }
    bool OnProgress(const std::string& file, uint64_t done, uint64_t) override {
        doneBytes = done;
        std::lock_guard<std::mutex> lk(fMu);
        if (file != fFile) fFile = file;
        return !cancel;
    }
    TWorkPosition Position() const {
        TWorkPosition p;
        p.total = totalBytes;
        p.done = doneBytes;
        std::lock_guard<std::mutex> lk(fMu);
        p.text = fFile.empty() ? "" : FileProgressText(fFile);
        return p;
    }
    std::atomic<uint64_t> totalBytes{0}, doneBytes{0};
    std::atomic<bool> cancel{false};

private:
    mutable std::mutex fMu;
    std::string fFile;  // the file being packed
};

}  // namespace

// One archive of several written at once, as the supervisor runs it: the
// writing on its own thread, its progress through the relay.
class TArchive::PackWork : public TParallelWork {
public:
    PackWork(TPackJob& job, TPackRun& run) : fJob(job), fRun(run) {}
    int Run() override {
        try {
            fRun.libErr = fJob.archive->WriteArchive(fJob.archivePath, fRun.sources, fEvents, fRun.status);
        } catch (...) {
            fRun.pending = std::current_exception();
        }
        result = fRun.pending ? 0 : fRun.libErr == 0 ? 1 : fRun.libErr == szeUserCanceled ? -1 : 0;
        return result;
    }
    void Cancel() override { fEvents.cancel = true; }
    TWorkPosition Position() const override { return fEvents.Position(); }
    int result = 0;  // Run's answer, read once the thread is joined

private:
    TPackJob& fJob;
    TPackRun& fRun;
    TRelayEvents fEvents;
};

// Several archives written at once: the lists checked here first, then the
// writers under the supervisor of parallel work, each archive finished and
// reported here in the order given.
class TArchive::PackAtOnce {
public:
    PackAtOnce(std::vector<TPackJob>& jobs, TErr& err) : fJobs(jobs), fErr(err), fN(jobs.size()), fRuns(fN) {}

    TOpResult Run(const std::function<void(size_t)>& onDone) {
        ShareCores();
        if (const size_t stopped = BeginAll(); stopped < fN)
            return fJobs[stopped].archive->GetResultInt() == -2 ? TOpResult::orCancelled : TOpResult::orFailed;
        std::vector<std::unique_ptr<PackWork>> works;
        std::vector<TParallelWork*> supervised;
        for (size_t i = 0; i < fN; ++i) {
            works.push_back(std::make_unique<PackWork>(fJobs[i], fRuns[i]));
            supervised.push_back(works.back().get());
        }
        ShowTarget(0);
        std::vector<char> finished(fN, 0);
        TSupervision s;
        s.show = [this](int64_t position, int64_t total, const std::string& text) {
            fJobs[0].archive->Operation.Progress(position, total, text);
        };
        s.stopRequested = [this] {
            return std::any_of(fJobs.begin(), fJobs.end(), [](TPackJob& j) { return j.archive->Operation.StopRequested(); });
        };
        // A complete archive is reported at once while all before it are
        // complete too; the others wait for the verdict on which failure
        // came first.
        s.onEnded = [&](size_t i) {
            if (works[i]->result != 1 || (i > 0 && !finished[i - 1])) return;
            finished[i] = 1;
            if (Finish(i, true) && onDone) onDone(i);
            if (i + 1 < fN) ShowTarget(i + 1);
        };
        const TSupervised result = SuperviseWorks(supervised, s);
        // The failure that came first is reported; an archive it stopped
        // tells only the log.
        for (size_t i = 0; i < fN; ++i) {
            if (finished[i]) continue;
            const bool stoppedByIt = result.firstFailure != TSupervised::kNone && i != result.firstFailure;
            if (works[i]->result == -1) fJobs[i].archive->ProcessCanceled = true;
            Finish(i, !stoppedByIt);
        }
        return Outcome(result.firstFailure != TSupervised::kNone);
    }

private:
    // Done when every archive is complete; cancelled when none failed but
    // one was stopped (by the operation or by the answer to a question).
    TOpResult Outcome(bool oneFailed) const {
        if (oneFailed) return TOpResult::orFailed;
        std::vector<int> results;
        for (const TPackJob& j : fJobs) results.push_back(j.archive->GetResultInt());
        if (std::all_of(results.begin(), results.end(), [](int r) { return r == 1; })) return TOpResult::orDone;
        return std::find(results.begin(), results.end(), -2) != results.end() ? TOpResult::orCancelled
                                                                               : TOpResult::orFailed;
    }

    // The archives share the cores (and the memory their coders take).
    void ShareCores() {
        const unsigned cores = UsableCpuCount();
        for (TPackJob& job : fJobs)
            if (job.archive->Threads == 0) job.archive->Threads = std::max<unsigned>(1, cores / std::max<size_t>(1, fN));
    }

    // Every list first: a question about a file must not wait behind the
    // writing. The archive that could not begin, or fN.
    size_t BeginAll() {
        for (size_t i = 0; i < fN; ++i) {
            fJobs[i].archive->BeginBackup(fJobs[i].archivePath, fRuns[i]);
            if (fRuns[i].libErr != 0 || fRuns[i].pending) {
                Finish(i, true);
                return i;
            }
        }
        return fN;
    }

    void ShowTarget(size_t i) {
        GlobalProgress(0, kProgressRunningMax, "Zálohování do souboru " + fJobs[i].archivePath,
                       fJobs[i].archive->AbortMode());
    }

    // The archive's outcome, raised by its engine, into the errors (or, for
    // one stopped by another's failure, into the log); true when complete.
    bool Finish(size_t i, bool reported) {
        try {
            fJobs[i].archive->EndBackup(fRuns[i]);
        } catch (const std::exception& e) {
            if (reported) fErr.AddErrorException(e, "", false, true);
            else GlobalLog(fJobs[i].archive, 0, "Zastaveno po chybě jiného archivu: " + std::string(e.what()));
        }
        return fJobs[i].archive->GetResultInt() == 1;
    }

    std::vector<TPackJob>& fJobs;
    TErr& fErr;
    const size_t fN;
    std::vector<TArchive::TPackRun> fRuns;
};

TOpResult MakeBackupsAtOnce(std::vector<TPackJob>& jobs, TErr& err, const std::function<void(size_t)>& onDone) {
    TArchive::PackAtOnce pack(jobs, err);
    return pack.Run(onDone);
}

int MakeBackupErr(TArchive& archive, TErr& err, const std::string& archivePath) {
    try {
        archive.MakeBackup(archivePath);
    } catch (const std::exception& e) {
        err.AddErrorException(e, "", false, true);
    }
    return archive.GetResultInt();
}

int RestoreBackupErr(TArchive& archive, TErr& err, const std::string& archivePath, const std::string& destDir) {
    try {
        archive.RestoreBackup(archivePath, destDir);
    } catch (const std::exception& e) {
        err.AddErrorException(e, "", false, true);
    }
    return archive.GetResultInt();
}

}  // namespace tresorio
