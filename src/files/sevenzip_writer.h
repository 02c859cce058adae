// Our 7z writer: packs a list of files into a non-solid 7z archive (one folder
// per non-empty file, LZMA like 7-Zip's level 3, the x86 filter for executable
// modules, incompressible files stored; large files optionally in LZMA2
// blocks, several compressed at once), compressing on a pool of worker
// threads while the archive is written in list order. All events arrive on the
// calling thread. The archive is built under a temporary name beside the
// target, flushed to disk and renamed over the target only when complete; on
// failure or cancel the temporary file is removed and an existing target is
// left as it was.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/file_source.h"
#include "files/pack_memory.h"
#include "files/sevenzip_lzma.h"
#include "files/sevenzip_status.h"
#include "platform/file_mode.h"

namespace tresorio {

// The permission bits of every archive written: its owner's alone.
constexpr uint32_t kArchiveFileMode = kModeOwnerOnly;

struct SevenZipSource {
    std::string path;        // the file to read
    std::string storedName;  // its name inside the archive ("/" between folders)
    std::string linkTarget;  // when set, the item is a symbolic link with this text (path is not read)
};

// Receives the writer's events on the calling thread.
class SevenZipWriteEvents {
public:
    virtual ~SevenZipWriteEvents() = default;
    // Once, before any data: the total number of bytes to pack.
    virtual void OnTotal(uint64_t totalBytes) = 0;
    // As packing goes on; answer false to cancel.
    virtual bool OnProgress(const std::string& file, uint64_t doneTotal, uint64_t doneFile) = 0;
};

struct SevenZipWriterOptions {
    unsigned threads = 0;                     // worker threads; 0 = one per usable core
    size_t windowFiles = 65536;               // files compressed ahead of the one being written
    size_t bufferLimit = 32u << 20;           // bytes of finished output waiting to be written
    double storeRatio = 0.98;                 // store when LZMA does not get below this share
    std::string sfxModule;                    // when set, this file is written in front of the archive
    uint32_t progressIntervalMs = 50;         // least time between two OnProgress calls
    SevenZipLzmaTuning tuning;                // LZMA match finder settings
    // 0: every file is one LZMA stream. Otherwise a file of at least three
    // such blocks (executables aside) is LZMA2 in blocks of this many bytes,
    // each restarting the dictionary, compressed on every core at once and
    // decodable each on its own; readers older than LZMA2 cannot open it.
    size_t lzma2BlockSize = 0;
    // Executables (x86 filter): liblzma is slowest against 7-Zip on machine
    // code, where a shallower search keeps the pace for about 2% more output.
    SevenZipLzmaTuning exeTuning{32, 4};
    TFileSource* source = nullptr;            // where the files are read; nullptr = the file system
    // The memory budget the coders and blocks in work share (files/pack_memory.h);
    // nullptr = the one of the whole process.
    TPackMemory* memory = nullptr;
    // The finished archive reaches the disk before it is put in place. A
    // working copy that is packed into another file and removed needs not.
    bool flushed = true;
    // Where a test plays the disk the archive goes to: the system error a
    // write at `offset` (bytes of the archive written before it) fails with,
    // 0 to write it (a disk that fills part way, a failing medium).
    std::function<int(uint64_t offset)> writeFault;
};

class SevenZipWriter {
public:
    explicit SevenZipWriter(SevenZipWriterOptions options = {});

    // Packs `sources` into `archivePath`. Returns 1 when written, 0 on failure,
    // -1 when cancelled; `status` tells the library error number and the
    // system error of a failed file access.
    int Write(const std::string& archivePath, const std::vector<SevenZipSource>& sources,
              SevenZipWriteEvents& events, SevenZipStatus& status);

private:
    SevenZipWriterOptions fOptions;
};

}  // namespace tresorio
