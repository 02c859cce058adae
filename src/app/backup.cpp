// The backup procedure: stop the product's services, optionally have GBAK
// rewrite the database, export the registry keys, pack the program folder and
// the data folder into two inner archives in the working folder, pack both
// into the target file, and start the services again however it ended.
#include "app/backup_rules.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "app/services_restart.h"
#include "db/firebird_sys_visual.h"
#include "db/process_exec.h"
#include "files/archive.h"
#include "files/backup_target.h"
#include "app/window_folders.h"
#include "files/file_utils.h"
#include "files/path_macros.h"
#include "framework/app_closing.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/name_mask.h"
#include "framework/operation.h"
#include "framework/path_names.h"
#include "framework/settings_registry.h"
#include "platform/file_system.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// The limit is passed for each key separately, so the three exports can add up to about 15 seconds
// while the services are down.
constexpr uint32_t kRegistryExportTimeoutMs = 5000;
constexpr uint32_t kHiddenWindow = 0;

// A control character in the computer's name makes it no proposal.
std::string ProposedPrefix() {
    std::string name = Trim(ComputerName());
    for (unsigned char c : name)
        if (c < 32) return "";
    return name;
}

}  // namespace

bool TKorviTresorio::AskBackupPrefix(std::string& prefix) {
    const std::string section = "KorviBackup", key = "BackupPrefix";
    // An empty prefix the operator stored stays empty; only none at all
    // brings the computer's name.
    prefix = RegIniValueStored(section, key) ? ReadRegIniString(section, key, "") : ProposedPrefix();
    bool confirmed = InputQueryEx(this, "Zadejte text", "Předpona zálohy (např. Hotel Horal)", "", prefix);
    WriteRegIniValue(section, key, prefix);
    if (!prefix.empty()) prefix += "_";
    return confirmed;
}

bool TKorviTresorio::ExportRegistryKey(const std::string& key, const std::string& file, uint32_t timeoutMs) {
    try {
        DeleteFileChecked(file);
        RunAndWait(nullptr, ProgramDir() + "tresorio-regedit", RegistryExportParams(key, file), 0, timeoutMs,
                   kHiddenWindow);
        return FsFileExists(file);
    } catch (const std::exception&) {
        return false;
    }
}

void TKorviTresorio::SetUpPack(TArchive& archive, const std::string& root, const std::string& includeMasks,
                               const std::string& excludeMasks) const {
    archive.OwnerWin = this;
    archive.FileList().RootDir = root;
    archive.FileList().IncludeList() = SplitMaskText(includeMasks, true);
    archive.FileList().ExcludeList() = SplitMaskText(excludeMasks, true);
    archive.FileList().ContainSkipList() = {std::string("/") + kRestoreStagingDirName + "/"};
    archive.MakeBackupOptions = mbRecurseDir;
    archive.CommonBackupOptions = 0;
}

bool TKorviTresorio::PackFolder(const std::string& root, const std::string& includeMasks,
                                const std::string& excludeMasks, const std::string& archiveFile) {
    TArchive archive;
    SetUpPack(archive, root, includeMasks, excludeMasks);
    return MakeBackupErr(archive, fErrLink, archiveFile) == 1;
}

void TKorviTresorio::RunGbakBeforeBackup() {
    AddLogLine("Provedení Firebird GBAK");
    TFirebirdSysKorvi fb(&fErrLink, nullptr);
    fb.InitFirebirdKorvi();
    fb.InitFromConfig(KorviDirDATAName + "Data/Server/config.xml");
    fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB;
    fb.DoDBBak(fb.DBConData().db_filename());
}

bool TKorviTresorio::PackBackup(const std::string& target, bool withRegistryExports) {
    std::string excludeMasks = BackupExcludeMasks(Request.settings);
    AddLogLine("Nezálohovat: " + excludeMasks);
    std::string work = BackupTempDir();
    DeleteFilesByMask(work, "*.*", true);
    AddLogLine("Záloha do: " + target);
    AddLogLine("------------");
    bool dataInside = DataInsideProgram(KorviDirName, KorviDirDATAName);
    // A cancel pressed in an earlier phase ends the backup here: no file
    // the operator asked not to have is written.
    if (CancelOrClosing()) return false;
    if (withRegistryExports) {
        for (const TRegistryExport& e : BackupRegistryExports())
            ExportRegistryKey(e.key, KorviDirName + e.file, kRegistryExportTimeoutMs);
    }

    AddLogLine("1/3 Záloha programů...");
    // The data folder's fixed name leaves the program archive; the list
    // serves the data archive in the same form.
    if (dataInside) excludeMasks += kDataInsideProgramMask;
    // Both parts are packed at once: the data part is mostly one database
    // stream on one core, the program part many small files on the others.
    TArchive program, data;
    SetUpPack(program, KorviDirName, "*.*", excludeMasks);
    SetUpPack(data, KorviDirDATAName, "*.*", excludeMasks);
    std::vector<TPackJob> parts{{&program, work + kBackupBinArchive}, {&data, work + kBackupDataArchive}};
    auto partDone = [this](size_t part) {
        AppendToLastLogLine("OK");
        if (part == 0) AddLogLine("2/3 Záloha dat...");
    };
    if (!MakeBackupsAtOnce(parts, fErrLink, partDone)) return false;
    AddLogLine("3/3 Kompletace zálohy...");
    if (!PackFolder(work, "*.*", "", target)) return false;
    AppendToLastLogLine("OK");
    AddLogLine("Záloha dokončena...");
    return true;
}

