// A file opened for reading: its content block by block and, from the same
// open file, its size, time and mode (so what is read and what is recorded
// about it belong to one file, whatever is renamed meanwhile).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tresorio {

struct TReadInfo {
    uint64_t size = 0;
    int64_t mtimeSec = 0;    // last write, seconds since 1970-01-01 UTC
    uint32_t mtimeNsec = 0;
    uint32_t mode = 0;       // permission bits in the POSIX form (07777; on Windows
                             // 0444 or 0666 as the read-only attribute says)
    uint32_t attr = 0;       // TFileAttr bits (platform/file_system.h)
    bool regular = false;    // a plain file
};

class TReadFile {
public:
    TReadFile() = default;
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    bool Open(const std::string& path, int& sysError);
    bool IsOpen() const { return fFd != -1; }
    // Up to `size` bytes: the number read, 0 at the end, -1 on failure.
    int64_t Read(void* buf, size_t size, int& sysError);
    // Up to `size` bytes from `offset` on, wherever the last Read ended;
    // the same answers as Read.
    int64_t ReadAt(void* buf, size_t size, uint64_t offset, int& sysError);
    // Exactly `size` bytes from `offset` on; false when the file ends before
    // them (`sysError` then 0) or a read fails.
    bool ReadAllAt(void* buf, size_t size, uint64_t offset, int& sysError);
    bool Info(TReadInfo& info, int& sysError) const;
    void Close();

private:
    intptr_t fFd = -1;  // the system's descriptor or handle
};

// The whole content of the file `path` into `out` (replaced): the one way
// the program reads a file by its name in one go. False with the system's
// reason in `sysError` when the file cannot be opened or read (a folder
// included); `out` is then empty.
bool ReadWholeFile(const std::string& path, std::string& out, int& sysError);

// The text of the symbolic link `path` ("" when it is none or cannot be read).
std::string FsReadLink(const std::string& path);
// The path `path` resolves to with every link followed ("" when it does not exist).
std::string FsResolvedPath(const std::string& path);

}  // namespace tresorio
