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
#include "framework/app_closing.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/name_mask.h"
#include "framework/operation.h"
#include "framework/settings.h"
#include "platform/file_system.h"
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

bool SourceUsable(const std::string& source) {
    return !Trim(source).empty() && FsIsFile(source) && CanReadExclusive(source);
}

// Where a part is staged: a folder of its own inside the staging folder, so
// the parts stay apart even when the data folder is the program folder.
std::string StagingOf(const std::string& folder, const std::string& part) {
    return folder + kRestoreStagingDirName + "/" + part;
}

std::string PartFailureLine(const std::string& part) {
    return "Chyba: část zálohy " + part + " nelze rozbalit (poškozen).";
}

}  // namespace

bool TKorviTresorio::UnpackArchive(const std::string& destFolder, const std::string& archiveFile,
                                   const std::string& skipMasks) {
    TArchive archive;
    archive.OwnerWin = this;
    archive.FileList().ContainSkipList() = SplitMaskText(skipMasks, false);
    archive.RestoreBackupOptions = 0;
    archive.CommonBackupOptions = 0;
    return RestoreBackupErr(archive, fErrLink, archiveFile, destFolder) == 1;
}

void TKorviTresorio::RemoveRestoreStaging() {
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
    if (!testOnly && !RoomForParts(jobs)) {
        AppendToLastLogLine("chyba");
        AddLogLine("Chyba: na disku není dost místa pro obnovu zálohy.");
        return false;
    }
    if (UnpackArchivesAtOnce(jobs, fErrLink, testOnly ? "Kontrola zálohy" : "Příprava zálohy", this)) return true;
    AppendToLastLogLine("chyba");
    const bool anyFailed = jobs[0].result == 0 || jobs[1].result == 0;
    // A cancel names the part that was not finished, the data part first.
    if (jobs[0].result == 0 || (!anyFailed && jobs[0].result != 1)) AddLogLine(PartFailureLine("KorviData"));
    if (jobs[1].result == 0 || (!anyFailed && jobs[0].result == 1)) AddLogLine(PartFailureLine("KorviBin"));
    return false;
}

// Whether the folders the parts go to have room for them, staged beside
// what they replace; parts on one volume count together. A part whose size
// cannot be read is left for its unpacking to judge.
bool TKorviTresorio::RoomForParts(const std::vector<TUnpackJob>& jobs) {
    std::map<std::string, std::pair<std::string, uint64_t>> perVolume;  // volume -> a folder on it, bytes
    for (const TUnpackJob& job : jobs) {
        uint64_t bytes = 0;
        if (!SevenZipReader::UnpackedSize(job.archive, bytes)) continue;
        const std::string folder = job.destDir.substr(0, job.destDir.rfind(kRestoreStagingDirName));
        auto& entry = perVolume[FsVolumeOf(folder)];
        entry.first = folder;
        entry.second += std::min<uint64_t>(bytes, INT64_MAX);  // two parts at most: no overflow
    }
    for (const auto& [volume, need] : perVolume) {
        // The log gets the figures; the operator the volume.
        const uint64_t bytes = std::min<uint64_t>(need.second, INT64_MAX);
        if (CheckDiskSpace(need.first, true, static_cast<int64_t>(bytes))) continue;
        fErrLink.AddError(this, 145, volume, false, false);
        return false;
    }
    return true;
}

int TKorviTresorio::PutStagedPart(const std::string& folder, const std::string& part, const std::string& question) {
    if (Request.userRestoreMode && !MsgBoxYN(this, question, true)) {
        AppendToLastLogLine("Vynecháno");
        return -1;
    }
    std::string failed;
    int sysError = 0;
    if (!MoveStagedTree(StagingOf(folder, part), folder, kRestoreStagingDirName, failed, sysError)) {
        fErrLink.AddError(this, 2, UnpackFileFailureText(folder + failed, sysError));
        AppendToLastLogLine("chyba");
        AddLogLine(PartFailureLine(part));
        return 0;
    }
    AppendToLastLogLine("OK");
    return 1;
}

// A restored program that points at another computer's data is no
// finished restore: a failed write fails the restore.
bool TKorviTresorio::CorrectKorviIni(const std::string& source, const std::string& dataDir) {
    AddLogLine("Oprava aktuálního adresáře s daty v korvi.ini");
    const std::string ini = KorviDirName + kKorviIniName;
    if (!FsFileExists(ini)) return true;  // a backup without one: nothing to point elsewhere
    CopyFileChecked(ini, KorviDirName + "korvi." + NameOfPath(source) + ".ini", false, true);
    std::string error;
    if (WriteKorviUserDataDirectory(ini, dataDir, &error)) return true;
    fErrLink.AddError(this, 2, ini + ": " + error);
    return false;
}

