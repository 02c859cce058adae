// The restore job, the check of a backup and what they share.
#include <algorithm>
#include <cstdint>
#include <map>

#include "app/action_outcome.h"
#include "app/backup_list.h"
#include "app/backup_job.h"
#include "app/backup_rules.h"
#include "app/discovery.h"
#include "app/go_command.h"
#include "app/file_choosers.h"
#include "app/restore_job.h"
#include "app/services_restart.h"
#include "files/archive.h"
#include "files/file_utils.h"
#include "files/sevenzip_header_check.h"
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
    return folder + kRestoreStagingDirName + kPathDelimiter + part;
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

TOpResult UnpackArchive(TKorviTresorio& owner, const std::string& destFolder, const std::string& archiveFile,
                        const std::string& skipMasks, TUnpackVerdict* verdict) {
    TArchive archive;
    archive.OwnerWin = &owner;
    archive.FileList().ContainSkipList() = SplitMaskText(skipMasks, false);
    archive.RestoreBackupOptions = 0;
    archive.CommonBackupOptions = 0;
    const TOpResult result = ArchiveResultOf(RestoreBackupErr(archive, owner.ErrLink(), archiveFile, destFolder));
    if (verdict) {
        *verdict = VerdictOfStatus(archive.LastStatus, archiveFile);
        if (result != TOpResult::orDone && verdict->Ok()) verdict->cause = TUnpackCause::ucDamaged;
    }
    return result;
}

// Both parts stored as they are in the backup file are read where they lie:
// one pass over their bytes, nothing copied out. A part stored twice is the
// later one, as unpacking the file would leave it.
bool TBackupReadingJob::FindPartsInPlace(const std::string& source) {
    std::vector<SevenZipStoredItem> items;
    fInPlace.clear();
    if (!SevenZipStoredItems(source, items)) return false;
    auto find = [&](const char* part, TArchiveSpan& span) {
        auto it = std::find_if(items.rbegin(), items.rend(), [&](const SevenZipStoredItem& i) { return i.name == part; });
        if (it == items.rend()) return false;
        span = TArchiveSpan(source);
        span.offset = it->offset;
        span.size = it->size;
        span.name = source + kPathDelimiter + part;
        fInPlace.push_back(*it);
        return true;
    };
    if (find(kBackupDataArchive, fDataPart) && find(kBackupBinArchive, fBinPart)) return true;
    fInPlace.clear();
    return false;
}

// A part read where it lies that failed as damaged, whose bytes no longer
// match the CRC the backup file keeps for them: the backup file is damaged,
// as unpacking it first would have found.
bool TBackupReadingJob::DamagedInBackupFile(size_t part) const {
    return part < fInPlace.size() && !SevenZipStoredItemSound(fBackupFile, fInPlace[part]);
}

TUnpackVerdict TBackupReadingJob::UnpackBackupFile(const std::string& source, const std::string& work) {
    fBackupFile = source;
    TUnpackVerdict v = CheckBackupSource(source);
    if (v.Ok() && FindPartsInPlace(source)) return v;
    // Another tool's file, which compresses the parts: unpacked first.
    fDataPart = work + kBackupDataArchive;
    fBinPart = work + kBackupBinArchive;
    uint64_t bytes = 0;
    if (v.Ok() && SevenZipReader::UnpackedSize(source, bytes)) v = CheckRoom(work, bytes);
    if (v.Ok()) UnpackArchive(fInst, work, source, "", &v);
    if (v.Ok()) v = PartsPresent(work);
    return v;
}

void TRestoreJob::RemoveRestoreStaging() {
    // The staging of a swap that could not be rolled back is what rolls it back later.
    if (SwapJournalPresent(fInst.KorviDirName)) return;
    for (const std::string& folder : {fInst.KorviDirDATAName, fInst.KorviDirName}) {
        int sysError = 0;
        if (!RemoveStagingDir(folder, kRestoreStagingDirName, sysError))
            Err().AddError(Owner(), 2, folder + kRestoreStagingDirName + ": " + SysErrorText(sysError));
    }
}

// The staging folders are ours alone: nobody can plant a link in them.
TOpResult TBackupReadingJob::MakeStagingFolders() {
    for (const std::string& folder : {fInst.KorviDirDATAName, fInst.KorviDirName}) {
        int sysError = 0;
        if (MakePrivateStagingDir(folder, sysError)) continue;
        AppendToLastLogLine("chyba");
        AddFailureLine("Chyba: složku " + folder + kRestoreStagingDirName + " nelze vytvořit jen pro tohoto uživatele (" +
                   SysErrorText(sysError) + ").");
        return TOpResult::orFailed;
    }
    return TOpResult::orDone;
}

