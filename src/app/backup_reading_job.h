// What the jobs that read a backup file (the restore and the check) share.
#pragma once
#include <string>
#include <vector>

#include "app/job.h"
#include "files/archive_span.h"
#include "files/sevenzip_header_check.h"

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

// Unpacks `archiveFile` into `destFolder`, leaving out the items that
// `skipMasks` (";"-separated) name; the reasons go to `owner`'s TErr. Done
// only when complete; `verdict` gets why it did not end, when asked.
TOpResult UnpackArchive(TKorviTresorio& owner, const std::string& destFolder, const std::string& archiveFile,
                   const std::string& skipMasks, TUnpackVerdict* verdict = nullptr);

}  // namespace tresorio
