/*
 * Ties the archive engine's reading interface to the real file system: Open wraps a TReadFile in a
 * SystemSourceFile, and the checks go to platform calls.
 */
#include "files/file_source.h"

#include "files/file_utils.h"
#include "platform/last_error.h"

namespace tresorio {
namespace {

class SystemSourceFile final : public TSourceFile {
public:
    bool Open(const std::string& path, int& sysError) { return fFile.Open(path, sysError); }
    int64_t Read(void* buf, size_t size, int& sysError) override { return fFile.Read(buf, size, sysError); }
    bool Info(TReadInfo& info, int& sysError) override { return fFile.Info(info, sysError); }

private:
    TReadFile fFile;
};

}  // namespace

std::unique_ptr<TSourceFile> TFileSource::Open(const std::string& path, int& sysError) {
    auto f = std::make_unique<SystemSourceFile>();
    if (!f->Open(path, sysError)) return nullptr;
    return f;
}

bool TFileSource::CanRead(const std::string& path, int& sysError) {
    // CanReadFile returns only a bool, so the last error is zeroed first; an older failure's
    // number could otherwise pass for this file's reason.
    SetLastErrorQV(0);
    if (CanReadFile(path)) return true;
    sysError = GetLastErrorQV();
    return false;
}

bool TFileSource::GetInfo(const std::string& path, TFileInfo& info) { return FsGetInfo(path, info); }

TFileSource& SystemFileSource() {
    // Built on first use and shared by all callers.
    static TFileSource source;
    return source;
}

}  // namespace tresorio
