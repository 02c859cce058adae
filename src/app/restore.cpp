// The restore procedure: after a confirmation, stop the product's services,
// unpack the backup file into the working folder, unpack both of its parts
// at once into staging folders inside the data folder and the program
// folder, and only when both are complete put the data and then the programs
// in place (never the uninstaller files of this computer), point the
// product's ini file at this computer's data folder, and start the services
// again however it ended. A damaged backup fails before any file of the
// installation is touched.
#include <algorithm>
#include <cstdint>
#include <map>

#include "app/backup_list.h"
#include "app/backup_rules.h"
#include "app/discovery.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "app/services_restart.h"
#include "app/window_folders.h"
#include "files/archive.h"
#include "files/file_utils.h"
#include "files/sevenzip_reader.h"
#include "files/staged_tree.h"
#include "files/unpack_set.h"
#include "files/unpack_verdict.h"
#include "framework/app_closing.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/name_mask.h"
#include "framework/operation.h"
#include "framework/settings.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/read_file.h"
#include "platform/atomic_file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// The uninstaller files of this computer stay as they are.
constexpr const char* kUninstallerMasks = "unins*.dat;unins00?.exe";

// The source as the log names it: its folder without the folder of this
// program (every occurrence), then its name.
std::string SourceDisplayName(const std::string& source) {
    std::string folder = FolderOfPath(source);
    const std::string own = ProgramDir();
    for (size_t pos; !own.empty() && (pos = folder.find(own)) != std::string::npos;) folder.erase(pos, own.size());
    return folder + NameOfPath(source);
}

// A symbolic link to a backup file is that file.
bool SourceUsable(const std::string& source) {
    return !Trim(source).empty() && FsFileExists(source) && CanReadExclusive(source);
}

// What an unusable source is told: a folder or a file we may not read by
// that name; anything else (nothing chosen, no such file, a file another
// program holds) asks to choose one.
std::string UnusableSourceText(const std::string& source) {
    const TUnpackVerdict v = Trim(source).empty() ? TUnpackVerdict{} : CheckBackupSource(source);
    if (v.cause == TUnpackCause::ucNotAFile || v.cause == TUnpackCause::ucNotReadable)
        return UnpackVerdictLine(v, "soubor " + source);
    return "Nejdříve zvolte zdrojový soubor";
}

// Where a part is staged: a folder of its own inside the staging folder, so
// the parts stay apart even when the data folder is the program folder.
std::string StagingOf(const std::string& folder, const std::string& part) {
    return folder + kRestoreStagingDirName + "/" + part;
}

// How the backup file itself is named in the lines about it.
std::string SourceWhat(const std::string& source) { return "soubor " + SourceDisplayName(source); }

// Both parts of a backup lie in the working folder once the file is unpacked;
// a 7z archive without them is no backup.
TUnpackVerdict PartsPresent(const std::string& work) {
    TUnpackVerdict v;
    for (const char* part : {kBackupDataArchive, kBackupBinArchive}) {
        if (FsFileExists(work + part)) continue;
        v.cause = TUnpackCause::ucNotABackup;
        v.file = part;
        break;
    }
    return v;
}

}  // namespace

bool TKorviTresorio::UnpackArchive(const std::string& destFolder, const std::string& archiveFile,
                                   const std::string& skipMasks, TUnpackVerdict* verdict) {
    TArchive archive;
    archive.OwnerWin = this;
    archive.FileList().ContainSkipList() = SplitMaskText(skipMasks, false);
    archive.RestoreBackupOptions = 0;
    archive.CommonBackupOptions = 0;
    const bool done = RestoreBackupErr(archive, fErrLink, archiveFile, destFolder) == 1;
    if (verdict) {
        *verdict = VerdictOfStatus(archive.LastStatus, archiveFile);
        if (!done && verdict->Ok()) verdict->cause = TUnpackCause::ucDamaged;
    }
    return done;
}