TOpResult TBackupReadingJob::UnpackBackupParts(bool testOnly) {
    // The staging folder's own name is never written, so no part can reach
    // into the other's staging.
    const std::string selfMask = RestoreStagingMask();
    std::vector<TUnpackJob> jobs(2);
    jobs[0].archive = fDataPart;
    jobs[0].destDir = StagingOf(fInst.KorviDirDATAName, "KorviData");
    jobs[0].skipMasks = selfMask;
    jobs[1].archive = fBinPart;
    jobs[1].destDir = StagingOf(fInst.KorviDirName, "KorviBin");
    jobs[1].skipMasks = selfMask + ";" + kUninstallerMasks;
    for (TUnpackJob& job : jobs) {
        job.testOnly = testOnly;
        job.flushedAfter = !testOnly;  // the swap flushes the staged trees first
    }
    if (!testOnly) {
        if (const TOpResult made = MakeStagingFolders(); made != TOpResult::orDone) return made;
        const TUnpackVerdict room = RoomForParts(jobs);
        if (!room.Ok()) {
            AppendToLastLogLine("chyba");
            AddFailureLine(UnpackVerdictLine(room, ""));
            return TOpResult::orFailed;
        }
    }
    if (UnpackArchivesAtOnce(jobs, Err(), testOnly ? "Kontrola zálohy" : "Příprava zálohy", Owner(), fOp) ==
        TOpResult::orDone)
        return TOpResult::orDone;
    AppendToLastLogLine("chyba");
    TellFailedParts(jobs);
    return NotDone();
}

// Each part that failed on its own gets its line, the data part first;
// parts stopped because another failed say nothing, and a cancel is said once.
void TBackupReadingJob::TellFailedParts(const std::vector<TUnpackJob>& jobs) {
    const char* const parts[] = {"KorviData", "KorviBin"};
    bool anyFailed = false;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].result != 0) continue;
        anyFailed = true;
        if (jobs[i].verdict.cause == TUnpackCause::ucDamaged) fPartDamaged = true;
        if (jobs[i].verdict.cause == TUnpackCause::ucDamaged && DamagedInBackupFile(i))
            AddFailureLine(UnpackVerdictLine(jobs[i].verdict, SourceWhat(fBackupFile)));
        else
            AddFailureLine(UnpackVerdictLine(jobs[i].verdict, std::string("část zálohy ") + parts[i]));
    }
    if (!anyFailed) {
        TUnpackVerdict cancelled;
        cancelled.cause = TUnpackCause::ucCancelled;
        AddLogLine(UnpackVerdictLine(cancelled, ""));
    }
}

// Whether the folders the parts go to have room for them, staged beside
// what they replace; parts on one volume count together. A part whose size
// cannot be read is left for its unpacking to judge.
TUnpackVerdict TBackupReadingJob::RoomForParts(const std::vector<TUnpackJob>& jobs) {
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
        Err().AddError(Owner(), 145, volume, false, false);
        return CheckRoom(need.first, bytes);
    }
    return {};
}

// The questions of the operator's restore mode, all asked before anything
// is moved: whether to restore each part.
bool TRestoreJob::AskRestorePart(const std::string& question) {
    return !fRequest.userRestoreMode || MsgBoxYN(Owner(), question, true);
}

// Points the staged korvi.ini at this computer's data folder before the
// swap, so that it moves in already corrected; `restored` gets it as the
// backup had it (for its copy). A restored program that would point at
// another computer's data is no finished restore: a failed write fails it,
// before anything is moved.
TOpResult TRestoreJob::CorrectStagedKorviIni(const std::string& dataDir, std::string& restored) {
    const std::string ini = StagingOf(fInst.KorviDirName, "KorviBin") + kPathDelimiter + kKorviIniName;
    if (!FsFileExists(ini)) return TOpResult::orDone;  // a backup without one: nothing to point elsewhere
    {
        // Closed before the file is written: Windows replaces no file that is open.
        int sysError = 0;
        TReadFile file;
        char buf[4096];
        int64_t n = 0;
        if (file.Open(ini, sysError))
            while ((n = file.Read(buf, sizeof buf, sysError)) > 0) restored.append(buf, static_cast<size_t>(n));
    }
    std::string error;
    if (WriteKorviUserDataDirectory(ini, dataDir, &error)) return TOpResult::orDone;
    Err().AddError(Owner(), 2, ini + ": " + error);
    return TOpResult::orFailed;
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
    // No rollback ran and none failed: the swap stopped before its first move.
    if (r.rollbackFile.empty() && !r.cut) return line + "; instalace nebyla změněna.";
    if (r.rollbackFile.empty()) return line + "; obnova byla přerušena, vrátí ji příští spuštění programu.";
    return line + "; obnovu nelze vrátit (" + r.rollbackFile + ": " + SysErrorText(r.rollbackError) +
           "), vrátí ji příští spuštění programu.";
}

