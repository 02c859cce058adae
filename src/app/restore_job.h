// The jobs that read a backup file: the restore and the check.
//
// The restore, after a confirmation: the services stopped, both parts of the
// backup file (read where they lie in it, or unpacked into the working folder
// first when the file compresses them) unpacked at once into
// staging folders inside the data folder and the program folder, and only
// when both are complete the data and then the programs put in place (never
// the uninstaller files of this computer), the product's ini file pointed at
// this computer's data folder, and the services started again however it
// ended - unless a rollback that could not end (a file held past its tries)
// left the installation half restored: the services then stay stopped until
// a later start finishes the rollback. A damaged backup fails before any file of the installation is
// touched. The swap is the one step never cut in half: once the staged trees
// start to move, it finishes (or rolls back on a failure), and a cancel takes
// effect after it. A cancelled restore closes with "Chyba při provádění.".
//
// The check reads the backup file and both of its parts through, every CRC
// checked, without touching the installation or its services.
#pragma once
#include <string>
#include <vector>

#include "app/job.h"
#include "app/window_action.h"
#include "files/archive_span.h"
#include "files/sevenzip_header_check.h"
#include "files/staged_tree.h"

namespace tresorio {

struct TUnpackJob;
struct TUnpackVerdict;

// What the restore and the check share: the two parts of the backup file
// found and unpacked or read through.
class TBackupReadingJob : public TJob {
protected:
    using TJob::TJob;
    // The backup file checked (links followed) and its two parts found:
    // where they lie in it when it stores them as they are (as every backup
    // written here does), else in the working folder, the file unpacked
    // there after its room was measured. The reason when any of it fails.
    TUnpackVerdict UnpackBackupFile(const std::string& source, const std::string& work);
    // Both parts of the backup, unpacked at once into their staging folders
    // (or only read through, `testOnly`). On failure "chyba" goes on the
    // running line and each part that failed gets its line.
    TOpResult UnpackBackupParts(bool testOnly);
    // Where the parts found by UnpackBackupFile lie: the data, the programs.
    TArchiveSpan fDataPart, fBinPart;
    // A part failed because it is damaged (not only unreadable here).
    bool fPartDamaged = false;

private:
    // Both staging folders made for this user alone; failed with its line when one cannot be.
    TOpResult MakeStagingFolders();
    bool FindPartsInPlace(const std::string& source);
    bool DamagedInBackupFile(size_t part) const;

    std::string fBackupFile;
    std::vector<SevenZipStoredItem> fInPlace;  // the parts read where they lie (data, programs), else none
    TUnpackVerdict RoomForParts(const std::vector<TUnpackJob>& jobs);
    void TellFailedParts(const std::vector<TUnpackJob>& jobs);
};

class TRestoreJob : public TBackupReadingJob {
public:
    // `request`: waRestoreFromList restores the entry request.selectedBackup
    // of request.backupDir, any other action request.sourceFile (the file
    // chooser when it is not usable). `swapHook` is where the swap's
    // file-system steps pass (tests fail or cut them there).
    TRestoreJob(TKorviTresorio& installation, const TActionRequest& request,
                const TOperation& operation = ProcessOperation(), TSwapHook swapHook = {});

    // The unpacking once the services are stopped: the backup file into the
    // working folder, both parts staged at once, then put in place and the
    // ini file corrected, with their log lines.
    TOpResult RestoreBackupParts(const std::string& source);

private:
    TOpResult Work() override;
    std::string OutcomeSubject() const override;
    // The source settled: usable, else chosen; then the operator's consent.
    TOpResult SettleSource();
    TOpResult StoppedPhases();
    TOpResult RestoreStagedParts(const std::string& source);
    TOpResult SwapParts(const std::vector<TSwapPart>& parts, bool data, bool programs);
    bool AskRestorePart(const std::string& question);
    void RemoveRestoreStaging();
    TOpResult CorrectStagedKorviIni(const std::string& dataDir, std::string& restored);

    const TActionRequest fRequest;
    const TSwapHook fSwapHook;
    std::string fSource;
};

// With `database` ("Ověřit i databázi", /verify /database) the check goes
// on into the database: once the archive is sound, the database file of the
// data part is unpacked into the private temporary folder (room checked
// first) and validated read-only by the product's Firebird (gfix -v -full -n
// through the server), then deleted. A database that does not validate or
// open fails the check; one that cannot be checked (no Firebird here, no
// server to reach, no room) gives a warning line and leaves the verdict to
// the archive. Neither the live database nor any service is touched.
class TVerifyJob : public TBackupReadingJob {
public:
    TVerifyJob(TKorviTresorio& installation, std::string file, const TOperation& operation = ProcessOperation(),
               bool database = false);
    // The closing line once it ran: sound, damaged, not checked or stopped.
    const std::string& VerdictText() const { return fVerdict; }
    // What the database check said ("" without one).
    const std::string& DatabaseText() const { return fDatabaseText; }

private:
    // Done: sound; failed: damaged or not checked; cancelled.
    TOpResult Work() override;
    std::string OutcomeSubject() const override;
    // The database check of the data part: 1 sound, 0 damaged or not
    // opening, -1 not checked (said as a warning), with its lines.
    int CheckDatabase(const std::string& work);
    int ValidateDatabaseCopies(const std::vector<std::string>& copies, const std::string& folder);

    const std::string fFile;
    const bool fDatabase;
    std::string fVerdict;
    std::string fDatabaseText;
};

// A restore's swap left unfinished (the program was killed, or its rollback
// failed) is rolled back: with the services stopped as for a restore, every
// entry goes back where it was. Every start of an action and of the window
// runs it. Done when there was none or it is rolled back; failed when one
// remains, and then the services stay stopped while the installation is
// half restored (the pane and the TErr say which entry keeps it so). The
// rollback, once begun, is never cut.
class TRecoverJob : public TJob {
public:
    TRecoverJob(TKorviTresorio& installation, TSwapHook swapHook = {},
                const TOperation& operation = ProcessOperation());

private:
    TOpResult Work() override;
    // Named only when there was a swap to roll back.
    std::string OutcomeSubject() const override;
    TOpResult StoppedPhases();

    const TSwapHook fSwapHook;
    bool fFound = false;  // an unfinished swap was there
    bool fToldHalfRestored = false;  // its rollback could not end: said with the entry that keeps it so
};

// "Ověřit zálohu" of the backup list: the check of the entry `name` of
// `folder`, then the verdict in a message box (the information
// kBackupSoundText, or kBackupDamagedText with what was found); a stopped
// check shows no box. Failed for no entry.
// `database`: "Ověřit i databázi", the database checked as well.
TOpResult VerifyListedBackup(TKorviTresorio& installation, const std::string& folder, const std::string& name,
                             bool database = false);

// Unpacks `archiveFile` into `destFolder`, leaving out the items that
// `skipMasks` (";"-separated) name; the reasons go to `owner`'s TErr. Done
// only when complete; `verdict` gets why it did not end, when asked.
TOpResult UnpackArchive(TKorviTresorio& owner, const std::string& destFolder, const std::string& archiveFile,
                   const std::string& skipMasks, TUnpackVerdict* verdict = nullptr);

}  // namespace tresorio
