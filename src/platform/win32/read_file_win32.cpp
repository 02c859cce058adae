/*
 * Reads files through one owned Win32 handle, kept as an integer in which -1 means closed. Open
 * has to succeed before Read, ReadAt or Info, which pass the handle on unchecked. Those calls
 * report a failure by their result and leave the error number in sysError. The path functions at
 * the end need no open object and answer with an empty text when they have nothing to give.
 */
#include "platform/read_file.h"

#include "platform/last_error.h"

#include "platform/file_system.h"
#include "platform/win32/wide.h"

namespace tresorio {
namespace {
HANDLE H(intptr_t fd) { return reinterpret_cast<HANDLE>(fd); }
}  // namespace

TReadFile::~TReadFile() { Close(); }

void TReadFile::Close() {
    if (fFd != -1) CloseHandle(H(fFd));
    // -1 is INVALID_HANDLE_VALUE as an integer; setting it makes a repeated Close, such as the
    // destructor's, do nothing.
    fFd = -1;
}

bool TReadFile::Open(const std::string& path, int& sysError) {
    Close();
    // Others may go on reading, writing and renaming the file meanwhile, as
    // with a POSIX descriptor.
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved first, because the attribute query below may overwrite the thread's last error.
        sysError = static_cast<int>(GetLastError());
        // A folder opened as a file answers "access denied"; say what it is,
        // as POSIX does with EISDIR.
        const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
        if (sysError == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            sysError = kErrIsFolder;
        return false;
    }
    fFd = reinterpret_cast<intptr_t>(h);
    return true;
}

int64_t TReadFile::Read(void* buf, size_t size, int& sysError) {
    DWORD got = 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB: a 3 GiB request needs at
    // least three calls.
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(H(fFd), buf, want, &got, nullptr)) {
        sysError = static_cast<int>(GetLastError());
        return -1;
    }
    return got;
}

int64_t TReadFile::ReadAt(void* buf, size_t size, uint64_t offset, int& sysError) {
    OVERLAPPED at{};
    // The offset travels in two halves: 0x123456789 becomes Offset 0x23456789 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(H(fFd), buf, want, &got, &at)) {
        const DWORD error = GetLastError();
        // A read at an explicit offset past the end fails with this error; returning 0 makes it
        // look like the end of file in Read.
        if (error == ERROR_HANDLE_EOF) return 0;
        sysError = static_cast<int>(error);
        return -1;
    }
    return got;
}

bool TReadFile::Info(TReadInfo& info, int& sysError) const {
    BY_HANDLE_FILE_INFORMATION fi;
    if (!GetFileInformationByHandle(H(fFd), &fi)) {
        sysError = static_cast<int>(GetLastError());
        return false;
    }
    info.regular = !(fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    info.size = info.regular ? (static_cast<uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow : 0;
    int64_t sec = 0;
    uint32_t nsec = 0;
    UnixFromFileTime(fi.ftLastWriteTime, sec, nsec);
    info.mtimeSec = sec;
    info.mtimeNsec = nsec;
    const bool readOnly = fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    info.mode = readOnly ? 0444 : 0666;
    info.attr = fi.dwFileAttributes & (faReadOnly | faHidden | faSysFile | faArchive);
    return true;
}

// Symbolic links are left to a later step on Windows: a file that is one is
// read as what it points to.
std::string FsReadLink(const std::string&) { return ""; }

std::string FsResolvedPath(const std::string& path) {
    // No access rights are needed to ask for the name, and the backup flag lets folders be opened
    // too.
    TWinHandle h(CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid()) return "";
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h.Get(), buf.data(), static_cast<DWORD>(buf.size()), 0);
        if (n == 0) return "";
        // On success n leaves out the terminating zero; when the buffer is too small it is the
        // size needed, so the loop grows and asks again.
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n + 1);
    }
    // Tested before the shorter prefix, which it also begins with: "\\?\UNC\srv\share\a" becomes
    // "\\srv\share\a".
    if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + Narrow(buf.substr(8));
    if (buf.rfind(L"\\\\?\\", 0) == 0) return Narrow(buf.substr(4));
    return Narrow(buf);
}

}  // namespace tresorio
