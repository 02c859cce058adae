// The check of a backup: it reads the backup file and both of its parts
// through, every CRC checked, without touching the installation or its services.
#pragma once
#include <string>
#include <vector>

#include "app/backup_reading_job.h"

namespace tresorio {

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

// "Ověřit zálohu" of the backup list: the check of the entry `name` of
// `folder`, then the verdict in a message box (the information
// kBackupSoundText, or kBackupDamagedText with what was found); a stopped
// check shows no box. Failed for no entry.
// `database`: "Ověřit i databázi", the database checked as well.
TOpResult VerifyListedBackup(TKorviTresorio& installation, const std::string& folder, const std::string& name,
                             bool database = false);

}  // namespace tresorio