// The backup file checked (links followed), the working folder's room for
// it measured, the file unpacked there and its two parts found. The reason
// when any of it fails.
TUnpackVerdict TKorviTresorio::UnpackBackupFile(const std::string& source, const std::string& work) {
    TUnpackVerdict v = CheckBackupSource(source);
    uint64_t bytes = 0;
    if (v.Ok() && SevenZipReader::UnpackedSize(source, bytes)) v = CheckRoom(work, bytes);
    if (v.Ok()) UnpackArchive(work, source, "", &v);
    if (v.Ok()) v = PartsPresent(work);
    return v;
}

void TKorviTresorio::RemoveRestoreStaging() {
    // The staging of a swap that could not be rolled back is what rolls it back later.
    if (SwapJournalPresent(KorviDirName)) return;
    for (const std::string& folder : {KorviDirDATAName, KorviDirName}) {
        int sysError = 0;
        if (!RemoveStagingDir(folder, kRestoreStagingDirName, sysError))
            fErrLink.AddError(this, 2, folder + kRestoreStagingDirName + ": " + SysErrorText(sysError));
    }
}

// Both parts of the backup in the working folder, unpacked at once into
// their staging folders (or only read through, `testOnly`). On failure
// "chyba" goes on the running line and each part that failed gets its line.
bool TKorviTresorio::UnpackBackupParts(bool testOnly) {
    const std::string work = BackupTempDir();
    // The staging folder's own name is never written, so no part can reach
    // into the other's staging.
    const std::string selfMask = std::string("/") + kRestoreStagingDirName + "/";
    std::vector<TUnpackJob> jobs(2);
    jobs[0].archive = work + kBackupDataArchive;
    jobs[0].destDir = StagingOf(KorviDirDATAName, "KorviData");
    jobs[0].skipMasks = selfMask;
    jobs[1].archive = work + kBackupBinArchive;
    jobs[1].destDir = StagingOf(KorviDirName, "KorviBin");
    jobs[1].skipMasks = selfMask + ";" + kUninstallerMasks;
    for (TUnpackJob& job : jobs) job.testOnly = testOnly;
    if (!testOnly) {
        // The staging folders are ours alone: nobody can plant a link in them.
        for (const std::string& folder : {KorviDirDATAName, KorviDirName}) {
            int sysError = 0;
            if (MakePrivateStagingDir(folder, sysError)) continue;
            AppendToLastLogLine("chyba");
            AddLogLine("Chyba: složku " + folder + kRestoreStagingDirName + " nelze vytvořit jen pro tohoto uživatele (" +
                       SysErrorText(sysError) + ").");
            return false;
        }
        const TUnpackVerdict room = RoomForParts(jobs);
        if (!room.Ok()) {
            AppendToLastLogLine("chyba");
            AddLogLine(UnpackVerdictLine(room, ""));
            return false;
        }
    }
    if (UnpackArchivesAtOnce(jobs, fErrLink, testOnly ? "Kontrola zálohy" : "Příprava zálohy", this)) return true;
    AppendToLastLogLine("chyba");
    // Each part that failed on its own gets its line, the data part first;
    // parts stopped because another failed say nothing, and a cancel is
    // said once.
    const char* const parts[] = {"KorviData", "KorviBin"};
    bool anyFailed = false;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].result != 0) continue;
        anyFailed = true;
        AddLogLine(UnpackVerdictLine(jobs[i].verdict, std::string("část zálohy ") + parts[i]));
    }
    if (!anyFailed) {
        TUnpackVerdict cancelled;
        cancelled.cause = TUnpackCause::ucCancelled;
        AddLogLine(UnpackVerdictLine(cancelled, ""));
    }
    return false;
}

