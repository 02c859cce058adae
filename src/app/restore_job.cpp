// The restore job: the source settled, the services stopped, the parts staged and swapped in.
#include "app/restore_job.h"

#include <string>
#include <vector>

#include "app/action_outcome.h"
#include "app/backup_list.h"
#include "app/backup_rules.h"
#include "app/discovery.h"
#include "app/file_choosers.h"
#include "app/go_command.h"
#include "app/restore_common.h"
#include "app/services_restart.h"
#include "files/archive.h"
#include "files/file_utils.h"
#include "files/sevenzip_reader.h"
#include "files/staged_tree.h"
#include "files/unpack_verdict.h"
#include "framework/dialogs.h"
#include "framework/operation.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/read_file.h"
#include "platform/text.h"

namespace tresorio {

namespace {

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

}  // namespace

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

void TRestoreJob::RemoveRestoreStaging() {
    // The staging of a swap that could not be rolled back is what rolls it back later.
    if (SwapJournalPresent(fInst.KorviDirName)) return;
    for (const std::string& folder : {fInst.KorviDirDATAName, fInst.KorviDirName}) {
        int sysError = 0;
        if (!RemoveStagingDir(folder, kRestoreStagingDirName, sysError))
            Err().AddError(Owner(), 2, folder + kRestoreStagingDirName + ": " + SysErrorText(sysError));
    }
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

}  // namespace tresorio
