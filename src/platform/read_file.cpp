#include "platform/read_file.h"

#include "platform/last_error.h"

namespace tresorio {

bool TReadFile::ReadAllAt(void* buf, size_t size, uint64_t offset, int& sysError) {
    auto* at = static_cast<char*>(buf);
    while (size > 0) {
        const int64_t got = ReadAt(at, size, offset, sysError);
        if (got <= 0) {
            if (got == 0) sysError = 0;
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out, int& sysError) {
    out.clear();
    TReadFile file;
    if (!file.Open(path, sysError)) return false;
    TReadInfo info;
    if (file.Info(info, sysError) && info.regular) out.reserve(static_cast<size_t>(info.size));
    char buf[64 << 10];
    for (;;) {
        const int64_t got = file.Read(buf, sizeof buf, sysError);
        if (got == 0) return true;
        if (got < 0) {
            out.clear();
            return false;
        }
        out.append(buf, static_cast<size_t>(got));
    }
}

}  // namespace tresorio
