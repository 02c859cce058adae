/*
 * Keeps a read position relative to the start of the span and adds the span's offset only when
 * reading the file. Open must come first: it opens the handle and, for a whole file, sets the size
 * the callbacks take as their end. OpenArchive then registers the callbacks, which libarchive
 * calls with this object as their data, so they share its position and buffer.
 */
#include "files/sevenzip_input.h"

#include <archive.h>

#include <algorithm>
#include <cstdio>

#include "platform/last_error.h"

namespace tresorio {

TSevenZipInput::TSevenZipInput(const TArchiveSpan& span)
    : fSpan(span), fOffset(span.offset), fSize(span.size), fBuffer(256u << 10) {}

bool TSevenZipInput::Open(std::string& why) {
    int sysError = 0;
    TReadInfo info;
    if (!fFile.Open(fSpan.path, sysError) || !fFile.Info(info, sysError)) {
        why = SystemErrorMessage(sysError);
        return false;
    }
    // A whole file ends where the file does: the library seeks from its end.
    if (fSpan.Whole()) fSize = info.size;
    return true;
}

int TSevenZipInput::OpenArchive(archive* a) {
    archive_read_set_read_callback(a, [](archive* x, void* d, const void** out) -> la_ssize_t {
        return static_cast<la_ssize_t>(Read(x, d, out));
    });
    archive_read_set_seek_callback(a, [](archive* x, void* d, la_int64_t offset, int whence) -> la_int64_t {
        return Seek(x, d, offset, whence);
    });
    archive_read_set_skip_callback(a, [](archive* x, void* d, la_int64_t request) -> la_int64_t {
        return Skip(x, d, request);
    });
    // Must precede the open call, which already reads through the callbacks.
    archive_read_set_callback_data(a, this);
    return archive_read_open1(a);
}

int64_t TSevenZipInput::Read(archive* a, void* data, const void** out) {
    auto* self = static_cast<TSevenZipInput*>(data);
    *out = self->fBuffer.data();
    // The position never passes the size, so this unsigned difference cannot wrap.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(self->fBuffer.size(), self->fSize - self->fPos));
    // Zero tells libarchive that the data has ended.
    if (want == 0) return 0;
    int sysError = 0;
    const int64_t got = self->fFile.ReadAt(self->fBuffer.data(), want, self->fOffset + self->fPos, sysError);
    if (got < 0) {
        archive_set_error(a, sysError, "%s", SystemErrorMessage(sysError).c_str());
        return -1;
    }
    self->fPos += static_cast<uint64_t>(got);
    return got;
}

int64_t TSevenZipInput::Seek(archive*, void* data, int64_t offset, int whence) {
    auto* self = static_cast<TSevenZipInput*>(data);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<int64_t>(self->fPos)
                                              : static_cast<int64_t>(self->fSize);
    // Refuses a target before the span's start: with size 100, SEEK_END and -30 give 70, while
    // -101 fails. A target past the end stops at the end.
    if (offset < -base) return ARCHIVE_FATAL;
    self->fPos = std::min<uint64_t>(static_cast<uint64_t>(base + offset), self->fSize);
    return static_cast<int64_t>(self->fPos);
}

int64_t TSevenZipInput::Skip(archive*, void* data, int64_t request) {
    auto* self = static_cast<TSevenZipInput*>(data);
    // A negative request moves nothing; with 40 bytes left, a request for 100 skips and returns
    // 40.
    const uint64_t step =
        std::min<uint64_t>(request > 0 ? static_cast<uint64_t>(request) : 0, self->fSize - self->fPos);
    self->fPos += step;
    return static_cast<int64_t>(step);
}

}  // namespace tresorio
