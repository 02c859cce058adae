// What the restore and the check share: the backup file read, its two parts found and unpacked.
#include "app/backup_reading_job.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "app/backup_job.h"
#include "app/backup_rules.h"
#include "app/restore_common.h"
#include "files/archive.h"
#include "files/file_utils.h"
#include "files/sevenzip_header_check.h"
#include "files/sevenzip_reader.h"
#include "files/staged_tree.h"
#include "files/unpack_set.h"
#include "files/unpack_verdict.h"
#include "framework/name_mask.h"
#include "platform/file_system.h"

namespace tresorio {

namespace {

// The uninstaller files of this computer stay as they are.
constexpr const char* kUninstallerMasks = "unins*.dat;unins00?.exe";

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

// A part read where it lies that failed as damaged, whose bytes no longer
// match the CRC the backup file keeps for them: the backup file is damaged,
// as unpacking it first would have found.
bool TBackupReadingJob::DamagedInBackupFile(size_t part) const {
    return part < fInPlace.size() && !SevenZipStoredItemSound(fBackupFile, fInPlace[part]);
}

}  // namespace tresorio