// Whether the folders the parts go to have room for them, staged beside
// what they replace; parts on one volume count together. A part whose size
// cannot be read is left for its unpacking to judge.
TUnpackVerdict TKorviTresorio::RoomForParts(const std::vector<TUnpackJob>& jobs) {
    std::map<std::string, std::pair<std::string, uint64_t>> perVolume;  // volume -> a folder on it, bytes
    for (const TUnpackJob& job : jobs) {
        uint64_t bytes = 0;
        if (!SevenZipReader::UnpackedSize(job.archive, bytes)) continue;
        const std::string folder = job.destDir.substr(0, job.destDir.rfind(kRestoreStagingDirName));
        auto& entry = perVolume[FsVolumeOf(folder)];
        if (entry.first.empty()) entry.first = folder;  // named as the first part goes, the data
        entry.second += std::min<uint64_t>(bytes, INT64_MAX);  // two parts at most: no overflow
    }
    for (const auto& [volume, need] : perVolume) {
        const uint64_t bytes = std::min<uint64_t>(need.second, INT64_MAX);
        if (CheckDiskSpace(need.first, true, static_cast<int64_t>(bytes))) continue;
        fErrLink.AddError(this, 145, volume, false, false);
        return CheckRoom(need.first, bytes);
    }
    return {};
}

// The questions of the operator's restore mode, all asked before anything
// is moved: whether to restore each part.
bool TKorviTresorio::AskRestorePart(const std::string& question) {
    return !Request.userRestoreMode || MsgBoxYN(this, question, true);
}

// Points the staged korvi.ini at this computer's data folder before the
// swap, so that it moves in already corrected; `restored` gets it as the
// backup had it (for its copy). A restored program that would point at
// another computer's data is no finished restore: a failed write fails it,
// before anything is moved.
bool TKorviTresorio::CorrectStagedKorviIni(const std::string& dataDir, std::string& restored) {
    const std::string ini = StagingOf(KorviDirName, "KorviBin") + "/" + kKorviIniName;
    if (!FsFileExists(ini)) return true;  // a backup without one: nothing to point elsewhere
    int sysError = 0;
    TReadFile file;
    char buf[4096];
    int64_t n = 0;
    if (file.Open(ini, sysError))
        while ((n = file.Read(buf, sizeof buf, sysError)) > 0) restored.append(buf, static_cast<size_t>(n));
    std::string error;
    if (WriteKorviUserDataDirectory(ini, dataDir, &error)) return true;
    fErrLink.AddError(this, 2, ini + ": " + error);
    return false;
}

// The line that tells why the swap did not happen or was undone: the entry
// and the system's reason, never "damaged" (the backup was read whole).
static std::string SwapFailureLine(const TSwapResult& r) {
    std::string line;
    if (!r.refusal.empty())
        return "Chyba: " + r.file + " neodpovídá záloze (" + r.refusal + "), instalace nebyla změněna.";
    if (IsFileInUseError(r.sysError)) line = "Chyba: " + UnpackFileFailureText(r.file, r.sysError);
    else line = "Chyba: " + r.file + " nelze nahradit: " + SysErrorText(r.sysError);
    if (r.rolledBack) return line + "; instalace vrácena do stavu před obnovou.";
    return line + "; obnovu nelze vrátit (" + r.rollbackFile + ": " + SysErrorText(r.rollbackError) +
           "), vrátí ji příští spuštění programu.";
}