// A swap whose rollback could not end leaves the installation part old,
// part new: said in the pane, in the TErr (the window's box, the event
// log's reason), with the entry that keeps it so and what finishes it.
// False, and nothing said, when the installation is not left so.
static bool TellHalfRestored(TKorviTresorio& inst, const TSwapResult& r) {
    if (!SwapLeftMixed(inst.KorviDirName) || r.rollbackFile.empty()) return false;
    std::string cause;
    if (IsFileInUseError(r.rollbackError))
        cause = "soubor " + r.rollbackFile + " drží otevřený jiný program";
    else if (r.rollbackNameTaken)
        cause = "položku " + r.rollbackFile +
                " nelze vrátit na místo, její jméno už nese jiná položka (nejspíš se liší jen velikostí písmen)";
    else
        cause = "položku " + r.rollbackFile + " nelze vrátit na místo (" + SysErrorText(r.rollbackError) + ")";
    const std::string text = "instalace zůstala napůl obnovená, služby Korvi proto nebyly spuštěny: " + cause +
                             "; vrácení obnovy dokončí příští spuštění programu.";
    inst.AddLogLine("Chyba: " + text);
    inst.ErrLink().AddError(&inst, 2, " " + text);
    return true;
}

// Steps 1/3 to 3/3 and the ini correction. The swap of 2/3 and 3/3 is one:
// the installation ends all old or all new.
TOpResult TRestoreJob::RestoreStagedParts(const std::string& source) {
    AddLogLine("1/3 Příprava zálohy...");
    const std::string work = BackupTempDir();
    const TUnpackVerdict unpacked = UnpackBackupFile(source, work);
    if (!unpacked.Ok()) {
        AppendToLastLogLine("chyba");
        AddFailureLine(UnpackVerdictLine(unpacked, SourceWhat(source)));
        return TOpResult::orFailed;
    }
    if (const TOpResult parts = UnpackBackupParts(false); parts != TOpResult::orDone) return parts;
    const bool data = AskRestorePart("Obnovit data"), programs = AskRestorePart("Obnovit programovou část");
    std::vector<TSwapPart> parts;
    if (data) parts.push_back({fInst.KorviDirDATAName, "KorviData", fDataPart});
    if (programs) parts.push_back({fInst.KorviDirName, "KorviBin", fBinPart});
    std::string restoredIni;
    if (programs && CorrectStagedKorviIni(fInst.KorviDirDATAName, restoredIni) != TOpResult::orDone) {
        AppendToLastLogLine("chyba");
        return TOpResult::orFailed;
    }
    // The swap is the one step never cut in half: a cancel from here on
    // takes effect after it.
    if (StopRequested()) {
        AppendToLastLogLine("chyba");
        return TOpResult::orCancelled;
    }
    if (const TOpResult swapped = SwapParts(parts, data, programs); swapped != TOpResult::orDone) return swapped;
    if (!programs || restoredIni.empty()) return TOpResult::orDone;
    AddLogLine("Oprava aktuálního adresáře s daty v korvi.ini");
    int sysError = 0;
    FsWriteFileWhole(fInst.KorviDirName + "korvi." + NameOfPath(source) + ".ini", restoredIni, sysError);
    return TOpResult::orDone;
}

