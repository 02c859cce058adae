// The bytes of an archive handed to libarchive through its read callbacks
// over one file opened by the platform (a wide open on Windows, where the
// library's own open of a name would read it in the ANSI code page): the
// whole file, or the stretch of one that an archive stored inside another
// takes, every read and seek kept within it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/archive_span.h"
#include "platform/read_file.h"

struct archive;

namespace tresorio {

class TSevenZipInput {
public:
    explicit TSevenZipInput(const TArchiveSpan& span);
    TSevenZipInput(const TSevenZipInput&) = delete;
    TSevenZipInput& operator=(const TSevenZipInput&) = delete;

    // Opens the file; false with the system's reason in `why`.
    bool Open(std::string& why);
    // Gives `a` its callbacks over this source and opens it; the library's
    // result (ARCHIVE_OK when it reads as an archive). The source outlives `a`.
    int OpenArchive(archive* a);

private:
    static int64_t Read(archive* a, void* data, const void** out);
    static int64_t Seek(archive* a, void* data, int64_t offset, int whence);
    static int64_t Skip(archive* a, void* data, int64_t request);

    TReadFile fFile;
    const TArchiveSpan fSpan;
    uint64_t fOffset = 0, fSize = 0;
    uint64_t fPos = 0;
    std::vector<uint8_t> fBuffer;
};

}  // namespace tresorio
