#include "files/archive.h"

#include <atomic>
#include <climits>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "files/file_utils.h"
#include "files/sevenzip_lzma.h"
#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "framework/app_closing.h"
#include "framework/dialogs.h"
#include "framework/log.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// The platform message box's type and button numbers (Win32 numbering).
constexpr unsigned kMbYesNoCancel = 0x03, kMbIconQuestion = 0x20;
constexpr int kIdCancel = 2, kIdYes = 6, kIdNo = 7;

std::atomic<bool> gLibraryLineWritten{false};
std::mutex gSfxMu;
std::string gSfxCandidates;  // ";"-separated; "" = built in

const char* const kBuiltInSfxCandidates =
    "/usr/lib/p7zip/7zCon.sfx;/usr/lib/7zip/7zCon.sfx;/usr/libexec/p7zip/7zCon.sfx;/usr/local/lib/p7zip/7zCon.sfx";

std::string FindSfxModule() {
    std::string list;
    {
        std::lock_guard<std::mutex> lk(gSfxMu);
        list = gSfxCandidates.empty() ? kBuiltInSfxCandidates : gSfxCandidates;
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

std::string BaseName(const std::string& path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The archive name with its extension replaced by ".exe".
std::string SfxName(const std::string& archivefn) {
    size_t slash = archivefn.find_last_of("/\\");
    size_t dot = archivefn.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return archivefn + ".exe";
    return archivefn.substr(0, dot) + ".exe";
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
        while (!name.empty() && (name[0] == '/' || name[0] == '\\')) name.erase(0, 1);
    }
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

std::string PlainClassName(const std::exception& e) {
    std::string cls = ExceptionClassName(e);
    size_t p = cls.rfind("::");
    return p == std::string::npos ? cls : cls.substr(p + 2);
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
    fFileList.OnProgress = [](Sender sender, int position, int max, const std::string& text, TProgressAbort abort) {
        (void)sender;
        return GlobalProgress(position, max, text, abort);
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
}

int TArchive::GetResultInt() const {
    if (ProcessCanceled) return -2;
    if (ProcessErrCode != 0) return -1;
    return ProcessFileCount >= 0 ? 1 : 0;
}

void TArchive::SetSfxModuleCandidates(const std::string& candidates) {
    std::lock_guard<std::mutex> lk(gSfxMu);
    gSfxCandidates = candidates;
}

void TArchive::ResetLibraryLogLine() { gLibraryLineWritten = false; }

TProgressAbort TArchive::AbortMode() const { return (CommonBackupOptions & cbNoAbort) ? paDisabled : paEnabled; }

void TArchive::WriteLibraryLogLine() {
    if (gLibraryLineWritten.exchange(true)) return;
    GlobalLog(this, 0,
              "SevenZip: liblzma " + SevenZipLzmaEncoder::LibraryVersion() + " (7z writer), " +
                  SevenZipReader::LibraryVersion() + " (7z reader)");
}

int TArchive::ProgressPos(uint64_t bytes) const {
    uint64_t v = bytes >> fProgressShift;
    return v > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

TArchive::TAnswer TArchive::AskFileProblem(const void* owner, const std::string& problem,
                                           const std::string& skipQuestion, const std::string& stopQuestion) {
    for (;;) {
        // A box that cannot be shown answers Cancel.
        int r = MsgBoxUni(owner, problem + "\r\n\r\nOpakovat?", "", kIdCancel, kMbYesNoCancel | kMbIconQuestion);
        if (r == kIdYes) return TAnswer::Retry;
        if (r == kIdNo) {
            if (MsgBoxYN(this, skipQuestion, true)) return TAnswer::Skip;
            return TAnswer::Retry;
        }
        if (MsgBoxYN(this, stopQuestion, true)) return TAnswer::Stop;
        return TAnswer::Retry;
    }
}

void TArchive::OnPreProgress(uint64_t maxProgress) {
    ProcessCanceled = false;
    ProcessFileCount = 0;
    // The progress service takes 32-bit values: larger totals are scaled.
    fProgressShift = 0;
    while ((maxProgress >> fProgressShift) > static_cast<uint64_t>(INT_MAX)) ++fProgressShift;
    GlobalProgress(0, ProgressPos(maxProgress), kProgressKeepText, paNoChange);
}

void TArchive::OnProgress(const std::string& fileName, uint64_t filePosArc, uint64_t filePosFile) {
    (void)filePosFile;
    ++ProcessFileCount;
    bool go = GlobalProgress(ProgressPos(filePosArc), kProgressKeepMax, "7Zip zpracování " + BaseName(fileName),
                             paNoChange);
    if (!go || ApplicationClosing()) {
        fCancelRequested = true;
        ProcessCanceled = true;
    }
}

bool TArchive::OnDoExtract(const std::string& fileName) { return fFileList.CheckContainLists(fileName); }

bool TArchive::OnExtractOverwrite(const std::string& fileName) {
    bool doOverwrite = true;
    while (!CanWriteFile(fileName)) {
        std::string problem = "Nelze zapsat soubor " + fileName;
        if (CommonBackupOptions & cbNoInteract) RaiseQVError(this, 2, problem);
        TAnswer a = AskFileProblem(nullptr, problem, "Pokračovat na další soubor - výsledek nebude kompletní?",
                                   "Skutečně přerušit dearchivaci?");
        if (a == TAnswer::Retry) continue;
        doOverwrite = false;
        if (a == TAnswer::Stop) {
            fCancelRequested = true;
            ProcessCanceled = true;
        }
        break;
    }
    return doOverwrite;
}

void TArchive::MakeBackup(const std::string& archivefn) {
    // An existing archive is not deleted first (whatever mbAddToArchive says):
    // the new one is written beside it and replaces it only when complete, so
    // a failed backup never destroys the previous good one.
    WriteLibraryLogLine();
    GlobalProgress(0, kProgressRunningMax, "Zálohování do souboru " + archivefn, AbortMode());

    fCancelRequested = false;
    int libErr = 0;
    SevenZipStatus status;
    std::exception_ptr pending;
    try {
        const std::string rootDir = ExpandFolderName(fFileList.RootDir);
        std::string target = archivefn;
        SevenZipWriterOptions opts;
        bool sfxMissing = false;
        if (MakeBackupOptions & mbSFXArchive) {
            opts.sfxModule = FindSfxModule();
            target = SfxName(archivefn);
            sfxMissing = opts.sfxModule.empty();
        }

        fFileList.PrepareOpts = (MakeBackupOptions & mbRecurseDir) ? static_cast<unsigned>(pflRecurseDir) : 0u;
        std::vector<std::string> names;
        bool listed = fFileList.PrepareFileList(&names);
        std::vector<SevenZipSource> sources;
        sources.reserve(names.size());
        if (!listed) {
            // The operator stopped the listing: the list is incomplete.
            ProcessCanceled = true;
            libErr = szeUserCanceled;
        }
        for (size_t i = 0; listed && i < names.size(); ++i) {
            const std::string& name = names[i];
            if (name.empty()) continue;
            bool stop = false;
            for (;;) {
                std::string problem;
                if (!CanReadFile(name))
                    problem = "Nelze číst soubor " + name;
                else if (!FsExists(name))
                    problem = "Soubor neexistuje: " + name;
                if (problem.empty()) {
                    sources.push_back({name, StoredName(name, rootDir)});
                    break;
                }
                if (CommonBackupOptions & cbNoInteract) RaiseQVError(this, 2, problem);
                TAnswer a = AskFileProblem(OwnerWin, problem, "Pokračovat na další soubor - archiv nebude kompletní?",
                                           "Skutečně přerušit archivaci?");
                if (a == TAnswer::Retry) continue;
                if (a == TAnswer::Skip) break;
                if (MakeBackupOptions & mbAbortIsError) RaiseQVError(this, 104, "Chyba " + problem);
                ProcessCanceled = true;
                libErr = szeUserCanceled;
                stop = true;
                break;
            }
            if (stop) break;
        }
        names.clear();
        ProcessErrCode = libErr;

        if (libErr == 0) {
            if (sfxMissing) {
                status.Fail(szeSfxModuleNotFound, 0, "7zCon.sfx", "self-extractor module not found");
                ProcessFileCount = -1;
            } else {
                SevenZipWriter writer(opts);
                PackEvents events(*this);
                int r = writer.Write(target, sources, events, status);
                ProcessFileCount = r == 1 ? 0 : -1;
            }
            libErr = status.errCode;
        }
        if (ProcessCanceled && (MakeBackupOptions & mbAbortIsError)) RaiseQVError(this, 104, "");
    } catch (...) {
        pending = std::current_exception();
    }

    GlobalProgress(pcReset, kProgressKeepMax, kProgressKeepText, paNoChange);
    if (status.Failed() && !status.detail.empty())
        GlobalLog(this, 0, "7zip: " + (status.file.empty() ? std::string() : status.file + ": ") + status.detail);
    if (status.lastError != 0) {
        RaiseQVError(this, 2,
                     status.sourceFailed ? std::string("Nepodařilo se komprimovat všechny soubory - chyba sdílení")
                                         : SysErrorText(status.lastError));
    }
    if (libErr != 0) {
        if (libErr != szeUserCanceled) RaiseQVError(this, 2, fmt::format("7zip chyba č. {}", libErr));
        if (MakeBackupOptions & mbAbortIsError) RaiseQVError(this, 104, "");
    }
    if (pending) std::rethrow_exception(pending);
}

void TArchive::RestoreBackup(const std::string& archivefn, const std::string& destDir) {
    InitProcessVars();
    GlobalProgress(0, 1, "Rozbalování ze souboru " + archivefn, AbortMode());
    WriteLibraryLogLine();

    fCancelRequested = false;
    SevenZipStatus status;
    std::exception_ptr pending;
    try {
        std::string dest = destDir;
        if (dest.empty() || (dest.back() != '/' && dest.back() != '\\')) dest += '/';
        SevenZipReader reader;
        UnpackEvents events(*this, reader);
        reader.Extract(archivefn, dest, events, status);
        if (events.pending) std::rethrow_exception(events.pending);
        if (ProcessCanceled) RaiseQVAborted(this, "");
    } catch (const std::exception& e) {
        std::string msg = e.what();
        pending = std::make_exception_ptr(
            ExceptionQVError(this, 101, "7zRB1:" + PlainClassName(e) + (msg.empty() ? "" : " " + msg)));
    } catch (...) {
        pending = std::make_exception_ptr(ExceptionQVError(this, 101, "7zRB1:unknown"));
    }

    GlobalProgress(pcReset, kProgressKeepMax, kProgressKeepText, paNoChange);
    if (status.Failed() && status.errCode != szeUserCanceled && !status.detail.empty())
        GlobalLog(this, 0, "7zip: " + (status.file.empty() ? std::string() : status.file + ": ") + status.detail);
    if (status.lastError != 0) RaiseQVError(this, 2, SysErrorText(status.lastError));
    const int libErr = status.errCode;
    if (libErr != 0 && libErr != szeUserCanceled) {
        const char* text = SevenZipErrorText(libErr);
        RaiseQVError(this, 2, *text ? std::string("7zip ") + text : fmt::format("7zip chyba č. {}", libErr));
    }
    ProcessErrCode = libErr;
    if (pending) std::rethrow_exception(pending);
}

int MakeBackupErr(TArchive& archive, TErr& err, const std::string& archivefn) {
    try {
        archive.MakeBackup(archivefn);
    } catch (const std::exception& e) {
        err.AddErrorException(e, "", false, true);
    }
    return archive.GetResultInt();
}

int RestoreBackupErr(TArchive& archive, TErr& err, const std::string& archivefn, const std::string& destDir) {
    try {
        archive.RestoreBackup(archivefn, destDir);
    } catch (const std::exception& e) {
        err.AddErrorException(e, "", false, true);
    }
    return archive.GetResultInt();
}

}  // namespace tresorio
