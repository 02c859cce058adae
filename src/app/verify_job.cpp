// The check of a backup file, and the check of an entry of the backup list.
#include "app/verify_job.h"

#include "app/action_outcome.h"
#include "app/backup_list.h"
#include "app/go_command.h"
#include "app/restore_common.h"
#include "files/file_utils.h"
#include "files/unpack_verdict.h"
#include "framework/dialogs.h"

namespace tresorio {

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