bool TKorviTresorio::RestoreBackupParts(const std::string& source) {
    // What a killed run left goes first; this run's staging goes however it ends.
    RemoveRestoreStaging();
    bool done = RestoreStagedParts(source);
    RemoveRestoreStaging();
    return done;
}

// Steps 1/3 to 3/3 and the ini correction.
bool TKorviTresorio::RestoreStagedParts(const std::string& source) {
    AddLogLine("1/3 Příprava zálohy...");
    if (!UnpackArchive(BackupTempDir(), source, "")) {
        AppendToLastLogLine("chyba");
        AddLogLine("Chyba: soubor " + SourceDisplayName(source) + " nelze rozbalit (poškozen).");
        return false;
    }
    if (!UnpackBackupParts(false)) return false;
    // The swap is the one step never cut in half: a cancel from here on
    // takes effect after it.
    if (CancelOrClosing()) {
        AppendToLastLogLine("chyba");
        return false;
    }
    TIgnoreCancelScope theSwapIsNeverCut;
    AppendToLastLogLine("OK");
    const std::string dataDir = KorviDirDATAName;
    AddLogLine("2/3 Obnova dat...");
    if (PutStagedPart(KorviDirDATAName, "KorviData", "Obnovit data") == 0) return false;
    AddLogLine("3/3 Obnova programů...");
    int program = PutStagedPart(KorviDirName, "KorviBin", "Obnovit programovou část");
    if (program == 0) return false;
    return program != 1 || CorrectKorviIni(source, dataDir);
}

int TKorviTresorio::RestoreFromFile() {
    std::string source = Request.sourceFile;
    if (!SourceUsable(source)) {
        ChooseRestoreSourceFile();
        source = Request.sourceFile;
        if (!SourceUsable(source)) {
            MsgError(this, 0, "Nejdříve zvolte zdrojový soubor", "", false, false);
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
    RememberedFolders::Remember(RememberedFolders::kKorviBackup, FolderOfPath(chosen), Request.shiftHeld);
    return true;
}

int TKorviTresorio::VerifyBackupFile(const std::string& file) {
    AddLogLine("Kontrola zálohy: " + file);
    const std::string work = FreshBackupTempDir();
    bool sound = false;
    AddLogLine("1/2 Rozbalení zálohy...");
    if (!UnpackArchive(work, file, "")) {
        AppendToLastLogLine("chyba");
        AddLogLine("Chyba: soubor " + SourceDisplayName(file) + " nelze rozbalit (poškozen).");
    } else {
        AppendToLastLogLine("OK");
        AddLogLine("2/2 Kontrola částí zálohy...");
        sound = UnpackBackupParts(true);
        if (sound) AppendToLastLogLine("OK");
    }
    DeleteFolderTree(work, true);
    // A check the operator stopped says so rather than calling the backup damaged.
    const TCancelSource& cancel = ProcessCancel();
    const int result = sound ? 1 : cancel.CancelRaised() || cancel.ClosingRaised() ? -1 : 0;
    AddLogLine(result == 1 ? kBackupSoundText : result == 0 ? kBackupDamagedText : "Přerušeno uživatelem.");
    return result;
}

int TKorviTresorio::VerifyListedBackup(const std::string& folder, const std::string& name) {
    if (name.empty()) return 0;
    // A Zrušit of the last action does not stop this check; closing stays.
    ProcessCancel().ResetCancel();
    const int result = VerifyBackupFile(BackupFilePath(folder, name));
    // What was found damaged follows the verdict in the same box.
    const std::string found = fErrLink.EStr();
    fErrLink.ClearError();
    if (result == 1) MsgInfo(this, kBackupSoundText);
    if (result == 0) MsgError(this, 0, kBackupDamagedText + (found.empty() ? "" : "\r\n" + found), "", false, false);
    return result;
}

int TKorviTresorio::RunRestoreAction(const TActionRequest& request) {
    Request = request;
    StartingVersion = KorviActualVerStr;
    return request.action == waRestoreFromList ? RestoreFromList() : RestoreFromFile();
}

}  // namespace tresorio
