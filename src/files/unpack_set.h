// Several archives unpacked at the same time. A restore unpacks its data part
// (mostly one large database stream) and its program part (many small files)
// together, so the small files are written while the database decodes.
#pragma once
#include <string>
#include <vector>

#include "files/archive_span.h"
#include "files/sevenzip_reader.h"
#include "files/unpack_verdict.h"
#include "framework/err.h"
#include "framework/operation.h"
#include "framework/sender.h"

namespace tresorio {

struct TUnpackJob {
    TArchiveSpan archive;   // the 7z archive: a file, or where it lies inside one
    std::string destDir;    // where its items go; made when missing
    // ";"-separated filters of items that are not written: an entry with "*"
    // or "?" matches the file name without case, any other text a part of
    // the item's path below destDir, written with a leading "/".
    std::string skipMasks;
    bool testOnly = false;  // read and check every item, write nothing (destDir unused)
    bool flushedAfter = false;  // the files are flushed together afterwards (SevenZipReader::WriteBehind)
    SevenZipReaderHooks hooks;  // tests act here in the middle of the unpacking

    int result = 0;          // 1 done, 0 failed, -1 cancelled
    std::string failure;     // why it failed, as the operator reads it
    TUnpackVerdict verdict;  // why it did not end, told apart (damaged, no room, cancelled, ...)
};

// Unpacks every job on a thread of its own under the supervisor of parallel
// work (files/parallel_work.h). The calling thread reports their combined
// progress to the operation's sink (the progress window shows `text`) and
// watches its cancel source; the first job that fails stops the others
// (they end cancelled), a cancel stops all. Done when every job is done,
// cancelled when the operation stopped them before any failed; each failed
// job adds error 2 with its archive and the reason to `err`.
TOpResult UnpackArchivesAtOnce(std::vector<TUnpackJob>& jobs, TErr& err, const std::string& text, Sender sender,
                          const TOperation& op = ProcessOperation());

}  // namespace tresorio