int TKorviTresorio::BackupToFile() {
    AddLogLine(std::string("Spuštěno: ") + WindowActionText(Request.action));
    std::string target = Request.targetFile;
    if (Trim(target).empty()) {
        ChooseBackupTargetFile();
        target = Request.targetFile;
        if (Trim(target).empty()) {
            MsgError(this, 0, "Nejdříve vyberte cílový soubor", "", false, false);
            return 0;
        }
    }
    // A target that cannot be written is told before any service stops.
    if (const std::string problem = CheckBackupTarget(target); !problem.empty()) {
        AddLogLine(problem);
        return CloseAction(false, true);
    }
    // A half-swapped installation is no backup: nothing is packed or stopped.
    if (SwapJournalPresent(KorviDirName)) {
        AddLogLine(kUnfinishedSwapText);
        return CloseAction(false, true);
    }
    std::string fatal;
    bool result = RunWithServicesRestart(*this, StartingVersion, false, [this, &target] {
        if (!StopKorviServices(true, true, true)) {
            AddLogLine("Nelze zastavit služby Korvi.");
            return false;
        }
        if (Request.settings.GBAKBefore) RunGbakBeforeBackup();
        // A cancel during gbak ends the backup: nothing is packed.
        if (CancelOrClosing()) return false;
        if (!StopKorviServices(true, true, true)) {
            AddLogLine("Nelze zastavit služby Korvi.");
            AddLogLine("Záloha se nepovedla!!!");
            return false;
        }
        return PackBackup(target, true);
    }, fatal);
    const int closed = CloseAction(result, true);
    EndWithFatal(fatal);
    return closed;
}

int TKorviTresorio::CloseAction(bool result, bool sayCancelled) {
    const TCancelSource& cancel = ProcessCancel();
    bool cancelled = !result && (cancel.CancelRaised() || cancel.ClosingRaised());
    AddLogLine(result ? "Dokončeno." : cancelled && sayCancelled ? "Přerušeno uživatelem." : "Chyba při provádění.");
    return result ? 1 : cancelled ? -1 : 0;
}

std::string TKorviTresorio::InitialBackupFolder() const {
    std::string dir = RememberedFolders::Lookup(RememberedFolders::kKorviBackup, Request.shiftHeld);
    if (dir.empty()) {
        const std::string& field = Request.settings.DefaultDir;
        dir = ResolveRelativeDir(PathMacrosExpanded(field.empty() ? DefaultBackupDir() : field), ProgramDir());
        CreateDirIfNotExists(dir);
    }
    return dir;
}

bool TKorviTresorio::ChooseBackupTargetFile() {
    std::string prefix;
    if (!AskBackupPrefix(prefix)) return false;
    std::string chosen;
    if (!SaveFileDialog(this, "7z", chosen, GeneratedBackupName(prefix, KorviActualVerStr, NowDateTime()),
                        fdoOverwritePrompt, "Zálohovat do souboru...", InitialBackupFolder()))
        return false;
    Request.targetFile = chosen;
    fView.SetChosenFile(true, chosen);
    RememberedFolders::Remember(RememberedFolders::kKorviBackup, FolderOfPath(chosen), Request.shiftHeld);
    return true;
}

int TKorviTresorio::BackupToDirectory() {
    std::string folder = Request.backupDir;
    if (SameText(IncludeTrailingDelimiter(folder), DefaultBackupDir())) {
        CreateDirIfNotExists(folder);
    } else if (!FsDirExists(folder)) {
        if (!MsgBoxYNErr(this, "Zvolený adresář neexistuje, má se vytvořit?", true)) return 0;
        CreateDirIfNotExists(folder);
    }
    if (!FsDirExists(folder)) return 0;
    std::string prefix;
    if (!AskBackupPrefix(prefix)) return -1;
    std::string saved = Request.targetFile;
    Request.targetFile = IncludeTrailingDelimiter(folder) + GeneratedBackupName(prefix, KorviActualVerStr, NowDateTime());
    int result = BackupToFile();
    Request.targetFile = saved;
    return result;
}

int TKorviTresorio::RunBackupAction(const TActionRequest& request) {
    Request = request;
    StartingVersion = KorviActualVerStr;
    return request.action == waBackupToDirectory ? BackupToDirectory() : BackupToFile();
}

}  // namespace tresorio
