// Our 7z reader over libarchive: extracts every item of a 7z archive (any
// method 7-Zip writes, solid or not) below a target folder. Each file is
// written under a temporary name in its folder and renamed over the old file
// only when complete, so a damaged archive never leaves a truncated file in
// place of a good one. Items that would leave the target folder are refused
// (SevenZipTargetPath), and every folder below the target is entered through
// an open handle, never through a symbolic link. Events arrive on the calling
// thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "files/archive_span.h"
#include "files/sevenzip_paths.h"
#include "files/sevenzip_status.h"

namespace tresorio {

class SevenZipExtractEvents {
public:
    virtual ~SevenZipExtractEvents() = default;
    // Once, before any data: the number of bytes the progress positions count
    // towards (the archive's size; positions are archive bytes consumed).
    virtual void OnTotal(uint64_t totalBytes) = 0;
    // As extraction goes on; answer false to cancel.
    virtual bool OnProgress(const std::string& file, uint64_t doneTotal, uint64_t doneFile) = 0;
    // Whether to write the item whose full target path is `target`.
    virtual bool OnDoExtract(const std::string& target) = 0;
    // `target` exists: whether to replace it.
    virtual bool OnOverwrite(const std::string& target) = 0;
};

// Points where a test can act in the middle of an extraction (swap a folder
// for a link while a file is written, and the like).
struct SevenZipReaderHooks {
    std::function<void(const std::string& target)> afterBlock;  // after each block of a file is written
    // The disk the items go to: the system error the write of a block of
    // `target` fails with, 0 to write it (a disk that fills part way).
    std::function<int(const std::string& target)> writeFault;
};

class SevenZipReader {
public:
    SevenZipReader() = default;
    explicit SevenZipReader(SevenZipReaderHooks hooks) : fHooks(std::move(hooks)) {}

    // Extracts `archivePath` (a whole file, or an archive lying inside
    // another file) into `destDir`. Returns 1 when done, 0 on
    // failure, -1 when cancelled (by OnProgress or Cancel); `status` tells the
    // library error number and the system error of a failed file access.
    int Extract(const TArchiveSpan& archivePath, const std::string& destDir, SevenZipExtractEvents& events,
                SevenZipStatus& status);

    // Reads every item of `archivePath` without writing anything: each
    // file's data is decoded and its CRC checked, each name and link checked
    // as Extract would. The same results; OnDoExtract and OnOverwrite are
    // not called.
    int Test(const TArchiveSpan& archivePath, SevenZipExtractEvents& events, SevenZipStatus& status);

    // Makes a running Extract stop at its next step (callable from the events).
    void Cancel() { fCancel = true; }

    // The files Extract writes are flushed together afterwards: each is
    // handed on to the disk while it is written (TAtomicFile::WriteBehind).
    void WriteBehind(bool on) { fWriteBehind = on; }

    // The bytes the items of `archivePath` take when unpacked, as its header
    // tells them (nothing is decoded). False when it cannot be read as 7z.
    static bool UnpackedSize(const TArchiveSpan& archivePath, uint64_t& bytes);

    // The items of `archivePath` by their cleaned relative names ("a/b"),
    // the folders on their way included, as an unpacking would make them
    // (a later item of a name replaces an earlier one). False when it cannot
    // be read as 7z or an item would be refused.
    static bool ListItems(const TArchiveSpan& archivePath, std::map<std::string, SevenZipItemKind>& items);

    // Gives the folders below `destDir` the times the folder items of
    // `archivePath` store (as Extract gives them at its end), for folders
    // that were filled again after it. False when it cannot be read as 7z
    // or an item would be refused.
    static bool RestoreFolderTimes(const TArchiveSpan& archivePath, const std::string& destDir);

    // "libarchive 3.6.2 ..." for the log.
    static std::string LibraryVersion();

private:
    int Run(const TArchiveSpan& archivePath, const std::string& destDir, SevenZipExtractEvents& events,
            SevenZipStatus& status, bool testOnly);
    std::atomic<bool> fCancel{false};
    bool fWriteBehind = false;
    SevenZipReaderHooks fHooks;
};

}  // namespace tresorio