// Steps 1/3 to 3/3 and the ini correction. The swap of 2/3 and 3/3 is one:
// the installation ends all old or all new.
bool TKorviTresorio::RestoreStagedParts(const std::string& source) {
    AddLogLine("1/3 Příprava zálohy...");
    const std::string work = BackupTempDir();
    const TUnpackVerdict unpacked = UnpackBackupFile(source, work);
    if (!unpacked.Ok()) {
        AppendToLastLogLine("chyba");
        AddLogLine(UnpackVerdictLine(unpacked, SourceWhat(source)));
        return false;
    }
    if (!UnpackBackupParts(false)) return false;
    const bool data = AskRestorePart("Obnovit data"), programs = AskRestorePart("Obnovit programovou část");
    std::vector<TSwapPart> parts;
    if (data) parts.push_back({KorviDirDATAName, "KorviData", work + kBackupDataArchive});
    if (programs) parts.push_back({KorviDirName, "KorviBin", work + kBackupBinArchive});
    std::string restoredIni;
    if (programs && !CorrectStagedKorviIni(KorviDirDATAName, restoredIni)) {
        AppendToLastLogLine("chyba");
        return false;
    }
    // The swap is the one step never cut in half: a cancel from here on
    // takes effect after it.
    if (CancelOrClosing()) {
        AppendToLastLogLine("chyba");
        return false;
    }
    TIgnoreCancelScope theSwapIsNeverCut;
    TStagedSwap swap(KorviDirName, parts, SwapHook);
    TSwapResult r;
    if (!parts.empty() && !swap.Prepare(r)) {
        AppendToLastLogLine("chyba");
        AddLogLine(SwapFailureLine(r));
        return false;
    }
    AppendToLastLogLine("OK");
    AddLogLine("2/3 Obnova dat...");
    if (data && !swap.MovePart(0, r)) {
        AppendToLastLogLine("chyba");
        AddLogLine(SwapFailureLine(r));
        return false;
    }
    AppendToLastLogLine(data ? "OK" : "Vynecháno");
    AddLogLine("3/3 Obnova programů...");
    if ((programs && !swap.MovePart(data ? 1 : 0, r)) || (!parts.empty() && !swap.Finish(r))) {
        AppendToLastLogLine("chyba");
        AddLogLine(SwapFailureLine(r));
        return false;
    }
    AppendToLastLogLine(programs ? "OK" : "Vynecháno");
    if (!programs || restoredIni.empty()) return true;
    AddLogLine("Oprava aktuálního adresáře s daty v korvi.ini");
    int sysError = 0;
    FsWriteFileWhole(KorviDirName + "korvi." + NameOfPath(source) + ".ini", restoredIni, sysError);
    return true;
}

bool TKorviTresorio::RestoreBackupParts(const std::string& source) {
    // A swap that could not be rolled back keeps its staging and journal:
    // nothing new goes over it.
    if (SwapJournalPresent(KorviDirName)) {
        AddLogLine(kUnfinishedSwapText);
        return false;
    }
    // What a killed unpacking left goes first; this run's staging goes however it ends.
    RemoveRestoreStaging();
    bool done = RestoreStagedParts(source);
    RemoveRestoreStaging();
    return done;
}

bool TKorviTresorio::RecoverUnfinishedRestore() {
    if (KorviDirName.empty() || !SwapJournalPresent(KorviDirName)) return true;
    // Rolled back, never completed: the old installation is the one the shop ran on.
    AddLogLine("Nalezena nedokončená obnova zálohy: instalace se vrátí do stavu před obnovou.");
    std::string fatal;
    const bool done = RunWithServicesRestart(*this, KorviActualVerStr, true, [this] {
        if (!StopKorviServices(true, true, true)) {
            AddLogLine("Nelze zastavit služby Korvi.");
            return false;
        }
        // A rollback, once begun, is never cut.
        TIgnoreCancelScope theRollbackIsNeverCut;
        TSwapResult r;
        if (RecoverSwap(KorviDirName, r, SwapHook) > 0) {
            AddLogLine("Instalace vrácena do stavu před obnovou.");
            return true;
        }
        AddLogLine("Chyba: " + r.rollbackFile + ": " + SysErrorText(r.rollbackError));
        return false;
    }, fatal);
    if (!done) AddLogLine(kUnfinishedSwapText);
    EndWithFatal(fatal);
    return done;
}

int TKorviTresorio::RestoreFromFile() {
    std::string source = Request.sourceFile;
    if (!SourceUsable(source)) {
        ChooseRestoreSourceFile();
        source = Request.sourceFile;
        if (!SourceUsable(source)) {
            MsgError(this, 0, UnusableSourceText(source), "", false, false);
            return 0;
        }
    }
    if (!MsgBoxYN(this, "Touto akcí budou všechna aktuální data ztracena a nahrazena zálohou.\r\nPokračovat?", true,
                  "Upozornění"))
        return -1;
    AddLogLine(std::string("Spuštěno: ") + WindowActionText(Request.action));
    // The installation is found again before the services start, so a
    // restored version that needs the other Firebird gets it.
    std::string fatal;
    bool result = RunWithServicesRestart(*this, StartingVersion, true, [this, &source] {
        if (!StopKorviServices(true, true, true)) {
            AddLogLine("Nelze zastavit služby Korvi.");
            return false;
        }
        return RestoreBackupParts(source);
    }, fatal);
    const int closed = CloseAction(result, false);
    EndWithFatal(fatal);
    return closed;
}