// The staged parts moved in, data first; once begun, never cut.
TOpResult TRestoreJob::SwapParts(const std::vector<TSwapPart>& parts, bool data, bool programs) {
    TIgnoreCancelScope theSwapIsNeverCut;
    TStagedSwap swap(fInst.KorviDirName, parts, fSwapHook);
    TSwapResult r;
    if (!parts.empty() && !swap.Prepare(r)) {
        AppendToLastLogLine("chyba");
        AddFailureLine(SwapFailureLine(r));
        return TOpResult::orFailed;
    }
    AppendToLastLogLine("OK");
    AddLogLine("2/3 Obnova dat...");
    if (data && !swap.MovePart(0, r)) {
        AppendToLastLogLine("chyba");
        AddFailureLine(SwapFailureLine(r));
        TellHalfRestored(fInst, r);
        return TOpResult::orFailed;
    }
    AppendToLastLogLine(data ? "OK" : "Vynecháno");
    AddLogLine("3/3 Obnova programů...");
    if ((programs && !swap.MovePart(data ? 1 : 0, r)) || (!parts.empty() && !swap.Finish(r))) {
        AppendToLastLogLine("chyba");
        AddFailureLine(SwapFailureLine(r));
        TellHalfRestored(fInst, r);
        return TOpResult::orFailed;
    }
    // The moves filled folders that were there before: they get their
    // stored times again, as an unpacking over them would leave them.
    for (const TSwapPart& part : parts) SevenZipReader::RestoreFolderTimes(part.archive, part.target);
    AppendToLastLogLine(programs ? "OK" : "Vynecháno");
    return TOpResult::orDone;
}

TOpResult TRestoreJob::RestoreBackupParts(const std::string& source) {
    // A swap that could not be rolled back keeps its staging and journal:
    // nothing new goes over it.
    if (SwapJournalPresent(fInst.KorviDirName)) {
        AddFailureLine(kUnfinishedSwapText);
        return TOpResult::orFailed;
    }
    // What a killed unpacking left goes first; this run's staging goes however it ends.
    RemoveRestoreStaging();
    const TOpResult result = RestoreStagedParts(source);
    RemoveRestoreStaging();
    return result;
}

TRecoverJob::TRecoverJob(TKorviTresorio& installation, TSwapHook swapHook, const TOperation& operation)
    : TJob(installation, operation), fSwapHook(std::move(swapHook)) {}

TOpResult TRecoverJob::Work() {
    if (fInst.KorviDirName.empty() || !SwapJournalPresent(fInst.KorviDirName)) return TOpResult::orDone;
    fFound = true;
    // Rolled back, never completed: the old installation is the one the shop ran on.
    AddLogLine("Nalezena nedokončená obnova zálohy: instalace se vrátí do stavu před obnovou.");
    std::string fatal;
    const TOpResult result =
        RunWithServicesRestart(fInst, fStartingVersion, true, [this] { return StoppedPhases(); }, fatal);
    if (result != TOpResult::orDone && !fToldHalfRestored) AddFailureLine(kUnfinishedSwapText);
    EndWithFatal(fatal);
    return result;
}

std::string TRecoverJob::OutcomeSubject() const {
    return fFound ? ActionSubject("Vrácení nedokončené obnovy zálohy", fInst.KorviDirName) : "";
}

TOpResult TRecoverJob::StoppedPhases() {
    if (const TOpResult stopped = StopServices(); stopped != TOpResult::orDone) return stopped;
    // A rollback, once begun, is never cut.
    TIgnoreCancelScope theRollbackIsNeverCut;
    TSwapResult r;
    if (RecoverSwap(fInst.KorviDirName, r, fSwapHook) > 0) {
        AddLogLine("Instalace vrácena do stavu před obnovou.");
        return TOpResult::orDone;
    }
    fToldHalfRestored = TellHalfRestored(fInst, r);
    if (!fToldHalfRestored) AddFailureLine("Chyba: " + r.rollbackFile + ": " + SysErrorText(r.rollbackError));
    return TOpResult::orFailed;
}

TRestoreJob::TRestoreJob(TKorviTresorio& installation, const TActionRequest& request, const TOperation& operation,
                         TSwapHook swapHook)
    : TBackupReadingJob(installation, operation), fRequest(request), fSwapHook(std::move(swapHook)) {}

std::string TRestoreJob::OutcomeSubject() const { return ActionSubject(WindowActionText(fRequest.action), fSource); }

TOpResult TRestoreJob::SettleSource() {
    if (fRequest.action == waRestoreFromList) {
        if (fRequest.selectedBackup.empty()) {
            MsgError(Owner(), 0, "Nejdříve zvolte zálohu", "", false, false);
            return TOpResult::orFailed;
        }
        fSource = BackupFilePath(fRequest.backupDir, fRequest.selectedBackup);
    } else {
        fSource = fRequest.sourceFile;
    }
    if (!SourceUsable(fSource)) {
        std::string chosen;
        if (ChooseRestoreSourceFile(fInst, fRequest, chosen)) fSource = chosen;
        if (!SourceUsable(fSource)) {
            MsgError(Owner(), 0, UnusableSourceText(fSource), "", false, false);
            return TOpResult::orFailed;
        }
    }
    // The operator confirms knowing which file replaces the installation;
    // the line stays when the restore is declined.
    AddLogLine(RestoreSourceLine(fSource));
    if (!MsgBoxYN(Owner(), "Touto akcí budou všechna aktuální data ztracena a nahrazena zálohou.\r\nPokračovat?", true,
                  "Upozornění"))
        return TOpResult::orCancelled;
    return TOpResult::orDone;
}

