// The restore job, after a confirmation: the services stopped, both parts of the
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
#pragma once
#include <string>
#include <vector>

#include "app/backup_reading_job.h"
#include "app/window_action.h"
#include "files/staged_tree.h"

namespace tresorio {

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

}  // namespace tresorio
