// Where the archive engine reads the files it packs. The engine asks this
// interface, never the file system directly, so a test can make a file
// unreadable, shrink or vanish while it is packed, or be locked, by wrapping
// the system's source.
#pragma once
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/read_file.h"

namespace tresorio {

class TSourceFile {
public:
    virtual ~TSourceFile() = default;
    // Up to `size` bytes: the number read, 0 at the end, -1 on failure.
    virtual int64_t Read(void* buf, size_t size, int& sysError) = 0;
    // Size, time and mode of the open file.
    virtual bool Info(TReadInfo& info, int& sysError) = 0;
};

class TFileSource {
public:
    virtual ~TFileSource() = default;
    // The file opened for reading; nullptr with the reason in `sysError`.
    virtual std::unique_ptr<TSourceFile> Open(const std::string& path, int& sysError);
    // The check before packing: readable (as CanReadFile); when not, the
    // system's reason in `sysError` (0 when it tells none).
    virtual bool CanRead(const std::string& path, int& sysError);
    // The entry itself, a link not followed (FsGetInfo).
    virtual bool GetInfo(const std::string& path, TFileInfo& info);
};

// The file system itself.
TFileSource& SystemFileSource();

}  // namespace tresorio