TOpResult TRestoreJob::StoppedPhases() {
    if (const TOpResult stopped = StopServices(); stopped != TOpResult::orDone) return stopped;
    return RestoreBackupParts(fSource);
}

TOpResult TRestoreJob::Work() {
    if (const TOpResult settled = SettleSource(); settled != TOpResult::orDone) return settled;
    AddLogLine(std::string("Spuštěno: ") + WindowActionText(fRequest.action));
    // The installation is found again before the services start, so a
    // restored version that needs the other Firebird gets it.
    std::string fatal;
    const TOpResult ran =
        RunWithServicesRestart(fInst, fStartingVersion, true, [this] { return StoppedPhases(); }, fatal);
    const TOpResult closed = Close(ran, false);
    EndWithFatal(fatal);
    return closed;
}

TVerifyJob::TVerifyJob(TKorviTresorio& installation, std::string file, const TOperation& operation, bool database)
    : TBackupReadingJob(installation, operation), fFile(std::move(file)), fDatabase(database) {}

std::string TVerifyJob::OutcomeSubject() const {
    return ActionSubject(fDatabase ? kVerifyDatabaseMenuText : kVerifyBackupMenuText, fFile);
}

TOpResult TVerifyJob::Work() {
    AddLogLine("Kontrola zálohy: " + fFile);
    const std::string work = FreshBackupTempDir();
    const std::string of = fDatabase ? "/3 " : "/2 ";
    bool sound = false, damaged = false;
    AddLogLine("1" + of + "Rozbalení zálohy...");
    const TUnpackVerdict unpacked = UnpackBackupFile(fFile, work);
    if (!unpacked.Ok()) {
        AppendToLastLogLine("chyba");
        // A cancel is said once, by the closing line.
        if (unpacked.cause != TUnpackCause::ucCancelled) AddFailureLine(UnpackVerdictLine(unpacked, SourceWhat(fFile)));
        damaged = unpacked.cause == TUnpackCause::ucDamaged;
    } else {
        AppendToLastLogLine("OK");
        AddLogLine("2" + of + "Kontrola částí zálohy...");
        sound = UnpackBackupParts(true) == TOpResult::orDone;
        if (sound) AppendToLastLogLine("OK");
        // In a test nothing is written: what stops it is the backup, a
        // method this program cannot read, or a cancel.
        damaged = !sound && fPartDamaged;
    }
    // The bytes are those packed; whether they make a database that opens is Firebird's to say.
    if (sound && fDatabase && !CancelWasRaised() && CheckDatabase(work) == 0) sound = false, damaged = true;
    DeleteFolderTree(work, true);
    // A check the operator stopped says so rather than calling the backup damaged.
    const bool cancelled = unpacked.cause == TUnpackCause::ucCancelled || CancelWasRaised();
    const TOpResult result = sound ? TOpResult::orDone : cancelled ? TOpResult::orCancelled : TOpResult::orFailed;
    fVerdict = sound ? kBackupSoundText
               : cancelled ? kActionCancelledText
               : damaged   ? kBackupDamagedText
                           : kBackupNotCheckedText;
    AddLogLine(fVerdict);
    return result;
}

TOpResult VerifyListedBackup(TKorviTresorio& inst, const std::string& folder, const std::string& name, bool database) {
    if (name.empty()) return TOpResult::orFailed;
    TVerifyJob job(inst, BackupFilePath(folder, name), ProcessOperation(), database);
    const TOpResult result = job.Run();
    // What was found follows the verdict in the same box.
    const std::string found = inst.ErrLink().EStr();
    inst.ErrLink().ClearError();
    const std::string db = job.DatabaseText().empty() ? "" : "\r\n" + job.DatabaseText();
    if (result == TOpResult::orDone) MsgInfo(&inst, kBackupSoundText + db);
    if (result == TOpResult::orFailed)
        MsgError(&inst, 0, job.VerdictText() + db + (found.empty() ? "" : "\r\n" + found), "", false, false);
    return result;
}

}  // namespace tresorio
