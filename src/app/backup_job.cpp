// The backup job's phases.
#include "app/backup_job.h"

#include "app/action_outcome.h"
#include "app/backup_rules.h"
#include "app/stopped_services.h"
#include "app/file_choosers.h"
#include "app/go_command.h"
#include "app/services_restart.h"
#include "app/window_settings.h"
#include "db/firebird_files.h"
#include "db/firebird_sys_visual.h"
#include "db/process_exec.h"
#include "db/program_path.h"
#include "files/archive.h"
#include "files/backup_target.h"
#include "files/file_utils.h"
#include "files/staged_tree.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/name_mask.h"
#include "framework/path_names.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/registry_export.h"
#include "platform/text.h"

namespace tresorio {

namespace {

constexpr uint32_t kRegistryExportTimeoutMs = 5000;
constexpr uint32_t kHiddenWindow = 0;

void SetUpFolderPack(TArchive& archive, Sender owner, const std::string& root, const std::string& includeMasks,
                     const std::string& excludeMasks) {
    archive.OwnerWin = owner;
    archive.FileList().RootDir = root;
    archive.FileList().IncludeList() = SplitMaskText(includeMasks, true);
    archive.FileList().ExcludeList() = SplitMaskText(excludeMasks, true);
    // Neither the restore's staging nor the marker of the services this job stopped is the installation's.
    archive.FileList().ContainSkipList() = {RestoreStagingMask(), kPathDelimiter + std::string(kStoppedServicesMarkerName)};
    archive.MakeBackupOptions = mbRecurseDir;
    archive.CommonBackupOptions = 0;
}

// Exports `key` into `file` with the registry editor; false when the file
// is not there afterwards. A file name the editor cannot take is refused
// with error 114 in `err` before it runs.
bool ExportRegistryKey(const std::string& key, const std::string& file, uint32_t timeoutMs, TErr& err,
                       const TCancelSource& cancel) {
    try {
        DeleteFileChecked(file);
        const std::string editor = RegistryEditorProgram(ProgramDir());
        const std::string handed = PathForProgram(NameOfPath(editor), file, &err);
        if (handed.empty()) return false;
        RunAndWait(nullptr, editor, RegistryExportParams(RegistryExportKeyName(key), handed), 0, timeoutMs,
                   kHiddenWindow, cancel);
        return FsFileExists(file);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string CaseTwinLine(const std::string& leftOut, const std::string& listed) {
    return "Chyba: soubor " + leftOut + " nebyl zálohován: liší se od souboru " + listed +
           " jen velikostí písmen a Windows je vedle sebe neudrží.";
}

TOpResult ArchiveResultOf(int archiveResult) {
    return archiveResult == 1 ? TOpResult::orDone : archiveResult == -2 ? TOpResult::orCancelled : TOpResult::orFailed;
}

TOpResult PackFolder(TKorviTresorio& owner, const std::string& root, const std::string& includeMasks,
                     const std::string& excludeMasks, const std::string& archiveFile) {
    TArchive archive;
    SetUpFolderPack(archive, &owner, root, includeMasks, excludeMasks);
    return ArchiveResultOf(MakeBackupErr(archive, owner.ErrLink(), archiveFile));
}

TBackupJob::TBackupJob(TKorviTresorio& installation, const TActionRequest& request, const TOperation& operation)
    : TJob(installation, operation), fRequest(request), fTargetFile(request.targetFile) {}

TOpResult TBackupJob::Work() {
    if (fRequest.action == waBackupToDirectory) {
        const TOpResult r = TargetInFolder();
        if (r != TOpResult::orDone) return r;
    }
    return BackupToTarget();
}

std::string TBackupJob::OutcomeSubject() const { return ActionSubject(WindowActionText(fRequest.action), fTargetFile); }

TOpResult TBackupJob::TargetInFolder() {
    const std::string& folder = fRequest.backupDir;
    if (SameText(IncludeTrailingDelimiter(folder), DefaultBackupDir())) {
        CreateDirIfNotExists(folder);
    } else if (!FsDirExists(folder)) {
        if (!MsgBoxYNErr(Owner(), "Zvolený adresář neexistuje, má se vytvořit?", true)) return TOpResult::orFailed;
        CreateDirIfNotExists(folder);
    }
    if (!FsDirExists(folder)) return TOpResult::orFailed;
    std::string prefix;
    if (!AskBackupPrefix(Owner(), prefix)) return TOpResult::orCancelled;
    fTargetFile = IncludeTrailingDelimiter(folder) + GeneratedBackupName(prefix, fInst.KorviActualVerStr, NowDateTime());
    return TOpResult::orDone;
}

TOpResult TBackupJob::CheckBeforeTheOutage() {
    if (Trim(fTargetFile).empty()) {
        std::string chosen;
        if (ChooseBackupTargetFile(fInst, fRequest, chosen)) fTargetFile = chosen;
        if (Trim(fTargetFile).empty()) {
            MsgError(Owner(), 0, "Nejdříve vyberte cílový soubor", "", false, false);
            return TOpResult::orFailed;
        }
    }
    // A name without a folder, or with a relative one, lies in the current
    // folder, as every relative name the operator gives.
    fTargetFile = ResolveRelativeFile(fTargetFile, StandardFolders().CallDir);
    // A target that cannot be written is told before any service stops.
    if (const std::string problem = CheckBackupTarget(fTargetFile); !problem.empty()) {
        AddFailureLine(problem);
        return Close(TOpResult::orFailed, true);
    }
    // A half-swapped installation is no backup: nothing is packed or stopped.
    if (SwapJournalPresent(fInst.KorviDirName)) {
        AddFailureLine(kUnfinishedSwapText);
        return Close(TOpResult::orFailed, true);
    }
    return TOpResult::orDone;
}

TOpResult TBackupJob::BackupToTarget() {
    AddLogLine(std::string("Spuštěno: ") + WindowActionText(fRequest.action));
    if (const TOpResult checked = CheckBeforeTheOutage(); checked != TOpResult::orDone) return checked;
    std::string fatal;
    const TOpResult ran =
        RunWithServicesRestart(fInst, fStartingVersion, false, [this] { return StoppedPhases(); }, fatal);
    const TOpResult closed = Close(ran, true);
    EndWithFatal(fatal);
    return closed;
}

TOpResult TBackupJob::StoppedPhases() {
    if (const TOpResult stopped = StopServices(); stopped != TOpResult::orDone) return stopped;
    if (fRequest.settings.GBAKBefore) RunGbak();
    // A cancel during gbak ends the backup: nothing is packed.
    if (StopRequested()) return TOpResult::orCancelled;
    const bool portable = !ReadPortableDatabaseSetting() || WritePortableDatabase();
    if (StopRequested()) return TOpResult::orCancelled;
    if (const TOpResult stopped = StopServices(); stopped != TOpResult::orDone) {
        AddLogLine("Záloha se nepovedla!!!");
        return stopped;
    }
    const TOpResult packed = PackBackup(fTargetFile, true);
    // A backup without the portable database it was asked for is not done.
    return packed == TOpResult::orDone && !portable ? TOpResult::orFailed : packed;
}

void TBackupJob::RunGbak() {
    AddLogLine("Provedení Firebird GBAK");
    TFirebirdSysKorvi fb(&Err(), nullptr);
    fb.Cancel = &Cancel();
    fb.InitFirebirdKorvi();
    fb.InitFromConfig(fInst.KorviDirDATAName + SlashesToNative("Data/Server/config.xml"));
    fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB;
    // The backup goes on with the live database; the pane says why it stayed.
    if (!fb.DoDBBak(fb.DBConData().db_filename()) && !fb.RestoredCheckFailure.empty())
        AddLogLine(fb.RestoredCheckFailure);
}

bool TBackupJob::WritePortableDatabase() {
    AddLogLine("Přenosná záloha databáze (gbak -b)...");
    TFirebirdSysKorvi fb(&Err(), nullptr);
    fb.Cancel = &Cancel();
    fb.InitFirebirdKorvi();
    fb.InitFromConfig(fInst.KorviDirDATAName + SlashesToNative("Data/Server/config.xml"));
    fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB | fsoDontHandleError | fsoDontShowOKDone;
    const std::string database = fb.DBConData().db_filename();
    const std::string portable = FbFileNames(database).Portable;
    // The last one goes first: a backup never carries an older database as this one's.
    FsDeleteFile(portable);
    if (!database.empty() && fb.EnsureFirebirdRunning() && fb.DoDBBinDataBackup(nullptr, database, portable) == 1 &&
        FsIsFile(portable)) {
        AppendToLastLogLine("OK");
        return true;
    }
    FsDeleteFile(portable);
    AppendToLastLogLine("chyba");
    AddFailureLine("Chyba: přenosnou zálohu databáze " + portable + " nelze vytvořit, záloha ji neobsahuje.");
    return false;
}

void TBackupJob::ExportRegistryKeys() {
    for (const TRegistryExport& e : BackupRegistryExports())
        ExportRegistryKey(e.key, fInst.KorviDirName + e.file, kRegistryExportTimeoutMs, Err(), Cancel());
}

void TBackupJob::SetUpPack(TArchive& archive, const std::string& root, const std::string& excludeMasks) const {
    SetUpFolderPack(archive, Owner(), root, "*.*", excludeMasks);
    archive.Operation = fOp;
    archive.SetFileSource(fSource);
    if (ReadLzma2BlocksSetting()) archive.Lzma2BlockSize = kLzma2BlockSize;
}

TOpResult TBackupJob::PackBackup(const std::string& targetFile, bool withRegistryExports) {
    std::string excludeMasks = BackupExcludeMasks(fRequest.settings);
    AddLogLine("Nezálohovat: " + excludeMasks);
    const std::string work = BackupTempDir();
    DeleteFilesByMask(work, "*.*", true);
    AddLogLine("Záloha do: " + targetFile);
    AddLogLine("------------");
    // A cancel pressed in an earlier phase ends the backup here: no file
    // the operator asked not to have is written.
    if (StopRequested()) return TOpResult::orCancelled;
    if (withRegistryExports) ExportRegistryKeys();
    if (const TOpResult parts = PackParts(work, excludeMasks); parts != TOpResult::orDone) return parts;
    AddLogLine("3/3 Kompletace zálohy...");
    TArchive outer;
    SetUpPack(outer, work, "");
    if (const TOpResult packed = ArchiveResultOf(MakeBackupErr(outer, Err(), targetFile));
        packed != TOpResult::orDone)
        return packed;
    AppendToLastLogLine("OK");
    AddLogLine("Záloha dokončena...");
    // The file is written, but it is not the whole installation.
    return fFilesLeftOut ? TOpResult::orFailed : TOpResult::orDone;
}

// Both parts are packed at once: the data part is mostly one database
// stream on one core, the program part many small files on the others.
TOpResult TBackupJob::PackParts(const std::string& work, std::string excludeMasks) {
    AddLogLine("1/3 Záloha programů...");
    // The data folder's fixed name leaves the program archive; the list
    // serves the data archive in the same form.
    if (DataInsideProgram(fInst.KorviDirName, fInst.KorviDirDATAName)) excludeMasks += kDataInsideProgramMask;
    TArchive program, data;
    SetUpPack(program, fInst.KorviDirName, excludeMasks);
    SetUpPack(data, fInst.KorviDirDATAName, excludeMasks);
    // Working copies, packed into the backup file (which is flushed) and removed.
    program.Flushed = data.Flushed = false;
    std::vector<TPackJob> parts{{&program, work + kBackupBinArchive}, {&data, work + kBackupDataArchive}};
    auto partDone = [this](size_t part) {
        AppendToLastLogLine("OK");
        if (part == 0) AddLogLine("2/3 Záloha dat...");
    };
    const TOpResult packed = MakeBackupsAtOnce(parts, Err(), partDone);
    // Named where the operator reads, and counted as a problem of the backup.
    for (TArchive* part : {&program, &data})
        for (const auto& [leftOut, listed] : part->FileList().CaseTwinsLeftOut) {
            AddFailureLine(CaseTwinLine(leftOut, listed));
            fFilesLeftOut = true;
        }
    return packed == TOpResult::orFailed ? NotDone() : packed;
}

}  // namespace tresorio