int TKorviTresorio::RestoreFromList() {
    if (Request.selectedBackup.empty()) {
        MsgError(this, 0, "Nejdříve zvolte zálohu", "", false, false);
        return 0;
    }
    std::string saved = Request.sourceFile;
    Request.sourceFile = IncludeTrailingDelimiter(Request.backupDir) + Request.selectedBackup;
    int result = RestoreFromFile();
    Request.sourceFile = saved;
    return result;
}

bool TKorviTresorio::ChooseRestoreSourceFile() {
    std::string chosen;
    if (!OpenFileDialog(this, "7z", chosen, "", fdoMustExist, "Obnovit ze souboru", InitialBackupFolder()))
        return false;
    Request.sourceFile = chosen;
    // A restore from the list leaves the source field as it was.
    if (Request.action != waRestoreFromList) fView.SetChosenFile(false, chosen);
    RememberedFolders::Remember(RememberedFolders::kKorviBackup, FolderOfPath(chosen), Request.shiftHeld);
    return true;
}

int TKorviTresorio::VerifyBackupFile(const std::string& file, std::string* verdictText) {
    AddLogLine("Kontrola zálohy: " + file);
    const std::string work = FreshBackupTempDir();
    bool sound = false, damaged = false;
    AddLogLine("1/2 Rozbalení zálohy...");
    const TUnpackVerdict unpacked = UnpackBackupFile(file, work);
    if (!unpacked.Ok()) {
        AppendToLastLogLine("chyba");
        // A cancel is said once, by the closing line.
        if (unpacked.cause != TUnpackCause::ucCancelled) AddLogLine(UnpackVerdictLine(unpacked, SourceWhat(file)));
        damaged = unpacked.cause == TUnpackCause::ucDamaged;
    } else {
        AppendToLastLogLine("OK");
        AddLogLine("2/2 Kontrola částí zálohy...");
        sound = UnpackBackupParts(true);
        if (sound) AppendToLastLogLine("OK");
        // In a test nothing is written: what stops it is the backup or a cancel.
        damaged = !sound;
    }
    DeleteFolderTree(work, true);
    // A check the operator stopped says so rather than calling the backup damaged.
    const TCancelSource& cancel = ProcessCancel();
    const bool cancelled =
        unpacked.cause == TUnpackCause::ucCancelled || cancel.CancelRaised() || cancel.ClosingRaised();
    const int result = sound ? 1 : cancelled ? -1 : 0;
    const std::string closing = result == 1 ? kBackupSoundText
                                : result < 0 ? "Přerušeno uživatelem."
                                : damaged    ? kBackupDamagedText
                                             : kBackupNotCheckedText;
    AddLogLine(closing);
    if (verdictText) *verdictText = closing;
    return result;
}

int TKorviTresorio::VerifyListedBackup(const std::string& folder, const std::string& name) {
    if (name.empty()) return 0;
    // A Zrušit of the last action does not stop this check; closing stays.
    ProcessCancel().ResetCancel();
    std::string verdict;
    const int result = VerifyBackupFile(BackupFilePath(folder, name), &verdict);
    // What was found follows the verdict in the same box.
    const std::string found = fErrLink.EStr();
    fErrLink.ClearError();
    if (result == 1) MsgInfo(this, kBackupSoundText);
    if (result == 0) MsgError(this, 0, verdict + (found.empty() ? "" : "\r\n" + found), "", false, false);
    return result;
}

int TKorviTresorio::RunRestoreAction(const TActionRequest& request) {
    Request = request;
    StartingVersion = KorviActualVerStr;
    return request.action == waRestoreFromList ? RestoreFromList() : RestoreFromFile();
}

}  // namespace tresorio
